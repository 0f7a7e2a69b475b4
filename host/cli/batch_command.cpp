// Memory stays that of one file: the session drops every image between files
// (ReplaceSource), so a file's source, output and encoder buffers are gone before
// the next file is read.
#include "host/cli/batch_command.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <map>
#include <new>
#include <optional>

#include "host/cli/complain.h"
#include "host/cli/exit_codes.h"
#include "host/cli/failure_text.h"
#include "host/files/file_system.h"
#include "host/images/image_io.h"
#include "host/cli/library_threads.h"
#include "host/images/parallel_copy.h"
#include "host/cli/run_inputs.h"
#include "host/files/write_through_temporary.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Every input's output path, DIR/NAME.EXT. False, with a reason, when two inputs
// would write one file (names compared as the file system compares them) or an
// output would replace its own input or the selection.
bool OutputPaths(const CliOptions& o, const std::string& extension, std::vector<std::string>* outputs,
                 std::string* error) {
    std::map<std::string, size_t> taken;
    for (size_t i = 0; i < o.inputs.size(); ++i) {
        const std::string output = PathInDirectory(o.outDir, FileStem(o.inputs[i]) + "." + extension);
        const auto [at, fresh] = taken.emplace(SpellingKey(output), i);
        if (!fresh) {
            *error = o.inputs[at->second] + " and " + o.inputs[i] + " would both be written to " + output;
            return false;
        }
        if (SameFile(o.inputs[i], output)) {
            *error = output + " would replace its own input: choose another --out-dir or --format";
            return false;
        }
        // The mask is read for every file: an output over it would be the next
        // files' selection.
        if (!o.selection.empty() && SameFile(o.selection, output)) {
            *error = output + " would replace the selection " + o.selection +
                     ": choose another --out-dir or --format";
            return false;
        }
        outputs->push_back(output);
    }
    return true;
}

// Reads, filters and writes one file; false with a reason. The session is left
// holding no image.
class FileRun {
public:
    FileRun(const CliOptions& o, FilterSession& session, ImageFormat format)
        : o_(o), session_(session), format_(format) {}

    bool operator()(const std::string& input, const std::string& output, const RunRequest& request,
                    std::string* error) {
        if (IsDirectory(output)) {
            *error = "cannot write " + output + ": it is a directory";
            return false;
        }
        const auto readStart = Clock::now();
        HostImage image;
        if (!ReadImage(input, &image, error, LargestInputSide(o_))) return false;
        std::string reason;
        if (!CanWriteImage(image, format_, &reason)) {
            *error = "cannot write " + output + ": " + reason;
            return false;
        }
        std::vector<uint8_t> selection;
        RunRequest run = request;
        if ((!o_.selection.empty() && !ReadSelection(o_.selection, image, &selection, error)) ||
            !FilterRectFor(o_, image, &run.filterRect, error))
            return false;
        readSeconds = Seconds(readStart);

        const auto filterStart = Clock::now();
        session_.ReplaceSource(std::move(image));
        session_.SetSelection(std::move(selection));
        const RunOutcome outcome = session_.Run(run);
        filterSeconds = Seconds(filterStart);
        if (!outcome.refusedPreviewRequest.empty())
            Complain("warning: refused a request of the preview: " + outcome.refusedPreviewRequest);
        if (!outcome.Succeeded()) {
            session_.ReplaceSource(HostImage());
            *error = DescribeFailure(outcome);
            return false;
        }

        const auto writeStart = Clock::now();
        const HostImage result = session_.TakeResult();
        session_.ReplaceSource(HostImage());
        // A stop that came while the file was written leaves it unwritten, as it
        // leaves a single run's output.
        const bool written = WriteThroughTemporary(
            output,
            [&](std::FILE* file, std::string* why) {
                if (!WriteImage(file, result, format_, why, HostStopRequested)) return false;
                if (!HostStopRequested()) return true;
                *why = "stopped before it was complete";
                return false;
            },
            error);
        writeSeconds = Seconds(writeStart);
        return written;
    }

    double readSeconds = 0, filterSeconds = 0, writeSeconds = 0;

private:
    const CliOptions& o_;
    FilterSession& session_;
    ImageFormat format_;
};

