/*
 * Turns the parsed options into the values one filter run needs: a selection mask checked against
 * the input image, a filter rectangle, the script to play and the session's settings. The steps
 * that can fail return false with a reason in `error` and write their result only after every test
 * has passed. The mask and the rectangle are tested against the image's size, so the input has to
 * be read before them, under the side limit that LargestInputSide gives.
 */
#include "host/cli/run_inputs.h"

#include <algorithm>

#include "host/cli/complain.h"
#include "host/images/image_io.h"
#include "host/session/script_file.h"
#include "params/vocabulary.h"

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
    mask->assign(selection.pixels.begin(), selection.pixels.end());
    return true;
}

int32_t LargestInputSide(const CliOptions& o) { return o.hasRect ? kLargestImageSide : kLargestFilterSide; }

bool FilterRectFor(const CliOptions& o, const HostImage& image, HostRect* rect, std::string* error) {
    // The whole image is not measured against kLargestFilterSide here: the caller must have read
    // it under LargestInputSide, and the narrowing to int16_t rests on that.
    if (!o.hasRect) {
        *rect = HostRect{0, 0, int16_t(image.rows), int16_t(image.cols)};
        return true;
    }
    // The order is top, left, bottom, right, with the far edges outside the area: 10,20,110,220
    // covers 100 rows and 200 columns, and an edge equal to the image's size is allowed.
    const int32_t* r = o.rect;
    if (r[2] <= r[0] || r[3] <= r[1] || r[2] > image.rows || r[3] > image.cols) {
        *error = "--rect " + std::to_string(r[0]) + "," + std::to_string(r[1]) + "," +
                 std::to_string(r[2]) + "," + std::to_string(r[3]) +
                 " is not a non-empty area inside the " + std::to_string(image.rows) + "-row, " +
                 std::to_string(image.cols) + "-column image";
        return false;
    }
    if (r[2] - r[0] > kLargestFilterSide || r[3] - r[1] > kLargestFilterSide) {
        *error = "--rect " + std::to_string(r[0]) + "," + std::to_string(r[1]) + "," + std::to_string(r[2]) + "," +
                 std::to_string(r[3]) + " is " + std::to_string(r[3] - r[1]) + " x " + std::to_string(r[2] - r[0]) +
                 " pixels: the filter takes at most " + std::to_string(kLargestFilterSide) + " on a side";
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
    // A typo in a script is ignored (or pinned) by the filter: the user is told.
    for (const std::string& warning : ScriptWarnings(script, o.play)) Complain("warning: " + warning);
    // Added once ScriptWarnings has run, so that only the file's own items are questioned.
    if (o.amount) script.items.push_back(ScriptItem{keyAmount, false, 0, *o.amount});
    if (o.ridges) script.items.push_back(ScriptItem{keyRidges, false, 0, *o.ridges});
    if (o.style) script.items.push_back(ScriptItem{keyType, true, typeWaveType, int32_t(*o.style)});
    // A script file without items still counts as playing. This has to come before the move below,
    // which takes the items away.
    request->play = !o.play.empty() || !script.items.empty();
    request->script = std::move(script);
    request->playMode = o.dialog ? 1 : 0;
    request->parameters = o.dialog;
    return true;
}

SessionOptions SessionOptionsFor(const CliOptions& o, const Platform& platform) {
    SessionOptions options;
    options.interpolation = o.interpolation;
    // Pinned while still 64 bits wide: 3221225472 becomes 2147483647, where narrowing it first
    // would give a negative limit.
    options.memoryLimit = o.memoryLimit ? int32_t(std::min<int64_t>(*o.memoryLimit, INT32_MAX))
                                        : platform.defaultMemoryLimit;
    options.displayProc = o.noDisplayProc ? nullptr : platform.displayProc;
    options.advanceState = !o.noAdvanceState;
    options.advanceStateAnswer = o.advanceStateAnswer;
    options.advanceStateAnswerFrom = o.advanceStateAnswerFrom;
    options.previewDelayMs = o.previewDelayMs;
    options.hostWindow = platform.hostWindow;
    options.progress = platform.progress;
    return options;
}
