/*
 * Runs the host's three readers on raw bytes and turns a broken promise into an abort. Input that
 * a reader refuses is a normal outcome and returns 0. The script and image targets also check what
 * was read, while the property list target only runs the decoders over it.
 */
#include "tests/fuzz/fuzz_targets.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "host/images/image_io.h"
#include "host/session/pipl_reader.h"
#include "host/session/script_file.h"

namespace {

// Order counts: the same items in another sequence differ. Only the items are compared.
bool SameItems(const ScriptDescriptor& a, const ScriptDescriptor& b) {
    // Equal sizes keep b.items[i] in range below.
    if (a.items.size() != b.items.size()) return false;
    for (size_t i = 0; i < a.items.size(); ++i) {
        const ScriptItem &x = a.items[i], &y = b.items[i];
        if (x.key != y.key || x.enumerated != y.enumerated || x.type != y.type || x.value != y.value)
            return false;
    }
    return true;
}

}  // namespace

int FuzzScriptText(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ScriptDescriptor script;
    std::string error;
    if (!ParseScriptText(text, "fuzz", &script, &error)) return 0;
    std::string written;
    // A script that parses but cannot be written is no failure.
    if (!FormatScriptText(script, &written, &error)) return 0;
    ScriptDescriptor again;
    // What the host records it must read back as it was.
    if (!ParseScriptText(written, "written", &again, &error) || !SameItems(script, again)) std::abort();
    return 0;
}

int FuzzPipl(const uint8_t* data, size_t size) {
    std::vector<PiplProperty> properties;
    std::string error, text;
    if (!ParsePipl(data, size, &properties, &error)) return 0;
    PiplEntryPoint(properties, &text, &error);
    DescribePipl(properties);
    // Each decoder gets each property, whatever its kind, so mismatched data is tried too; results
    // are ignored.
    for (const PiplProperty& property : properties) {
        uint32_t code;
        PiplScripting scripting;
        PiplFilterRecord record;
        PiplParameter parameter;
        PiplCode(property, &code, &error);
        PiplLengthText(property, &text, &error);
        PiplZeroText(property, &text, &error);
        DecodePiplScripting(property, &scripting, &error);
        DecodePiplFilterRecord(property, &record, &error);
        DecodePiplParameter(property, &parameter, &error);
    }
    return 0;
}

int FuzzImage(const uint8_t* data, size_t size) {
    HostImage image;
    std::string error;
    // A 2 x 3 image with 3 planes must hold 18 pixel values; multiplying as size_t keeps large
    // sides from overflowing a narrower type.
    if (DecodeImage(std::vector<uint8_t>(data, data + size), "fuzz", &image, &error)) {
        // What the reader hands the host is whole: every pixel of every plane.
        if (image.Empty() || image.pixels.size() != size_t(image.rows) * size_t(image.cols) * size_t(image.Planes()))
            std::abort();
    } else if (error.empty()) {
        std::abort();  // a refusal always says why
    }
    return 0;
}

// The header repeats the size 3, so a new target changes both.
const FuzzTarget kFuzzTargets[3] = {
    {"script", FuzzScriptText},
    {"pipl", FuzzPipl},
    {"image", FuzzImage},
};
