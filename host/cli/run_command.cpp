#include "host/cli/run_command.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "host/cli/batch_command.h"
#include "host/cli/complain.h"
#include "host/cli/exit_codes.h"
#include "host/cli/failure_text.h"
#include "host/files/file_system.h"
#include "host/images/image_io.h"
#include "host/cli/library_threads.h"
#include "host/images/parallel_copy.h"
#include "host/cli/run_inputs.h"
#include "host/session/script_file.h"
#include "host/files/write_through_temporary.h"
#include "params/vocabulary.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The format an extension tells ("png"), or nothing; .pnm tells either of PPM
// and PGM.
std::string FormatOfExtension(const std::string& path) {
    switch (OutputFormatForPath(path)) {
    case ImageFormat::PNG: return "png";
    case ImageFormat::BMP: return "bmp";
    case ImageFormat::PGM: return "pgm";
    case ImageFormat::PPM: return "ppm";
    case ImageFormat::PNM: return "pnm";
    case ImageFormat::Unknown: break;
    }
    return std::string();
}

// Refuses, before anything is read, files the run cannot write: an output or a
// record that is a directory, an output whose extension tells another format
// than --format, an output over the selection (as a batch refuses one), and a
// record that names another file of the run (which it would replace).
bool CheckFilesToWrite(const CliOptions& o, std::string* error) {
    if (IsDirectory(o.output)) {
        *error = "cannot write " + o.output + ": it is a directory";
        return false;
    }
    const std::string told = FormatOfExtension(o.output);
    if (!o.outFormat.empty() && !told.empty() && told != o.outFormat &&
        !(told == "pnm" && (o.outFormat == "ppm" || o.outFormat == "pgm"))) {
        *error = "--format " + o.outFormat + " and the extension of " + o.output + " (" + told +
                 ") name different formats: give one of them";
        return false;
    }
    if (!o.selection.empty() && SameFile(o.selection, o.output)) {
        *error = o.output + " would replace the selection " + o.selection + ": write the output to another file";
        return false;
    }
    if (o.record.empty()) return true;
    if (IsDirectory(o.record)) {
        *error = "cannot write " + o.record + ": it is a directory";
        return false;
    }
    const struct {
        const std::string& path;
        const char* role;
    } others[] = {{o.input, "the input"}, {o.output, "the output"}, {o.selection, "the selection"},
                  {o.play, "the played script"}};
    for (const auto& other : others) {
        if (other.path.empty() || !SameFile(o.record, other.path)) continue;
        *error = "--record " + o.record + " names " + other.role + " (" + other.path +
                 "): record into a file of its own";
        return false;
    }
    return true;
}

// A stop before the run, during it or while the files were written: none of them
// replaced what was there.
int Stopped(const CliOptions& o) {
    Complain("stopped by " + HostStopCause() + ": " + o.output + " was not written");
    return HostStopStatus();
}

int SingleRun(const CliOptions& o, const Platform& platform);

}  // namespace

void PrintStartup(const Platform& platform) {
    if (platform.startupSeconds >= 0)
        std::fprintf(stderr, "wavelle: host start-up %.3f s\n", platform.startupSeconds);
}

int RunCommand(const CliOptions& o, const Platform& platform) {
    // No exception ends a command unreported: one line, and the status of a file
    // error.
    try {
        return o.outDir.empty() ? SingleRun(o, platform) : BatchCommand(o, platform);
    } catch (const std::exception& caught) {
        if (platform.progressEnd) platform.progressEnd();
        Complain(ExceptionReason(caught));
        return kExitUsage;
    }
}

