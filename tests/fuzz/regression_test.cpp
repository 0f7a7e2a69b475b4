// Every kept input of the fuzz targets, fed to the same functions: the seeds and,
// under regressions/, each input that once made a target fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/images/image_io.h"
#include "tests/fuzz/fuzz_targets.h"

namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(FuzzInputs, EveryKeptInputPasses) {
    size_t fed = 0;
    for (const FuzzTarget& target : kFuzzTargets) {
        for (const char* kind : {"corpus", "regressions"}) {
            const fs::path dir = fs::path(WAVELLE_FUZZ_INPUTS) / kind / target.name;
            if (!fs::is_directory(dir)) continue;
            for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
                if (!entry.is_regular_file()) continue;
                SCOPED_TRACE(entry.path().string());
                const std::vector<uint8_t> bytes = ReadBytes(entry.path());
                EXPECT_EQ(target.run(bytes.data(), bytes.size()), 0);
                ++fed;
            }
        }
    }
    EXPECT_GT(fed, 0u) << "no input under " << WAVELLE_FUZZ_INPUTS;
}

// The seeds are whole images of every kind the host reads (JPEGs with restart
// markers and progressive ones among them): each is read.
TEST(FuzzInputs, WholeImagesAreRead) {
    const fs::path dir = fs::path(WAVELLE_FUZZ_INPUTS) / "corpus" / "image";
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().string());
        HostImage image;
        std::string error;
        EXPECT_TRUE(ReadImage(entry.path().string(), &image, &error)) << error;
    }
}

// Each kept image once crashed or misled the reader; every one is damaged, and
// is refused with a reason.
TEST(FuzzInputs, DamagedImagesAreRefused) {
    const fs::path dir = fs::path(WAVELLE_FUZZ_INPUTS) / "regressions" / "image";
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().string());
        HostImage image;
        std::string error;
        EXPECT_FALSE(ReadImage(entry.path().string(), &image, &error));
        EXPECT_NE(error.find(entry.path().string()), std::string::npos) << error;
    }
}

}  // namespace
