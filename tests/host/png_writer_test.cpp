// The PNG writer: files of every layout and of one to many bands decode to the
// image's bytes, their chunks carry right checksums, the joined bands inflate as
// one zlib stream whose check value zlib accepts, smooth pictures compress, and a
// failed write is reported.
#include <zlib.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/images/image_io.h"
#include "host/images/png_writer.h"
#include "tests/host/scratch_dir.h"

namespace {

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// A picture with smooth parts, edges and grain, so that rows take different filters.
HostImage Picture(int32_t rows, int32_t cols, int16_t colour, int16_t alpha, int16_t layerMasks = 0) {
    HostImage image = WithMaskPlanes(MakeImage(rows, cols, colour, alpha), layerMasks, 0);
    uint32_t grain = 12345;
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c) {
            grain = grain * 1103515245u + 12345u;
            for (int k = 0; k < image.Planes(); ++k) {
                const int smooth = (r + 2 * c + 40 * k) & 255;
                const int edge = (r / 37 + c / 53) % 2 ? 90 : 0;
                image.PixelAt(r, c)[k] = uint8_t(smooth + edge + ((r % 5 == 0) ? int(grain >> 28) : 0));
            }
        }
    return image;
}

// What the file's chunks hold, checked on the way: the signature, every chunk's
// CRC, IHDR first and IEND last.
struct PngParts {
    uint32_t width = 0, height = 0;
    uint8_t colourType = 0;
    std::vector<uint8_t> zlibStream;  // the IDAT chunks' data joined
    std::string faults;
};

PngParts SplitChunks(const std::vector<uint8_t>& file) {
    PngParts parts;
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) {
        parts.faults = "no PNG signature";
        return parts;
    }
    size_t at = 8;
    std::string order;
    while (at + 12 <= file.size()) {
        const uint32_t length = Big32(&file[at]);
        if (at + 12 + length > file.size()) {
            parts.faults += "a chunk runs past the end; ";
            break;
        }
        const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
        const uint8_t* data = &file[at + 8];
        if (uint32_t(crc32(0, &file[at + 4], 4 + length)) != Big32(data + length))
            parts.faults += type + " has a wrong CRC; ";
        if (type == "IHDR" && length == 13) {
            parts.width = Big32(data);
            parts.height = Big32(data + 4);
            parts.colourType = data[9];
        }
        if (type == "IDAT") parts.zlibStream.insert(parts.zlibStream.end(), data, data + length);
        order += type == "IDAT" ? (order.empty() || order.back() != 'D' ? "D" : "") : type == "IHDR" ? "H" : "E";
        at += 12 + length;
    }
    if (order != "HDE") parts.faults += "chunk order " + order + "; ";
    if (at != file.size()) parts.faults += "bytes after IEND; ";
    return parts;
}

TEST(PngWriter, EveryLayoutAndBandCountDecodesToTheImage) {
    struct Case {
        const char* name;
        int32_t rows, cols;
        int16_t colour, alpha, layerMasks;
        uint8_t colourType;
    };
    // Bands are at least a megabyte of rows: the larger cases have several (as
    // many as the processors allow), the smaller one band.
    const Case cases[] = {
        {"gray, one band", 40, 30, 1, 0, 0, 0},
        {"gray with alpha, one band", 33, 17, 1, 1, 0, 4},
        {"RGB, one band", 25, 41, 3, 0, 0, 2},
        {"RGBA, one band", 19, 23, 3, 1, 0, 6},
        {"one row", 1, 5000, 3, 0, 0, 2},
        {"one column", 3000, 1, 1, 0, 0, 0},
        {"RGB, several bands", 1500, 1100, 3, 0, 0, 2},
        {"RGBA with a layer mask, several bands", 1300, 900, 3, 1, 1, 6},
        {"gray, several bands of uneven rows", 3001, 1207, 1, 0, 0, 0},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HostImage image = Picture(c.rows, c.cols, c.colour, c.alpha, c.layerMasks);
        const std::string path = dir / "out.png";
        std::string error;
        ASSERT_TRUE(WriteImage(path, image, ImageFormat::PNG, &error)) << error;

        const PngParts parts = SplitChunks(ReadBytes(path));
        EXPECT_EQ(parts.faults, "");
        EXPECT_EQ(parts.width, uint32_t(c.cols));
        EXPECT_EQ(parts.height, uint32_t(c.rows));
        EXPECT_EQ(parts.colourType, c.colourType);
        // zlib checks the stream's structure and its Adler-32.
        const int planes = c.colour + c.alpha;
        std::vector<uint8_t> inflated(size_t(c.rows) * (1 + size_t(c.cols) * size_t(planes)) + 1);
        uLongf size = uLongf(inflated.size());
        ASSERT_EQ(uncompress(inflated.data(), &size, parts.zlibStream.data(), uLong(parts.zlibStream.size())), Z_OK);
        EXPECT_EQ(size, inflated.size() - 1);
        for (int32_t r = 0; r < c.rows; ++r) EXPECT_LE(inflated[size_t(r) * (1 + size_t(c.cols) * planes)], 4);

        HostImage read;
        ASSERT_TRUE(ReadImage(path, &read, &error)) << error;
        ASSERT_EQ(read.Planes(), planes);
        int64_t wrong = 0;
        for (int32_t r = 0; r < c.rows; ++r)
            for (int32_t col = 0; col < c.cols; ++col)
                wrong += std::memcmp(read.PixelAt(r, col), image.PixelAt(r, col), size_t(planes)) != 0;
        EXPECT_EQ(wrong, 0);
    }
}

// A smooth picture must deflate to a small part of its bytes: a writer that stored
// the rows, or filtered them badly, would not.
TEST(PngWriter, SmoothPicturesCompress) {
    HostImage image = MakeImage(1000, 1200, 3, 0);
    for (int32_t r = 0; r < image.rows; ++r)
        for (int32_t c = 0; c < image.cols; ++c)
            for (int k = 0; k < 3; ++k) image.PixelAt(r, c)[k] = uint8_t((r * (k + 1) + c * (3 - k)) / 5);
    ScratchDir dir;
    std::string error;
    ASSERT_TRUE(WriteImage(dir / "smooth.png", image, ImageFormat::PNG, &error)) << error;
    EXPECT_LT(ReadBytes(dir / "smooth.png").size(), image.pixels.size() / 50);
}

TEST(PngWriter, AFailedWriteIsReported) {
    ScratchDir dir;
    const std::string path = dir / "read-only.png";
    { std::ofstream(path) << "x"; }
    std::FILE* file = std::fopen(path.c_str(), "rb");  // writes to it fail
    ASSERT_NE(file, nullptr);
    std::string error;
    EXPECT_FALSE(WritePng(file, Picture(300, 400, 3, 0), &error));
    std::fclose(file);
    EXPECT_EQ(error, "write error (disk full?)");
}

}  // namespace
