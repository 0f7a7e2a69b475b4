#include "host/run_command.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <cstdio>
#include <new>

#include "host/complain.h"
#include "host/exit_codes.h"
#include "host/failure_text.h"
#include "host/image_io.h"
#include "host/script_file.h"
#include "host/write_through_temporary.h"
#include "params/vocabulary.h"

namespace {

bool ReadSelection(const std::string& path, const HostImage& image, std::vector<uint8_t>* mask,
                   std::string* error) {
    HostImage selection;
    if (!ReadImage(path, &selection, error)) return false;
    if (selection.colorPlanes != 1 || selection.transparencyPlanes != 0) {
        *error = "the selection " + path + " is not a gray image without alpha";
        return false;
    }
    if (selection.rows != image.rows || selection.cols != image.cols) {
        *error = "the selection " + path + " is " + std::to_string(selection.cols) + " x " +
                 std::to_string(selection.rows) + ", the input " + std::to_string(image.cols) +
                 " x " + std::to_string(image.rows);
        return false;
    }
    *mask = std::move(selection.pixels);
    return true;
}

bool FilterRectFor(const CliOptions& o, const HostImage& image, HostRect* rect, std::string* error) {
    if (!o.hasRect) {
        *rect = HostRect{0, 0, int16_t(image.rows), int16_t(image.cols)};
        return true;
    }
    const int32_t* r = o.rect;
    if (r[2] <= r[0] || r[3] <= r[1] || r[2] > image.rows || r[3] > image.cols) {
        *error = "--rect " + std::to_string(r[0]) + "," + std::to_string(r[1]) + "," +
                 std::to_string(r[2]) + "," + std::to_string(r[3]) +
                 " is not a non-empty area inside the " + std::to_string(image.rows) + "-row, " +
                 std::to_string(image.cols) + "-column image";
        return false;
    }
    *rect = HostRect{int16_t(r[0]), int16_t(r[1]), int16_t(r[2]), int16_t(r[3])};
    return true;
}

// The playing script: the file's keys, then those of the options (read later, so
// they win).
bool ScriptFor(const CliOptions& o, RunRequest* request, std::string* error) {
    ScriptDescriptor script;
    if (!o.play.empty() && !ReadScriptFile(o.play, &script, error)) return false;
    if (o.amount) script.items.push_back(ScriptItem{keyAmount, false, 0, *o.amount});
    if (o.ridges) script.items.push_back(ScriptItem{keyRidges, false, 0, *o.ridges});
    if (o.style) script.items.push_back(ScriptItem{keyType, true, typeWaveType, int32_t(*o.style)});
    request->play = !o.play.empty() || !script.items.empty();
    request->script = std::move(script);
    request->playMode = o.dialog ? 1 : 0;
    request->parameters = o.dialog;
    return true;
}

double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

}  // namespace

int RunCommand(const CliOptions& o, const Platform& platform) {
    using Clock = std::chrono::steady_clock;
    std::string error;
    const auto readStart = Clock::now();

    HostImage image;
    if (!ReadImage(o.input, &image, &error)) {
        Complain(error);
        return kExitUsage;
    }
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
    if (!FilterRectFor(o, image, &request.filterRect, &error) || !ScriptFor(o, &request, &error)) {
        Complain(error);
        return kExitUsage;
    }
    const double readSeconds = Seconds(readStart);

    SessionOptions options;
    options.interpolation = o.interpolation;
    options.memoryLimit = o.memoryLimit ? int32_t(std::min<int64_t>(*o.memoryLimit, INT32_MAX))
                                        : platform.defaultMemoryLimit;
    options.displayProc = o.noDisplayProc ? nullptr : platform.displayProc;
    options.advanceState = !o.noAdvanceState;
    options.advanceStateAnswer = o.advanceStateAnswer;
    options.advanceStateAnswerFrom = o.advanceStateAnswerFrom;
    options.hostWindow = platform.hostWindow;
    options.progress = platform.progress;

    RunOutcome outcome;
    std::optional<FilterSession> session;
    auto filterStart = Clock::now();
    try {
        session.emplace(platform.entry, std::move(image), options);
        session->SetSelection(std::move(selection));
        filterStart = Clock::now();
        outcome = session->Run(request);
    } catch (const std::bad_alloc&) {
        if (platform.progressEnd) platform.progressEnd();
        Complain("not enough memory for the image");
        return kExitUsage;
    }
    if (platform.progressEnd) platform.progressEnd();
    const double filterSeconds = Seconds(filterStart);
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
                const bool closed = std::fclose(file) == 0;
                if (!wrote || !closed) *reason = "write error (disk full?)";
                return wrote && closed;
            },
            &error);
        if (!written) {
            Complain(error);
            return kExitUsage;
        }
    }
    if (o.timing)
        std::fprintf(stderr, "wavelle: read %.3f s, filter %.3f s, write %.3f s\n", readSeconds,
                     filterSeconds, Seconds(writeStart));
    return kExitDone;
}