namespace {

using Clock = std::chrono::steady_clock;

// What the run reads before the filter starts.
struct RunInput {
    HostImage image;
    ImageFormat format = ImageFormat::Unknown;
    std::vector<uint8_t> selection;
    RunRequest request;
};

// The seconds that --timing prints.
struct RunTimes {
    double read = 0, filter = 0, write = 0;
};

// The run's phases follow, each done (kExitDone) or ended with the run's status.

// The input, the selection and the script, and whether the output can hold the image.
int ReadInput(const CliOptions& o, RunInput* in) {
    std::string error;
    if (!ReadImage(o.input, &in->image, &error, LargestInputSide(o))) {
        Complain(error);
        return kExitUsage;
    }
    if (HostStopRequested()) return Stopped(o);
    if (in->image.reducedFrom16Bits)
        Complain("warning: " + o.input + " has 16-bit samples; the filter works on 8, and " + o.output +
                 " is written with 8");
    in->format = OutputFormatForPath(o.outFormat.empty() ? o.output : "." + o.outFormat);
    if (!CanWriteImage(in->image, in->format, &error)) {
        Complain("cannot write " + o.output + ": " + error);
        return kExitUsage;
    }
    if (!o.selection.empty() && !ReadSelection(o.selection, in->image, &in->selection, &error)) {
        Complain(error);
        return kExitUsage;
    }
    if (!FilterRectFor(o, in->image, &in->request.filterRect, &error) || !ScriptFor(o, &in->request, &error)) {
        Complain(error);
        return kExitUsage;
    }
    return kExitDone;
}

// One run of the module on the input; the session is left holding the result.
int Filter(const CliOptions& o, const Platform& platform, RunInput* in, std::optional<FilterSession>* session,
           double* seconds) {
    const SessionOptions options = SessionOptionsFor(o, platform);
    RunOutcome outcome;
    auto filterStart = Clock::now();
    try {
        session->emplace(platform.entry, std::move(in->image), options);
        (*session)->SetSelection(std::move(in->selection));
        filterStart = Clock::now();
        outcome = (*session)->Run(in->request);
    } catch (const std::exception& caught) {
        if (platform.progressEnd) platform.progressEnd();
        Complain(ExceptionReason(caught));
        return kExitUsage;
    }
    if (platform.progressEnd) platform.progressEnd();
    *seconds = Seconds(filterStart);
    if (!outcome.refusedPreviewRequest.empty())
        Complain("warning: refused a request of the preview: " + outcome.refusedPreviewRequest);
    if (!outcome.Succeeded()) {
        if (EndedByStop(outcome)) return Stopped(o);
        Complain(DescribeFailure(outcome));
        return FailureExitStatus(outcome);
    }
    return kExitDone;
}

// The record's text into a temporary file beside it. False with a reason.
bool WriteRecord(const std::string& path, const std::string& text, TemporaryFile* record, std::string* error) {
    return record->Create(path, error) &&
           record->Close(error, std::fwrite(text.data(), 1, text.size(), record->File()) == text.size()
                                    ? std::string()
                                    : "write error (disk full?)");
}

// The output and the record, each through a temporary file, renamed over what
// was there only once both are complete.
int WriteOutputs(const CliOptions& o, ImageFormat format, std::optional<FilterSession>* session,
                 double* seconds) {
    const auto writeStart = Clock::now();
    std::string error;
    // Only the result is written from here on: the source goes before the encoder's
    // buffers (a PNG's come to about two images) are made beside it.
    const std::optional<ScriptDescriptor> recorded = (*session)->Recorded();
    const HostImage result = (*session)->TakeResult();
    session->reset();
    std::string recordText;
    if (!o.record.empty() && recorded && !FormatScriptText(*recorded, &recordText, &error)) {
        Complain("cannot write " + o.record + ": " + error);
        return kExitUsage;
    }
    TemporaryFile output, record;
    std::string reason;
    if (!output.Create(o.output, &error) ||
        !output.Close(&error, WriteImage(output.File(), result, format, &reason, HostStopRequested)
                                  ? std::string()
                                  : reason)) {
        if (HostStopRequested()) return Stopped(o);
        Complain(error);
        return kExitUsage;
    }
    if (!o.record.empty() && !WriteRecord(o.record, recordText, &record, &error)) {
        Complain(error);
        return kExitUsage;
    }
    if (HostStopRequested()) return Stopped(o);
    if (!output.Commit(&error) || (!o.record.empty() && !record.Commit(&error))) {
        Complain(error);
        return kExitUsage;
    }
    *seconds = Seconds(writeStart);
    return kExitDone;
}

int SingleRun(const CliOptions& o, const Platform& platform) {
    // A stop that came while the program started.
    if (HostStopRequested()) return Stopped(o);
    std::string error;
    if (!CheckFilesToWrite(o, &error)) {
        Complain(error);
        return kExitUsage;
    }
    const auto readStart = Clock::now();
    // The run's output image is a copy of the input: its threads come up while the
    // input is read, and so do the library's workers.
    const CopyThreadsStarting copyThreads = StartCopyThreadsAside();
    const LibraryThreadsStarting libraryThreads;
    RunTimes times;
    RunInput in;
    if (const int status = ReadInput(o, &in); status != kExitDone) return status;
    times.read = Seconds(readStart);
    std::optional<FilterSession> session;
    if (const int status = Filter(o, platform, &in, &session, &times.filter); status != kExitDone) return status;
    if (const int status = WriteOutputs(o, in.format, &session, &times.write); status != kExitDone)
        return status;
    if (o.timing) {
        PrintStartup(platform);
        std::fprintf(stderr, "wavelle: read %.3f s, filter %.3f s, write %.3f s\n", times.read, times.filter,
                     times.write);
    }
    return kExitDone;
}

}  // namespace
