// resgen LIST CURSOR SOURCE: writes the property list (LIST), the hand cursor file
// (CURSOR), and the property list as a C++ array (SOURCE) for the host's tests.
// Each file is written beside its final name and then renamed, so a failed run
// leaves no half-written output behind.
#include <cstdio>
#include <string>

#include "resources/resgen.h"

void PutU16(Bytes& out, uint16_t value) {
    out.push_back(uint8_t(value));
    out.push_back(uint8_t(value >> 8));
}

void PutU32(Bytes& out, uint32_t value) {
    PutU16(out, uint16_t(value));
    PutU16(out, uint16_t(value >> 16));
}

namespace {

bool WriteFile(const std::string& path, const void* data, size_t size) {
    std::string temporary = path + ".tmp";
    std::FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file) return false;
    bool written = std::fwrite(data, 1, size, file) == size;
    written = std::fclose(file) == 0 && written;
    if (written && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    std::remove(temporary.c_str());
    return false;
}

std::string ArraySource(const Bytes& list) {
    std::string text =
        "// Written by the resource generator from resources/pipl_list.cpp.\n"
        "#include \"resources/pipl_data.h\"\n\n"
        "const uint8_t kModulePipl[] = {";
    char item[16];
    for (size_t i = 0; i < list.size(); ++i) {
        std::snprintf(item, sizeof item, "%s0x%02X,", i % 12 == 0 ? "\n   " : " ", list[i]);
        text += item;
    }
    text += "\n};\nconst size_t kModulePiplSize = sizeof kModulePipl;\n";
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: resgen LIST CURSOR SOURCE\n");
        return 2;
    }
    Bytes list, cursor;
    std::string error;
    if (!BuildPropertyList(&list, &error) || !BuildHandCursorFile(&cursor, &error)) {
        std::fprintf(stderr, "resgen: %s\n", error.c_str());
        return 1;
    }
    std::string source = ArraySource(list);
    const struct {
        const char* path;
        const void* data;
        size_t size;
    } outputs[] = {
        {argv[1], list.data(), list.size()},
        {argv[2], cursor.data(), cursor.size()},
        {argv[3], source.data(), source.size()},
    };
    for (const auto& output : outputs) {
        if (!WriteFile(output.path, output.data, output.size)) {
            std::fprintf(stderr, "resgen: cannot write %s\n", output.path);
            return 1;
        }
    }
    return 0;
}
