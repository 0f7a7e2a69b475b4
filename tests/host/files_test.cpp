// Image files in and out, and descriptor files: round trips, 16-bit input, what
// each output format refuses, and damaged files of every kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stb_image_write.h>

#include "boundary/host_block.h"
#include "host/images/image_io.h"
#include "host/session/script_file.h"
#include "tests/common/pictures.h"
#include "tests/host/scratch_dir.h"

namespace {

// The image has 7 rows of 11 pixels. An RGB row takes 33 bytes, which a BMP pads to 36, so a
// reader or writer that forgets the padding shifts each row after the first.
HostImage Pattern(int16_t colour, int16_t alpha) { return PatternImage(7, 11, colour, alpha); }

// --- Images ------------------------------------------------------------------------

TEST(ImageFiles, RoundTripEachFormat) {
    struct Case {
        const char* name;
        const char* file;
        int16_t colour, alpha;      // written
        int16_t readColour, readAlpha;  // read back
    };
    // Planes written and planes read differ where a format has no gray form of its own: a gray BMP
    // or PPM comes back with three colour planes. The upper-case "a.BMP" also checks that the
    // format is found whatever the case of the extension.
    const Case cases[] = {
        {"PNG gray", "a.png", 1, 0, 1, 0},
        {"PNG gray+alpha", "a.png", 1, 1, 1, 1},
        {"PNG RGB", "a.png", 3, 0, 3, 0},
        {"PNG RGBA", "a.png", 3, 1, 3, 1},
        {"BMP RGB", "a.bmp", 3, 0, 3, 0},
        {"BMP RGBA", "a.bmp", 3, 1, 3, 1},
        {"BMP gray, written as RGB", "a.bmp", 1, 0, 3, 0},
        {"BMP gray+alpha, written as RGBA", "a.BMP", 1, 1, 3, 1},
        {"PGM gray", "a.pgm", 1, 0, 1, 0},
        {"PPM RGB", "a.ppm", 3, 0, 3, 0},
        {"PPM gray, written as RGB", "a.ppm", 1, 0, 3, 0},
        {"PNM gray", "a.pnm", 1, 0, 1, 0},
        {"PNM RGB", "a.pnm", 3, 0, 3, 0},
    };
    // The cases share one directory and reuse file names: "a.png" is written four times, so each
    // write has to replace the file of the case before it.
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HostImage image = Pattern(c.colour, c.alpha);
        const std::string path = dir / c.file;
        std::string error;
        // An assertion, not an expectation: after a failed write, the read below could pick up the
        // file an earlier case left under the same name.
        ASSERT_TRUE(WriteImage(path, image, OutputFormatForPath(path), &error)) << error;
        HostImage read;
        ASSERT_TRUE(ReadImage(path, &read, &error)) << error;
        EXPECT_EQ(read.rows, image.rows);
        EXPECT_EQ(read.cols, image.cols);
        // The plane counts must hold before the pixel loop runs, since it uses them to index into
        // each pixel.
        ASSERT_EQ(read.colorPlanes, c.readColour);
        ASSERT_EQ(read.transparencyPlanes, c.readAlpha);
        // Differences are counted and checked once, so a broken format gives one failure instead
        // of one for each sample.
        int wrong = 0;
        for (int r = 0; r < image.rows; ++r)
            for (int col = 0; col < image.cols; ++col) {
                const uint8_t* in = image.PixelAt(r, col);
                const uint8_t* out = read.PixelAt(r, col);
                // A gray source has one colour sample, which each colour plane read back must
                // repeat: for gray written as BMP, out[0], out[1] and out[2] are all compared with
                // in[0].
                for (int k = 0; k < c.readColour; ++k) wrong += out[k] != in[c.colour == 1 ? 0 : k];
                // Transparency follows the colour planes, so its index depends on their number on
                // each side. Gray with alpha written as BMP compares out[3] with in[1].
                if (c.alpha) wrong += out[c.readColour] != in[c.colour];
            }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(ImageFiles, LayerMaskPlanesAreNotWritten) {
    ScratchDir dir;
    // Two mask planes are added to RGBA, so a pixel in memory is longer than the four samples the
    // PNG takes from it.
    const HostImage image = WithMaskPlanes(Pattern(3, 1), 1, 1);
    std::string error;
    ASSERT_TRUE(WriteImage(dir / "m.png", image, ImageFormat::PNG, &error)) << error;
    HostImage read;
    ASSERT_TRUE(ReadImage(dir / "m.png", &read, &error)) << error;
    EXPECT_EQ(read.Planes(), 4);
    // The last pixel of the 7 x 11 image: a writer that stepped through memory by four planes
    // instead of the full pixel would be furthest off here.
    EXPECT_EQ(read.PixelAt(6, 10)[3], image.PixelAt(6, 10)[3]);
}

TEST(ImageFiles, JpegIsRead) {
    ScratchDir dir;
    // One flat colour over 16 x 8 pixels, which is two whole 8 x 8 JPEG blocks, so the lossy
    // coding moves the samples only slightly and the checks below can allow a difference of just
    // 4.
    std::vector<uint8_t> rgb(16 * 8 * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 200, rgb[i + 1] = 100, rgb[i + 2] = 50;
    std::vector<uint8_t> file;
    // The encoder hands over its output in pieces, so the callback has to append to the vector,
    // not replace it.
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) {
            auto* bytes = static_cast<std::vector<uint8_t>*>(context);
            bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &file, 16, 8, 3, rgb.data(), 95);
    WriteBytes(dir / "a.jpg", file);
    HostImage read;
    std::string error;
    ASSERT_TRUE(ReadImage(dir / "a.jpg", &read, &error)) << error;
    EXPECT_EQ(read.cols, 16);
    EXPECT_EQ(read.rows, 8);
    EXPECT_EQ(read.colorPlanes, 3);
    // Red and blue are far apart (200 and 50), so a swap of the two channels could not pass within
    // the tolerance.
    EXPECT_NEAR(read.PixelAt(4, 8)[0], 200, 4);
    EXPECT_NEAR(read.PixelAt(4, 8)[2], 50, 4);

    // Data after the end-of-image marker does no harm.
    std::vector<uint8_t> trailed = file;
    // The added bytes open with 0xFF 0xD8, a start-of-image marker, so the reader must not take
    // them for a second picture.
    trailed.insert(trailed.end(), {0xFF, 0xD8, 1, 2, 3});
    WriteBytes(dir / "trailed.jpg", trailed);
    EXPECT_TRUE(ReadImage(dir / "trailed.jpg", &read, &error)) << error;

    // Without its end-of-image marker alone (or with one fill byte of it left),
    // its complete data is read as the whole file is.
    for (const size_t cut : {size_t(2), size_t(1)}) {
        SCOPED_TRACE(cut);
        // The end marker is the two bytes 0xFF 0xD9: a cut of 2 removes it whole, a cut of 1
        // leaves its 0xFF as the fill byte.
        WriteBytes(dir / "no-end.jpg", std::vector<uint8_t>(file.begin(), file.end() - ptrdiff_t(cut)));
        HostImage unended;
        ASSERT_TRUE(ReadImage(dir / "no-end.jpg", &unended, &error)) << error;
        // The pixels must match exactly, with no tolerance, because the same coded data is
        // decoded. `read` was last filled from trailed.jpg, which holds the same picture as the
        // whole file.
        EXPECT_EQ(unended.pixels, read.pixels);
    }

    // Cut before its end-of-image marker, it is refused, not padded.
    file.resize(file.size() * 2 / 3);
    WriteBytes(dir / "cut.jpg", file);
    EXPECT_FALSE(ReadImage(dir / "cut.jpg", &read, &error));
    EXPECT_NE(error.find("truncated"), std::string::npos) << error;
}

// The bitwise CRC-32 that PNG uses. It returns the register without the final inversion, which the
// caller applies (see PngChunk), so a result can also be passed back in as `crc` to go on over
// more data.
uint32_t Crc32(const uint8_t* data, size_t size, uint32_t crc = 0xFFFFFFFFu) {
    for (size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is applied only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc;
}

// Most significant byte first, as PNG and the zlib checksum store their numbers: 40000 becomes 00
// 00 9C 40.
void PutBig32(std::vector<uint8_t>* out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out->push_back(uint8_t(v >> shift));
}

// Appends one chunk: length, type, data, checksum. The length counts the data alone, while the
// checksum covers type and data but not the length, which is why the two are joined in `body`
// first. `type` must have at least four characters.
void PngChunk(std::vector<uint8_t>* png, const char* type, const std::vector<uint8_t>& data) {
    PutBig32(png, uint32_t(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png->insert(png->end(), body.begin(), body.end());
    PutBig32(png, ~Crc32(body.data(), body.size()));
}

// A 16-bit PNG of `channels` samples a pixel, stored without compression.
std::vector<uint8_t> Png16(int width, int height, int channels, uint8_t colourType,
                           const std::vector<uint16_t>& samples) {
    std::vector<uint8_t> raw;
    for (int r = 0; r < height; ++r) {
        raw.push_back(0);  // no row filter
        for (int i = 0; i < width * channels; ++i) {
            // `samples` runs row by row with the channels of a pixel side by side, and must hold
            // width x height x channels values. PNG stores each one high byte first.
            const uint16_t s = samples[size_t(r * width * channels + i)];
            raw.push_back(uint8_t(s >> 8));
            raw.push_back(uint8_t(s));
        }
    }
    // The two-byte zlib header, then one final stored block: its length and the complement of that
    // length, both low byte first. For the 2 x 1 gray and alpha image, `raw` is 1 + 2 x 2 x 2 = 9
    // bytes, giving 09 00 F6 FF. The length has 16 bits, so `raw` must stay below 65536 bytes.
    std::vector<uint8_t> z = {0x78, 0x01, 0x01, uint8_t(raw.size()), uint8_t(raw.size() >> 8),
                              uint8_t(~raw.size()), uint8_t(~raw.size() >> 8)};
    z.insert(z.end(), raw.begin(), raw.end());
    uint32_t a = 1, b = 0;
    // Adler-32 over the uncompressed bytes, row filter bytes included. `b` adds the value `a` has
    // just taken, so the order of the two assignments matters.
    for (uint8_t byte : raw) a = (a + byte) % 65521, b = (b + a) % 65521;
    PutBig32(&z, b << 16 | a);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    PutBig32(&header, uint32_t(width));
    PutBig32(&header, uint32_t(height));
    // Bit depth, colour type, then compression, filter and interlace methods, all zero. The colour
    // type has to agree with `channels`: type 4 is gray with alpha, two samples a pixel.
    header.insert(header.end(), {16, colourType, 0, 0, 0});
    PngChunk(&png, "IHDR", header);
    PngChunk(&png, "IDAT", z);
    PngChunk(&png, "IEND", {});
    return png;
}

// Each 16-bit sample becomes the nearest 8-bit one, in PNG and PGM alike: 0x00FF
// is 1 (not its high byte 0), 0xFF00 is 254 (not 255).
TEST(ImageFiles, SixteenBitSamplesAreReducedToEight) {
    ScratchDir dir;
    // Gray with alpha, and the same samples as a 2 x 2 gray PGM.
    WriteBytes(dir / "ga16.png", Png16(2, 1, 2, 4, {0xABCD, 0x1234, 0x00FF, 0xFF00}));
    // A maximum of 65535 makes each PGM sample two bytes, high byte first, so the eight bytes
    // after the header are the same four samples as in the PNG.
    std::vector<uint8_t> pgm = {'P', '5', '\n', '2', ' ', '2', '\n', '6', '5', '5', '3', '5', '\n',
                                0xAB, 0xCD, 0x12, 0x34, 0x00, 0xFF, 0xFF, 0x00};
    WriteBytes(dir / "g16.pgm", pgm);
    // The nearest value is the sample divided by 257 and rounded: 0x00FF is 255 / 257 = 0.99, so
    // 1, and 0xFF00 is 65280 / 257 = 254.01, so 254. 0xABCD gives 171.1, which is 0xAB.
    const PixelBytes nearest = {0xAB, 0x12, 0x01, 0xFE};
    std::string error;
    HostImage read;
    ASSERT_TRUE(ReadImage(dir / "ga16.png", &read, &error)) << error;
    EXPECT_EQ(read.colorPlanes, 1);
    EXPECT_EQ(read.transparencyPlanes, 1);
    EXPECT_TRUE(read.reducedFrom16Bits);
    EXPECT_EQ(read.pixels, nearest);
    ASSERT_TRUE(ReadImage(dir / "g16.pgm", &read, &error)) << error;
    EXPECT_EQ(read.colorPlanes, 1);
    EXPECT_TRUE(read.reducedFrom16Bits);
    EXPECT_EQ(read.pixels, nearest);
}

// A damaged file is refused in one line that names it and says, in plain words,
// what is wrong: cut short, which part is damaged, or what kind is not read.
TEST(ImageFiles, DamagedAndForeignFilesAreRefused) {
    ScratchDir dir;
    std::string error;
    const HostImage image = Pattern(3, 0);
    // Larger than the other pictures, so that its compressed data is long enough to be spoilt in
    // the middle, well away from the chunk's ends.
    ASSERT_TRUE(WriteImage(dir / "good.png", PatternImage(60, 80, 3, 0), ImageFormat::PNG, &error));
    ASSERT_TRUE(WriteImage(dir / "good.bmp", image, ImageFormat::BMP, &error));
    ASSERT_TRUE(WriteImage(dir / "good.ppm", image, ImageFormat::PPM, &error));
    std::vector<uint8_t> jpeg;
    stbi_write_jpg_to_func(
        [](void* context, void* data, int size) {
            auto* bytes = static_cast<std::vector<uint8_t>*>(context);
            bytes->insert(bytes->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
        },
        &jpeg, 16, 8, 1, std::vector<uint8_t>(16 * 8, 90).data(), 90);
    WriteBytes(dir / "good.jpg", jpeg);
    const auto cut = [&](const std::string& from, size_t keep, const std::string& to) {
        std::vector<uint8_t> bytes = ReadBytes(dir / from);
        // The minimum keeps resize from lengthening a short file with zero bytes, which would be
        // another kind of damage than a cut.
        bytes.resize(std::min(keep, bytes.size()));
        WriteBytes(dir / to, bytes);
    };
    // `bytes` from `at` on replaced by a pattern of garbage.
    const auto spoil = [&](const std::string& from, size_t at, size_t count, const std::string& to) {
        std::vector<uint8_t> bytes = ReadBytes(dir / from);
        // Each byte depends on its position: byte 12 becomes 12 x 37 + 11 = 455, cut to 199. The
        // loop stops at the end of the file, so a large `count` means "all the rest" and the file
        // keeps its length.
        for (size_t i = at; i < std::min(at + count, bytes.size()); ++i) bytes[i] = uint8_t(i * 37 + 11);
        WriteBytes(dir / to, bytes);
    };
    const std::vector<uint8_t> png = ReadBytes(dir / "good.png");
    // The largest data chunk: where its data starts, and its length.
    size_t idat = 0, idatLength = 0;
    // Chunks start after the 8-byte signature, and each adds 12 bytes to its data: length, type
    // and checksum. The header chunk holds 13 bytes, so the next one starts at 8 + 25 = 33. Only
    // the low two bytes of the length are read, enough for this picture, whose pixels and filter
    // bytes come to 60 x 241 = 14460 before compression.
    for (size_t at = 8; at + 12 <= png.size(); at += 12 + (size_t(png[at + 2]) << 8 | png[at + 3])) {
        const size_t length = size_t(png[at + 2]) << 8 | png[at + 3];
        if (std::memcmp(&png[at + 4], "IDAT", 4) == 0 && length > idatLength) idat = at + 8, idatLength = length;
    }
    ASSERT_GT(idatLength, 16u);
    // The closing IEND chunk takes 12 bytes, so removing 20 also takes 8 bytes from the chunk
    // before it.
    cut("good.png", png.size() - 20, "cut.png");
    // Signature and header chunk end at byte 33: 40 bytes keep the header whole and stop inside
    // the next chunk, while the 10 bytes of the next case stop inside the header's length.
    cut("good.png", 40, "header-only.png");
    cut("good.png", 10, "signature-only.png");
    // Byte 12 is where the type of the first chunk stands, so the signature and the header's
    // length survive and the file is still recognised as a PNG.
    spoil("good.png", 12, 1000, "garbage-after-signature.png");
    spoil("good.png", idat + idatLength / 2, 4, "spoilt-data.png");
    std::vector<uint8_t> critical = png;  // an unknown chunk a reader must understand, among the data
    // An empty chunk. In PNG an upper-case first letter marks a chunk as critical: a reader that
    // does not know it may not skip it.
    const uint8_t chunk[] = {0, 0, 0, 0, 'A', 'B', 'C', 'D', 0, 0, 0, 0};
    // `idat` is where the data starts, 8 bytes after the chunk's length field, so the new chunk
    // goes in between two whole chunks and breaks neither.
    critical.insert(critical.begin() + ptrdiff_t(idat - 8), std::begin(chunk), std::end(chunk));
    WriteBytes(dir / "critical-chunk.png", critical);
    cut("good.jpg", 30, "header-cut.jpg");
    // The first three bytes stay, so the file still starts as a JPEG and is reported as a damaged
    // one, not as an unknown kind.
    spoil("good.jpg", 3, 1000, "garbage-after-start.jpg");
    std::vector<uint8_t> arithmetic = jpeg;  // the frame marked as arithmetic-coded
    // The search starts behind the start-of-image marker. 0xFF 0xC0 opens a baseline frame and
    // 0xFF 0xC9 an arithmetic-coded one; only the first is changed.
    for (size_t i = 2; i + 1 < arithmetic.size(); ++i)
        if (arithmetic[i] == 0xFF && arithmetic[i + 1] == 0xC0) {
            arithmetic[i + 1] = 0xC9;
            break;
        }
    WriteBytes(dir / "arithmetic.jpg", arithmetic);
    cut("good.bmp", ReadBytes(dir / "good.bmp").size() - 10, "cut.bmp");
    cut("good.bmp", 20, "header-cut.bmp");
    std::vector<uint8_t> negative = ReadBytes(dir / "good.bmp");
    // The width is stored low byte first in bytes 18 to 21, so 11 turns into 0xFF00000B, a
    // negative number.
    negative[21] = 0xFF;  // the width's top byte: negative
    WriteBytes(dir / "negative-width.bmp", negative);
    cut("good.ppm", ReadBytes(dir / "good.ppm").size() - 10, "cut.ppm");
    cut("good.ppm", 5, "header-cut.ppm");
    const std::string ascii = "P2\n1 1\n255\n7\n";
    WriteBytes(dir / "ascii.pgm", std::vector<uint8_t>(ascii.begin(), ascii.end()));
    WriteBytes(dir / "garbage.png", std::vector<uint8_t>(300, 0x5C));
    WriteBytes(dir / "empty.png", {});
    // A header with no pixels behind it: the case expects the size limit in the message, so the
    // size must be judged before the missing data is.
    const std::string big = "P5\n40000 2\n255\n";
    WriteBytes(dir / "huge.pgm", std::vector<uint8_t>(big.begin(), big.end()));

    struct Case {
        const char* file;
        const char* reason;  // what follows the file's name
    };
    const Case cases[] = {
        {"missing.png", "cannot read"},
        {"cut.png", " is truncated: it ends before the image is complete"},
        {"header-only.png", " is truncated: it ends before the image is complete"},
        {"signature-only.png", " is truncated: it ends before its header"},
        {"garbage-after-signature.png", " is a damaged PNG: its header is invalid"},
        {"spoilt-data.png", " is a damaged PNG: its compressed pixel data"},
        {"critical-chunk.png", " is a damaged PNG, or one of a later kind: it holds a chunk 'ABCD' that must be "
                               "understood to read it"},
        {"header-cut.jpg", " is truncated: it ends before its header"},
        {"garbage-after-start.jpg", " is a damaged JPEG: its structure is invalid"},
        {"arithmetic.jpg", " is a JPEG of a coding that is not read (arithmetic, lossless or hierarchical)"},
        {"cut.bmp", " is truncated: it ends before the image is complete"},
        {"header-cut.bmp", " is truncated: it ends before the image is complete"},
        {"negative-width.bmp", " is a damaged BMP: its header is invalid"},
        {"cut.ppm", ": it is truncated"},
        {"header-cut.ppm", ": it is truncated"},
        {"garbage.png", " is not a PNG, JPEG, BMP or binary PGM/PPM"},
        {"ascii.pgm", " is not a PNG"},
        {"empty.png", " is empty"},
        {"huge.pgm", "at most 32767"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        HostImage read;
        // `error` is shared by all cases. If a refusal left it unset, it would still hold the
        // message of the case before, and the check for this file's path below would catch that.
        EXPECT_FALSE(ReadImage(dir / c.file, &read, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_NE(error.find(dir / c.file), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

#if !defined(_WIN32)
// A full disk is a write error in every format, and the stream stays the caller's
// to close.
TEST(ImageFiles, AFullDiskIsAWriteError) {
    for (const ImageFormat format : {ImageFormat::PNG, ImageFormat::BMP, ImageFormat::PPM, ImageFormat::PGM}) {
        SCOPED_TRACE(int(format));
        // On Linux this device opens normally and then fails each write for lack of space.
        // Buffered output may reach it only at a flush, so a writer that checks just its own write
        // calls could miss the error.
        std::FILE* full = std::fopen("/dev/full", "wb");
        ASSERT_NE(full, nullptr);
        std::string error;
        EXPECT_FALSE(WriteImage(full, PatternImage(300, 400, 1, 0), format, &error));
        EXPECT_EQ(error, "write error (disk full?)");
        // Closing here is right only because WriteImage leaves the stream open when it fails;
        // closing it there too would close it twice.
        std::fclose(full);
    }
}
#endif

TEST(ImageFiles, FormatsRefuseWhatTheyCannotHold) {
    struct Case {
        const char* path;
        int16_t colour, alpha;
        bool writable;
    };
    // PGM holds a single gray plane, PPM gray or RGB, and neither holds transparency; PNG and BMP
    // take it. A JPEG name or one without an extension gives no format to write, even for a
    // picture that others would hold.
    const Case cases[] = {
        {"x.pgm", 3, 0, false}, {"x.pgm", 1, 1, false}, {"x.ppm", 3, 1, false},
        {"x.pnm", 1, 1, false}, {"x.jpg", 3, 0, false}, {"x", 1, 0, false},
        {"x.PNG", 3, 1, true},  {"x.bmp", 1, 1, true},  {"x.ppm", 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_EQ(CanWriteImage(Pattern(c.colour, c.alpha), OutputFormatForPath(c.path), &error), c.writable)
            << error;
    }
}

// --- Descriptor files ------------------------------------------------------------------

TEST(ScriptFiles, GoodLinesCommentsAndBlanks) {
    // A byte-order mark, blanks around a line and between its words, a comment
    // after the value.
    const std::string text =
        "\xEF\xBB\xBF# a recorded run\n"
        "Amnt -40   # stronger\n"
        "\n"
        "   \n"
        "\t NmbR\t12\r\n"
        "  WvTy  ArnC  \n"
        "  # an indented comment\n"
        "Amnt +500\n"
        "Xtra 2147483647";
    ScriptDescriptor script;
    std::string error;
    ASSERT_TRUE(ParseScriptText(text, "s.txt", &script, &error)) << error;
    // Comment lines and blank lines give no item. The key Amnt comes twice and both are kept, in
    // the order of the text, as items 0 and 3.
    ASSERT_EQ(script.items.size(), 5u);
    EXPECT_EQ(script.items[0].key, FourCC("Amnt"));
    EXPECT_EQ(script.items[0].value, -40);
    EXPECT_FALSE(script.items[0].enumerated);
    EXPECT_EQ(script.items[1].value, 12);
    EXPECT_TRUE(script.items[2].enumerated);
    EXPECT_EQ(script.items[2].type, FourCC("WvTy"));
    // An enumerated value is a four-character code kept in the signed `value` field, so it is
    // turned back to unsigned before the comparison.
    EXPECT_EQ(uint32_t(script.items[2].value), FourCC("ArnC"));
    EXPECT_EQ(script.items[3].value, 500);  // as it stands: the module pins it
    // The largest 32-bit value, on a last line that has no line end: neither may cost the item.
    EXPECT_EQ(script.items[4].value, 2147483647);
}

TEST(ScriptFiles, MalformedLinesAreNamedByNumber) {
    struct Case {
        const char* line;
        const char* reason;
    };
    const Case cases[] = {
        {"Amnt", "expected a four-character key"},
        {"Amn -4", "key 'Amn'"},
        {"Amount 4", "key 'Amount'"},
        {"Amnt ", "expected a four-character key"},
        {"Amnt 12x", "not a decimal integer"},
        {"Amnt --4", "not a decimal integer"},
        {"Amnt +-4", "not a decimal integer"},
        {"Amnt 4 5", "not a decimal integer"},
        {"Amnt 4 5 # a comment after two values", "not a decimal integer"},
        {"\xEF\xBB\xBF" "Amnt 4", "key '\xEF\xBB\xBF" "Amnt'"},  // a byte-order mark on a later line
        {"Amnt 99999999999", "outside -2147483648..2147483647"},
        {"WvTy ArnCe", "neither"},
        {"WvTy Ar", "neither"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ScriptDescriptor script;
        std::string error;
        // The bad line comes after a comment and a good line, so it is the third only if comments
        // are counted too.
        EXPECT_FALSE(ParseScriptText(std::string("# header\nNmbR 3\n") + c.line + "\n", "s.txt", &script, &error));
        // rfind with position 0 finds the text only at the very start, so this checks that the
        // message begins with file and line number.
        EXPECT_EQ(error.rfind("s.txt line 3: ", 0), 0u) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// LF, CRLF and old Mac files with lone CRs read alike, line numbers included; a
// blank line in CRLF is one line, not two.
TEST(ScriptFiles, EveryLineEndReadsAsLf) {
    const char* const kEnds[] = {"\n", "\r\n", "\r"};
    for (const char* end : kEnds) {
        SCOPED_TRACE(testing::PrintToString(std::string(end)));
        // Puts `end` after each line, the last one included. It refers to the loop's `end`, so
        // each pass builds the same script with another line end.
        const auto lines = [&](std::initializer_list<const char*> list) {
            std::string text;
            for (const char* line : list) text += std::string(line) + end;
            return text;
        };
        ScriptDescriptor script;
        std::string error;
        ASSERT_TRUE(ParseScriptText(lines({"# recorded", "Amnt -40", "", "NmbR 12", "WvTy OtFr"}), "s.txt", &script,
                                    &error))
            << error;
        ASSERT_EQ(script.items.size(), 3u);
        EXPECT_EQ(script.items[0].value, -40);
        EXPECT_EQ(script.items[1].value, 12);
        EXPECT_EQ(script.items[1].line, 4);
        EXPECT_EQ(uint32_t(script.items[2].value), FourCC("OtFr"));
        EXPECT_EQ(script.items[2].line, 5);
        EXPECT_FALSE(ParseScriptText(lines({"Amnt 1", "", "NmbR x1"}), "s.txt", &script, &error));
        EXPECT_EQ(error.rfind("s.txt line 3: ", 0), 0u) << error;
    }
}

TEST(ScriptFiles, RecordedTextReadsBackAsWritten) {
    ScriptDescriptor recorded;
    // The fields are key, enumerated, type and value. The type is not part of the written text:
    // reading "WvTy PndR" takes it from the key.
    recorded.items = {{FourCC("Amnt"), false, 0, -7}, {FourCC("WvTy"), true, FourCC("WvTy"), int32_t(FourCC("PndR"))}};
    std::string text, error;
    ASSERT_TRUE(FormatScriptText(recorded, &text, &error));
    EXPECT_EQ(text, "Amnt -7\nWvTy PndR\n");
    ScriptDescriptor read;
    ASSERT_TRUE(ParseScriptText(text, "r", &read, &error)) << error;
    ASSERT_EQ(read.items.size(), 2u);
    EXPECT_EQ(read.items[1].value, recorded.items[1].value);

    // The value's bytes are 41 42 0A 43. Written out, the 0A would split the line in two and the
    // text would not read back, so the whole script has to be refused.
    recorded.items.push_back({FourCC("WvTy"), true, 0, int32_t(0x41420A43)});  // a newline inside
    EXPECT_FALSE(FormatScriptText(recorded, &text, &error));
}

TEST(ScriptFiles, UnreadableFiles) {
    ScratchDir dir;
    ScriptDescriptor script;
    std::string error;
    EXPECT_FALSE(ReadScriptFile(dir / "none.txt", &script, &error));
    EXPECT_NE(error.find("cannot read"), std::string::npos);
    // Without the zero byte this would be the good line "Amnt 1", so the zero byte alone makes it
    // not a text file.
    WriteBytes(dir / "binary.txt", {'A', 'm', 'n', 't', ' ', '1', 0, '\n'});
    EXPECT_FALSE(ReadScriptFile(dir / "binary.txt", &script, &error));
    EXPECT_NE(error.find("not a text file"), std::string::npos);
}

// A script larger than the limit is refused in one line, without reading it all;
// one just inside the limit is read.
TEST(ScriptFiles, LargeFilesAreRefused) {
    ScratchDir dir;
    std::string comments;
    while (comments.size() + 9 < kLargestScriptFile) comments += "# filler\n";
    struct Case {
        const char* name;
        std::string text;
        bool read;
    };
    // With the limit at the 64 KiB the message names, the filler stops at 65529 bytes, and the 7
    // bytes of the last line bring inside.txt to exactly 65536: a file of just the limit is still
    // read. over.txt begins with the same bytes, so a reader that merely stopped at the limit
    // would take it for a good script.
    const Case cases[] = {
        {"inside.txt", comments + "NmbR 3\n", true},
        {"over.txt", comments + "NmbR 3\n" + std::string(kLargestScriptFile, '#'), false},
        {"huge.txt", std::string(8 * kLargestScriptFile, 'A'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir / c.name, std::vector<uint8_t>(c.text.begin(), c.text.end()));
        ScriptDescriptor script;
        std::string error;
        EXPECT_EQ(ReadScriptFile(dir / c.name, &script, &error), c.read) << error;
        if (!c.read) {
            EXPECT_NE(error.find("larger than 64 KiB: not a script file"), std::string::npos) << error;
        }
    }
#if !defined(_WIN32)
    // An endless device ends in the same refusal.
    ScriptDescriptor script;
    std::string error;
    // The device has no size to ask for, so the reader must stop by itself once past the limit. It
    // yields zero bytes, yet the size is what must be reported, not that it is no text.
    EXPECT_FALSE(ReadScriptFile("/dev/zero", &script, &error));
    EXPECT_NE(error.find("larger than"), std::string::npos) << error;
#endif
}

// A script's typos reach the user: one warning per key the filter will ignore or pin.
TEST(ScriptFiles, WarningsNameEachKeyTheFilterWillNotTakeAsItStands) {
    const std::string text = "Amnt 10\nXxxx 3\namnt 5\nNmbR 99\nWvTy Wavy\nAmnt -500\nWvTy ArnC\nNmbR 1\n";
    ScriptDescriptor script;
    std::string error;
    ASSERT_TRUE(ParseScriptText(text, "s.txt", &script, &error)) << error;
    const std::vector<std::string> expected = {
        "s.txt line 2: unknown key 'Xxxx' ignored",
        "s.txt line 3: unknown key 'amnt' ignored",
        "s.txt line 4: NmbR 99 is outside 1..20: taken as 20",
        "s.txt line 5: WvTy takes ArnC, OtFr or PndR, not 'Wavy': taken as PndR (Pond ripples)",
        "s.txt line 6: Amnt -500 is outside -100..100: taken as -100",
    };
    EXPECT_EQ(ScriptWarnings(script, "s.txt"), expected);
}

// Image headers that the decoder misreported: a side above the limit is named as
// such, a valid top-down BMP is read in its order, an eight-digit PGM side is one number.
TEST(ImageFiles, SizesAreReportedAsTheHeaderDeclaresThem) {
    ScratchDir dir;
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    PutBig32(&png, 40000);
    PutBig32(&png, 1);
    // Depth 8, gray, three zero method bytes, and four zero bytes in place of the checksum. The
    // file ends here, so its size can only be judged from the header.
    png.insert(png.end(), {8, 0, 0, 0, 0, 0, 0, 0, 0});
    WriteBytes(dir / "wide.png", png);
    const std::string digits = "P5\n12345678 8\n255\n";
    WriteBytes(dir / "digits.pgm", std::vector<uint8_t>(digits.begin(), digits.end()));
    // A header the filter cannot take whole: refused from the header alone, with
    // the filter's limit, when the whole image is to be filtered.
    std::vector<uint8_t> square = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // 20000 is within the host's 32767 on a side, so only the filter's smaller limit can refuse
    // this picture.
    PutBig32(&square, 20000);
    PutBig32(&square, 20000);
    square.insert(square.end(), {8, 0, 0, 0, 0, 0, 0, 0, 0});
    WriteBytes(dir / "square.png", square);
    // A 16-bit PPM whose sample bytes, 23307 x 30713 x 3 x 2, pass 2^32 (50 bytes
    // in 32-bit arithmetic, which the 114 it holds would seem to cover).
    const std::string wrapping = "P6 23307 30713 65535\n" + std::string(114, '\x7f');
    WriteBytes(dir / "wrap.ppm", std::vector<uint8_t>(wrapping.begin(), wrapping.end()));
    // A run-length encoded BMP: 8 bits, compression 1.
    std::vector<uint8_t> rle = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 58, 4, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0,
                                2, 0, 0, 0, 1, 0, 8, 0, 1, 0, 0, 0, 4, 0, 0, 0};
    rle.resize(62 + 4, 0);
    WriteBytes(dir / "rle.bmp", rle);
    rle[28] = 4, rle[30] = 2;  // 4 bits, compression 2
    WriteBytes(dir / "rle4.bmp", rle);
    // A BMP of the one height with no positive counterpart, and a negative width.
    std::vector<uint8_t> least = {'B', 'M', 54, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                                  0, 0, 0, 0x80, 0, 0, 0, 0x80, 1, 0, 24, 0};
    least.resize(54, 0);
    WriteBytes(dir / "least.bmp", least);
    // `largestSide` is the limit handed to ReadImage. wrap.ppm appears with both: its sides are
    // within the host's limit, so that case gets as far as the missing data, while under the
    // filter's limit the size is refused first.
    struct Case {
        const char* file;
        int32_t largestSide;
        const char* reason;
    };
    const Case kCases[] = {
        {"wide.png", kLargestImageSide, "is 40000 x 1 pixels: the host takes at most 32767 on a side"},
        {"digits.pgm", kLargestImageSide, "is 12345678 x 8 pixels"},
        {"square.png", kLargestFilterSide, "is 20000 x 20000 pixels: the filter takes at most 11500 on a side"},
        {"wrap.ppm", kLargestImageSide, "wrap.ppm: it is truncated"},
        {"wrap.ppm", kLargestFilterSide, "is 23307 x 30713 pixels: the filter takes at most 11500"},
        {"rle.bmp", kLargestImageSide, "rle.bmp is a run-length encoded (RLE) BMP, which is not read: save it as an "
                                       "uncompressed BMP or a PNG"},
        {"rle4.bmp", kLargestImageSide, "rle4.bmp is a run-length encoded (RLE) BMP, which is not read"},
                {"least.bmp", kLargestFilterSide, "least.bmp is a damaged BMP: its header is invalid"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        HostImage read;
        std::string error;
        EXPECT_FALSE(ReadImage(dir / c.file, &read, &error, c.largestSide));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // 2 x 2, 24 bits, rows top to bottom: red, green over blue, white.
    std::vector<uint8_t> bmp = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 2, 0, 0, 0,
                                0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0,
                                0x13, 0x0B, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
    // The height is stored as -2, the sign marking rows that run from top to bottom. Each row is 6
    // bytes padded to 8, so the pixels take 16 bytes after the 54 of the headers, 70 in all.
    WriteBytes(dir / "topdown.bmp", bmp);
    HostImage read;
    std::string error;
    ASSERT_TRUE(ReadImage(dir / "topdown.bmp", &read, &error)) << error;
    // BMP stores blue, green, red, and the result is in RGB order. A reader that ignored the sign
    // of the height would put the blue and white row first.
    EXPECT_EQ(read.pixels, (PixelBytes{255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255}));
    // A directory is named as one.
    EXPECT_FALSE(ReadImage(dir / ".", &read, &error));
    EXPECT_NE(error.find("it is a directory"), std::string::npos) << error;
}

// A message quotes at most the start of a long line: it stays one short line.
TEST(ScriptFiles, MessagesQuoteLongLinesShortened) {
    // Each line puts its excess length somewhere else: in a number, between two values, in the key
    // and in an enumerated value, so that each of these messages has to shorten what it quotes.
    const std::string kLines[] = {"Amnt " + std::string(100000, '7') + "x", "Amnt 4" + std::string(100000, ' ') + "5",
                                  std::string(100000, 'K') + " 4", "WvTy " + std::string(100000, 'Z')};
    for (const std::string& line : kLines) {
        ScriptDescriptor script;
        std::string error;
        EXPECT_FALSE(ParseScriptText(line + "\n", "s.txt", &script, &error));
        // The bound covers the whole message, file name and reason included. On a failure only the
        // first 200 characters are printed, to keep the test's own output short.
        EXPECT_LT(error.size(), 160u) << error.substr(0, 200);
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

}  // namespace
