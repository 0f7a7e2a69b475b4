/*
 * Carries out one run from the command line: image, selection and script are read, a session runs
 * the module on them, and the result goes to disk, followed by the recorded script when one is
 * asked for. A request with an output directory goes to the batch command instead. The steps share
 * one error string, and a step that fails prints its message and ends the run with an exit status.
 * The session owns the image from the move into it until the result is taken out.
 */
#include "host/run_command.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <cstdio>
#include <new>

#include "host/batch_command.h"
#include "host/complain.h"
#include "host/exit_codes.h"
#include "host/failure_text.h"
#include "host/image_io.h"
#include "host/run_inputs.h"
#include "host/script_file.h"
#include "host/write_through_temporary.h"
#include "params/vocabulary.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

// A negative start-up time prints nothing; zero is still shown as a measured time.
void PrintStartup(const Platform& platform) {
    if (platform.startupSeconds >= 0)
        std::fprintf(stderr, "wavelle: host start-up %.3f s\n", platform.startupSeconds);
}

int RunCommand(const CliOptions& o, const Platform& platform) {
    if (!o.outDir.empty()) return BatchCommand(o, platform);
    using Clock = std::chrono::steady_clock;
    std::string error;
    const auto readStart = Clock::now();

    HostImage image;
    if (!ReadImage(o.input, &image, &error)) {
        Complain(error);
        return kExitUsage;
    }
    // The output format is settled and checked before the module runs, so an image it cannot hold
    // is refused without a wasted run.
    const ImageFormat format = OutputFormatForPath(o.output);
    if (!CanWriteImage(image, format, &error)) {
        Complain("cannot write " + o.output + ": " + error);
        return kExitUsage;
    }
    std::vector<uint8_t> selection;
    if (!o.selection.empty() && !ReadSelection(o.selection, image, &selection, &error)) {
        Complain(error);
        return kExitUsage;
    }
    RunRequest request;
    // ScriptFor is skipped when the rectangle fails, so `error` keeps the first reason.
    if (!FilterRectFor(o, image, &request.filterRect, &error) || !ScriptFor(o, &request, &error)) {
        Complain(error);
        return kExitUsage;
    }
    const double readSeconds = Seconds(readStart);

    const SessionOptions options = SessionOptionsFor(o, platform);

    RunOutcome outcome;
    // Optional, so that it can be built inside the try block, outlive it, and be destroyed early
    // by the reset below.
    std::optional<FilterSession> session;
    auto filterStart = Clock::now();
    try {
        session.emplace(platform.entry, std::move(image), options);
        session->SetSelection(std::move(selection));
        // Restarted here so that building the session and handing over the selection do not count
        // as filter time.
        filterStart = Clock::now();
        outcome = session->Run(request);
    } catch (const std::bad_alloc&) {
        if (platform.progressEnd) platform.progressEnd();
        Complain("not enough memory for the image");
        return kExitUsage;
    }
    if (platform.progressEnd) platform.progressEnd();
    const double filterSeconds = Seconds(filterStart);
    // Only a warning: the exit status does not change.
    if (!outcome.refusedPreviewRequest.empty())
        Complain("warning: refused a request of the preview: " + outcome.refusedPreviewRequest);
    if (!outcome.Succeeded()) {
        Complain(DescribeFailure(outcome));
        return kExitFilter;
    }

    const auto writeStart = Clock::now();
    // Only the result is written from here on: the source goes before the encoder's
    // buffers (a PNG's come to about two images) are made beside it.
    const std::optional<ScriptDescriptor> recorded = session->Recorded();
    const HostImage result = session->TakeResult();
    session.reset();
    if (!WriteThroughTemporary(o.output,
                               [&](const std::string& temporary, std::string* reason) {
                                   return WriteImage(temporary, result, format, reason);
                               },
                               &error)) {
        Complain(error);
        return kExitUsage;
    }
    if (!o.record.empty()) {
        std::string text;
        // Without a recorded descriptor `text` stays empty, and the record file is still written,
        // with zero bytes.
        if (recorded && !FormatScriptText(*recorded, &text, &error)) {
            Complain("cannot write " + o.record + ": " + error);
            return kExitUsage;
        }
        const bool written = WriteThroughTemporary(
            o.record,
            [&](const std::string& temporary, std::string* reason) {
                std::FILE* file = std::fopen(temporary.c_str(), "wb");
                if (!file) {
                    *reason = std::strerror(errno);
                    return false;
                }
                const bool wrote = std::fwrite(text.data(), 1, text.size(), file) == text.size();
                // Closing flushes buffered bytes, so a full disk may show up only here; the file
                // is closed after a short write too.
                const bool closed = std::fclose(file) == 0;
                if (!wrote || !closed) *reason = "write error (disk full?)";
                return wrote && closed;
            },
            &error);
        // The image is already in place by now: a failure here changes the exit status, not the
        // output file.
        if (!written) {
            Complain(error);
            return kExitUsage;
        }
    }
    if (o.timing) {
        PrintStartup(platform);
        std::fprintf(stderr, "wavelle: read %.3f s, filter %.3f s, write %.3f s\n", readSeconds,
                     filterSeconds, Seconds(writeStart));
    }
    return kExitDone;
}