// Defers the first Ctrl+C for the batch's length: it ends the batch after the file
// in progress, a second one stops that file too (other signals stop at once). A
// stop that came before counts.
class DeferredStop {
public:
    DeferredStop() { DeferFirstHostStop(true); }
    ~DeferredStop() { DeferFirstHostStop(false); }
};

// "LEAD:" and one line per name, indented, so that a long list stays readable
// (and can be cut out of the messages a line at a time).
void ComplainWithNames(const std::string& lead, const std::vector<std::string>& names) {
    Complain(lead + ":");
    for (const std::string& name : names) Complain("  " + name);
}

}  // namespace

int BatchCommand(const CliOptions& o, const Platform& platform) {
    const std::string extension = o.outFormat.empty() ? "png" : o.outFormat;
    const ImageFormat format = OutputFormatForPath("." + extension);
    std::string error;
    std::vector<std::string> outputs;
    RunRequest request;
    if (!OutputPaths(o, extension, &outputs, &error) || !ScriptFor(o, &request, &error)) {
        Complain(error);
        return kExitUsage;
    }
    std::string reason;
    if (!MakeDirectories(o.outDir, &reason)) {
        Complain("cannot make the output directory " + o.outDir + (reason.empty() ? "" : ": " + reason));
        return kExitUsage;
    }

    if (o.timing) PrintStartup(platform);
    // Each output image is a copy of its input: the copy's threads come up while
    // the first input is read, and so do the library's workers.
    const CopyThreadsStarting copyThreads = StartCopyThreadsAside();
    const LibraryThreadsStarting libraryThreads;
    const size_t count = o.inputs.size();
    std::vector<std::string> failed;
    size_t done = 0;  // files written or failed; the others were not filtered
    DeferredStop deferred;
    try {
        FilterSession session(platform.entry, HostImage(), SessionOptionsFor(o, platform));
        FileRun run(o, session, format);
        for (; done < count && !HostStopPending(); ++done) {
            const auto start = Clock::now();
            const std::string head = "[" + std::to_string(done + 1) + "/" + std::to_string(count) + "] " +
                                     o.inputs[done];
            // Only the first file shows the dialog: the others take what it set.
            RunRequest fileRequest = request;
            if (done > 0) fileRequest.parameters = false, fileRequest.playMode = 0;
            bool ok = false;
            try {
                ok = run(o.inputs[done], outputs[done], fileRequest, &error);
            } catch (const std::exception& caught) {
                session.ReplaceSource(HostImage());
                error = ExceptionReason(caught);
            }
            if (platform.progressEnd) platform.progressEnd();
            if (!ok) {
                // A file the stop ended is one of those not filtered.
                if (HostStopRequested()) {
                    Complain(head + ": stopped by " + HostStopCause());
                    break;
                }
                Complain(head + ": " + error);
                failed.push_back(o.inputs[done]);
                continue;
            }
            char line[160];
            if (o.timing)
                std::snprintf(line, sizeof line, " (%.2f s: read %.3f s, filter %.3f s, write %.3f s)", Seconds(start),
                              run.readSeconds, run.filterSeconds, run.writeSeconds);
            else
                std::snprintf(line, sizeof line, " (%.2f s)", Seconds(start));
            Complain(head + " -> " + outputs[done] + line);
        }
    } catch (const std::exception& caught) {
        Complain("the batch failed: " + ExceptionReason(caught));
        return kExitUsage;
    }

    if (done < count) {
        const std::vector<std::string> skipped(o.inputs.begin() + std::ptrdiff_t(done), o.inputs.end());
        ComplainWithNames("stopped by " + HostStopCause() + " after " + std::to_string(done) + " of " + std::to_string(count) +
                              " files; " + std::to_string(count - done) + " not filtered",
                          skipped);
    }
    if (!failed.empty())
        ComplainWithNames(std::to_string(failed.size()) + " of " + std::to_string(count) + " files failed", failed);
    // A stop ends the batch as it ends a single run when it left files unfiltered
    // (the file it stopped among them); one that came once every file was
    // written stopped nothing.
    if (done < count) return HostStopStatus();
    return failed.empty() ? kExitDone : kExitUsage;
}
