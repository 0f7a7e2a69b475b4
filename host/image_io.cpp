#include "host/image_io.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "host/png_writer.h"

#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 32767
#define STB_IMAGE_IMPLEMENTATION
// The decoder's SSE2 paths (the JPEG inverse transform and colour conversion) in
// the 32-bit Windows build too, where it leaves them out by default: this file is
// compiled to realign the stack itself (host/CMakeLists.txt), since the system
// keeps it aligned to 4 bytes only.
#define STBI_MINGW_ENABLE_SSE2
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb_image.h>
#include <stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool EndsWith(const std::string& text, const char* suffix) {
    const size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *error = std::strerror(errno);
        return false;
    }
    bool ok = true;
    uint8_t chunk[65536];
    try {
        for (;;) {
            const size_t got = std::fread(chunk, 1, sizeof chunk, file);
            bytes->insert(bytes->end(), chunk, chunk + got);
            if (got < sizeof chunk) {
                if (std::ferror(file)) {
                    *error = "read error";
                    ok = false;
                }
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        *error = "out of memory";
        ok = false;
    }
    std::fclose(file);
    return ok;
}

uint32_t LittleEndian32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Whether a JPEG's markers run to its end-of-image marker. Segments are walked by
// their lengths; inside entropy-coded data a 0xFF is followed only by 0x00, a
// restart marker or more 0xFF, so the next other marker ends the scan.
bool JpegReachesItsEnd(const std::vector<uint8_t>& bytes) {
    const size_t n = bytes.size();
    size_t at = 2;  // after the start-of-image marker
    while (at + 1 < n) {
        if (bytes[at] != 0xFF) return false;
        const uint8_t marker = bytes[at + 1];
        if (marker == 0xD9) return true;
        if (marker == 0xFF) {
            ++at;  // fill byte
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;  // markers without a length
            continue;
        }
        if (at + 3 >= n) return false;
        at += 2 + (size_t(bytes[at + 2]) << 8 | bytes[at + 3]);
        if (marker != 0xDA) continue;
        // After a scan's header, its entropy-coded data up to the next marker.
        while (at + 1 < n && !(bytes[at] == 0xFF && bytes[at + 1] != 0x00 &&
                               !(bytes[at + 1] >= 0xD0 && bytes[at + 1] <= 0xD7) && bytes[at + 1] != 0xFF))
            ++at;
    }
    return false;
}

// The decoder pads missing data in some formats instead of failing; these checks
// catch files cut short before the decoder would invent their last rows.
bool LooksTruncated(const std::vector<uint8_t>& bytes) {
    const size_t n = bytes.size();
    if (n >= 2 && bytes[0] == 0xFF && bytes[1] == 0xD8) return !JpegReachesItsEnd(bytes);
    if (n >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        // An uncompressed BMP holds its whole pixel array after the data offset.
        if (n < 54) return true;
        if (LittleEndian32(&bytes[14]) < 40) return false;  // an old header: the decoder checks
        const uint32_t offset = LittleEndian32(&bytes[10]);
        const int32_t width = int32_t(LittleEndian32(&bytes[18]));
        const int32_t height = int32_t(LittleEndian32(&bytes[22]));
        const uint32_t bits = uint32_t(bytes[28]) | uint32_t(bytes[29]) << 8;
        // The decoder refuses run-length (1, 2) and the larger codes itself, but reads
        // the code as signed: a negative one is taken as uncompressed.
        const int32_t compression = int32_t(LittleEndian32(&bytes[30]));
        if (compression > 0 && compression != 3) return false;
        const uint64_t rowBytes = ((uint64_t(width < 0 ? -int64_t(width) : width) * bits + 31) / 32) * 4;
        const uint64_t rowsCount = uint64_t(height < 0 ? -int64_t(height) : height);
        return uint64_t(offset) + rowBytes * rowsCount > n;
    }
    return false;
}

// The decoder trusts a JPEG's Huffman tables: a table of more than 256 codes is
// written past its arrays, and a scan that decodes with a table no segment
// defined reads memory that was never written. Such files are refused before the
// decoder sees them. The decoder takes a table wherever it meets its marker, so
// the check walks as it does up to the frame header (segment after segment,
// padding byte by byte) and, from there on, where scans and markers cannot be
// told apart without decoding, takes every table and scan marker as one.
class JpegReader {
public:
    JpegReader(const std::vector<uint8_t>& bytes, size_t at) : bytes_(bytes), at_(at) {}
    static constexpr uint8_t kNoMarker = 0xFF;

    // Past the end the decoder reads zeros.
    uint8_t Byte() { return at_ < bytes_.size() ? bytes_[at_++] : (++at_, 0); }
    int32_t Word() {
        const int32_t high = Byte();
        return high << 8 | Byte();
    }
    void Skip(int64_t count) { at_ += size_t(std::max<int64_t>(count, 0)); }
    bool AtEnd() const { return at_ >= bytes_.size(); }
    size_t At() const { return at_; }
    // A run of 0xFF and the byte after it; kNoMarker when the next byte is not 0xFF.
    uint8_t Marker() {
        uint8_t x = Byte();
        if (x != 0xFF) return kNoMarker;
        while (x == 0xFF) x = Byte();
        return x;
    }

private:
    const std::vector<uint8_t>& bytes_;
    size_t at_;
};

enum class JpegSegment { Read, Refused, Faulty };

class JpegTableCheck {
public:
    // Null when the decoder may read the file (or it is no JPEG), else the fault.
    static const char* Fault(const std::vector<uint8_t>& bytes) {
        JpegTableCheck check;
        JpegReader r(bytes, 0);
        if (r.Marker() != 0xD8) return nullptr;
        uint8_t marker = r.Marker();
        while (marker != 0xC0 && marker != 0xC1 && marker != 0xC2) {
            const JpegSegment read = check.ReadSegment(r, marker);
            if (read == JpegSegment::Faulty) return check.fault_;
            if (read == JpegSegment::Refused) return nullptr;  // the decoder stops here
            marker = r.Marker();
            while (marker == JpegReader::kNoMarker) {
                if (r.AtEnd()) return nullptr;
                marker = r.Marker();
            }
        }
        const bool progressive = marker == 0xC2;
        for (size_t at = r.At(); at + 1 < bytes.size(); ++at) {
            if (bytes[at] != 0xFF || (bytes[at + 1] != 0xC4 && bytes[at + 1] != 0xDA)) continue;
            JpegReader segment(bytes, at + 2);
            const JpegSegment read = bytes[at + 1] == 0xC4 ? check.ReadHuffmanTables(segment)
                                                           : check.ReadScanHeader(segment, progressive);
            if (read == JpegSegment::Faulty) return check.fault_;
        }
        return nullptr;
    }

private:
    // A table segment, from its length on.
    JpegSegment ReadHuffmanTables(JpegReader& r) {
        int32_t left = r.Word() - 2;
        while (left > 0) {
            const uint8_t kind = r.Byte();
            if ((kind >> 4) > 1 || (kind & 15) > 3) return JpegSegment::Refused;
            int32_t codes = 0;
            for (int i = 0; i < 16; ++i) codes += r.Byte();
            if (codes > 256) return Faulty("a JPEG Huffman table holds more than 256 codes");
            defined_[kind >> 4][kind & 15] = true;
            r.Skip(codes);
            left -= 17 + codes;
        }
        return left == 0 ? JpegSegment::Read : JpegSegment::Refused;
    }

    // A scan header, from its length on: the tables its components decode with.
    // A progressive scan decodes with DC tables only in a first DC pass, and with
    // AC tables only in AC passes.
    JpegSegment ReadScanHeader(JpegReader& r, bool progressive) {
        r.Word();
        const int count = r.Byte();
        if (count < 1 || count > 4) return JpegSegment::Refused;
        uint8_t tables[4];
        for (int i = 0; i < count; ++i) {
            r.Byte();  // the component
            tables[i] = r.Byte();
            if ((tables[i] >> 4) > 3 || (tables[i] & 15) > 3) return JpegSegment::Refused;
        }
        const int first = r.Byte(), last = r.Byte(), bits = r.Byte();
        const int high = bits >> 4, low = bits & 15;
        if (progressive ? first > 63 || last > 63 || first > last || high > 13 || low > 13
                        : first != 0 || high != 0 || low != 0)
            return JpegSegment::Refused;
        const bool usesDc = !progressive || (first == 0 && high == 0);
        const bool usesAc = !progressive || first > 0;
        for (int i = 0; i < count; ++i)
            if ((usesDc && !defined_[0][tables[i] >> 4]) || (usesAc && !defined_[1][tables[i] & 15]))
                return Faulty("a JPEG scan decodes with a Huffman table that was never defined");
        return JpegSegment::Read;
    }

    // Any segment before the frame header, from its length on.
    JpegSegment ReadSegment(JpegReader& r, uint8_t marker) {
        if (marker == 0xC4) return ReadHuffmanTables(r);
        if (marker == 0xDD) {  // restart interval
            if (r.Word() != 4) return JpegSegment::Refused;
            r.Word();
            return JpegSegment::Read;
        }
        if (marker == 0xDB) {  // quantisation tables
            int32_t left = r.Word() - 2;
            while (left > 0) {
                const uint8_t kind = r.Byte();
                if ((kind >> 4) > 1 || (kind & 15) > 3) return JpegSegment::Refused;
                const int32_t bytes = kind >> 4 ? 128 : 64;
                r.Skip(bytes);
                left -= 1 + bytes;
            }
            return left == 0 ? JpegSegment::Read : JpegSegment::Refused;
        }
        if ((marker >= 0xE0 && marker <= 0xEF) || marker == 0xFE) {  // application data, comments
            const int32_t length = r.Word();
            if (length < 2) return JpegSegment::Refused;
            r.Skip(length - 2);
            return JpegSegment::Read;
        }
        return JpegSegment::Refused;
    }

    JpegSegment Faulty(const char* fault) {
        fault_ = fault;
        return JpegSegment::Faulty;
    }

    bool defined_[2][4] = {};  // [DC 0, AC 1][table]
    const char* fault_ = nullptr;
};

// Binary PGM (P5) and PPM (P6), read here rather than by the decoder so that 16-bit
// samples (big-endian) and short files are handled exactly. False, with a reason.
bool ReadPnm(const std::vector<uint8_t>& bytes, HostImage* image, std::string* reason) {
    size_t at = 2;
    int64_t fields[3] = {0, 0, 0};  // width, height, maxval
    for (int64_t& field : fields) {
        // Blanks and comments come before every field.
        for (;;) {
            while (at < bytes.size() && std::isspace(bytes[at])) ++at;
            if (at < bytes.size() && bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n') ++at;
                continue;
            }
            break;
        }
        if (at >= bytes.size() || !std::isdigit(bytes[at])) {
            *reason = "its header is damaged";
            return false;
        }
        while (at < bytes.size() && std::isdigit(bytes[at]) && field <= 1000000)
            field = field * 10 + (bytes[at++] - '0');
    }
    if (at >= bytes.size() || !std::isspace(bytes[at])) {
        *reason = "its header is damaged";
        return false;
    }
    ++at;  // the one blank before the samples
    const int64_t width = fields[0], height = fields[1], maxval = fields[2];
    if (width < 1 || height < 1 || maxval < 1 || maxval > 65535) {
        *reason = "its header is damaged";
        return false;
    }
    if (width > kLargestImageSide || height > kLargestImageSide) {
        *reason = "it is " + std::to_string(width) + " x " + std::to_string(height) +
                  " pixels: the host takes at most " + std::to_string(kLargestImageSide) + " on a side";
        return false;
    }
    const int planes = bytes[1] == '5' ? 1 : 3;
    const size_t sampleBytes = maxval > 255 ? 2 : 1;
    const size_t count = size_t(width) * size_t(height) * size_t(planes);
    if (bytes.size() - at < count * sampleBytes) {
        *reason = "it is truncated";
        return false;
    }
    HostImage read;
    read.rows = int32_t(height);
    read.cols = int32_t(width);
    read.colorPlanes = int16_t(planes);
    read.pixels.resize(count);
    const uint8_t* in = bytes.data() + at;
    for (size_t i = 0; i < count; ++i, in += sampleBytes) {
        const uint32_t sample = sampleBytes == 2 ? uint32_t(in[0]) << 8 | in[1] : in[0];
        read.pixels[i] = maxval == 255 ? uint8_t(sample)
                                       : uint8_t((std::min<uint32_t>(sample, uint32_t(maxval)) * 255 +
                                                  uint32_t(maxval) / 2) / uint32_t(maxval));
    }
    *image = std::move(read);
    return true;
}

}  // namespace

ImageFormat OutputFormatForPath(const std::string& path) {
    const std::string lower = Lower(path);
    if (EndsWith(lower, ".png")) return ImageFormat::PNG;
    if (EndsWith(lower, ".bmp")) return ImageFormat::BMP;
    if (EndsWith(lower, ".pgm")) return ImageFormat::PGM;
    if (EndsWith(lower, ".ppm")) return ImageFormat::PPM;
    if (EndsWith(lower, ".pnm")) return ImageFormat::PNM;
    return ImageFormat::Unknown;
}

bool ReadImage(const std::string& path, HostImage* image, std::string* error) {
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!ReadWholeFile(path, &bytes, &reason)) {
        *error = "cannot read " + path + ": " + reason;
        return false;
    }
    if (bytes.empty()) {
        *error = path + " is empty";
        return false;
    }
    if (bytes.size() > size_t(INT32_MAX)) {
        *error = path + " is too large to read";
        return false;
    }
    if (bytes.size() >= 2 && bytes[0] == 'P' && (bytes[1] == '5' || bytes[1] == '6')) {
        try {
            if (ReadPnm(bytes, image, &reason)) return true;
            *error = path + ": " + reason;
        } catch (const std::bad_alloc&) {
            *error = "out of memory reading " + path;
        }
        return false;
    }
    if (const char* fault = JpegTableCheck::Fault(bytes)) {
        *error = path + " is damaged: " + fault;
        return false;
    }
    int width = 0, height = 0, channels = 0;
    const int size = int(bytes.size());
    if (!stbi_info_from_memory(bytes.data(), size, &width, &height, &channels)) {
        *error = path + " is not a PNG, JPEG, BMP or binary PGM/PPM image";
        return false;
    }
    if (width > kLargestImageSide || height > kLargestImageSide) {
        *error = path + " is " + std::to_string(width) + " x " + std::to_string(height) +
                 " pixels: the host takes at most " + std::to_string(kLargestImageSide) +
                 " on a side";
        return false;
    }
    // The decoder lets a BMP declare no pixel at all.
    if (width < 1 || height < 1) {
        *error = path + " is damaged: it declares " + std::to_string(width) + " x " +
                 std::to_string(height) + " pixels";
        return false;
    }
    if (LooksTruncated(bytes)) {
        *error = path + " is truncated";
        return false;
    }
    std::unique_ptr<stbi_uc, void (*)(void*)> decoded(
        stbi_load_from_memory(bytes.data(), size, &width, &height, &channels, 0), stbi_image_free);
    if (!decoded) {
        const char* why = stbi_failure_reason();
        *error = "cannot decode " + path + " (" + (why ? why : "unknown error") + ")";
        return false;
    }
    bytes = std::vector<uint8_t>();  // the file's bytes are no longer needed

    HostImage read;
    read.rows = height;
    read.cols = width;
    read.colorPlanes = int16_t(channels <= 2 ? 1 : 3);
    read.transparencyPlanes = int16_t(channels == 2 || channels == 4 ? 1 : 0);
    try {
        const stbi_uc* first = decoded.get();
        read.pixels.assign(first, first + size_t(width) * size_t(height) * size_t(channels));
    } catch (const std::bad_alloc&) {
        *error = "out of memory reading " + path;
        return false;
    }
    *image = std::move(read);
    return true;
}

bool CanWriteImage(const HostImage& image, ImageFormat format, std::string* error) {
    switch (format) {
    case ImageFormat::Unknown:
        *error = "unknown output format: use .png, .bmp, .pgm, .ppm or .pnm";
        return false;
    case ImageFormat::PGM:
        if (image.colorPlanes != 1) {
            *error = "PGM holds gray images only: write the RGB result as .ppm or .png";
            return false;
        }
        [[fallthrough]];
    case ImageFormat::PPM:
    case ImageFormat::PNM:
        if (image.transparencyPlanes != 0) {
            *error = "PGM and PPM hold no transparency: write the result as .png or .bmp";
            return false;
        }
        return true;
    case ImageFormat::PNG:
    case ImageFormat::BMP: return true;
    }
    return true;
}

namespace {

struct FileSink {
    std::FILE* file;
    bool failed;
};

void WriteToFile(void* context, void* data, int size) {
    auto* sink = static_cast<FileSink*>(context);
    if (!sink->failed && std::fwrite(data, 1, size_t(size), sink->file) != size_t(size))
        sink->failed = true;
}

// The colour and transparency planes, `outPlanes` bytes a pixel: gray is repeated
// into three planes when the output wants RGB, a missing alpha is left out.
std::vector<uint8_t> FilePixels(const HostImage& image, int outColor) {
    const int planes = image.Planes();
    const int outPlanes = outColor + image.transparencyPlanes;
    const size_t count = size_t(image.rows) * size_t(image.cols);
    std::vector<uint8_t> out(count * size_t(outPlanes));
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* in = image.pixels.data() + i * size_t(planes);
        uint8_t* o = out.data() + i * size_t(outPlanes);
        for (int k = 0; k < outColor; ++k) o[k] = in[image.colorPlanes == 1 ? 0 : k];
        if (image.transparencyPlanes) o[outColor] = in[image.colorPlanes];
    }
    return out;
}

// Row by row: PGM and PPM hold colour only, gray repeated into RGB for PPM.
bool WritePnm(FileSink* sink, const HostImage& image, int outColor) {
    std::fprintf(sink->file, "P%c\n%d %d\n255\n", outColor == 1 ? '5' : '6', image.cols, image.rows);
    std::vector<uint8_t> row(size_t(image.cols) * size_t(outColor));
    for (int32_t r = 0; r < image.rows && !sink->failed; ++r) {
        for (int32_t c = 0; c < image.cols; ++c) {
            const uint8_t* in = image.PixelAt(r, c);
            for (int k = 0; k < outColor; ++k) row[size_t(c * outColor + k)] = in[image.colorPlanes == 1 ? 0 : k];
        }
        WriteToFile(sink, row.data(), int(row.size()));
    }
    return !sink->failed;
}

}  // namespace

bool WriteImage(const std::string& path, const HostImage& image, ImageFormat format,
                std::string* error) {
    if (!CanWriteImage(image, format, error)) return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        *error = std::strerror(errno);
        return false;
    }
    FileSink sink{file, false};
    bool encoded = true;
    try {
        const bool gray = image.colorPlanes == 1;
        switch (format) {
        case ImageFormat::PNG:
            if (!WritePng(file, image, error)) {
                std::fclose(file);
                return false;
            }
            break;
        case ImageFormat::BMP: {
            // BMP keeps alpha only beside RGB: gray with alpha becomes RGBA.
            const int color = gray && image.transparencyPlanes ? 3 : image.colorPlanes;
            const std::vector<uint8_t> data = FilePixels(image, color);
            encoded = stbi_write_bmp_to_func(WriteToFile, &sink, image.cols, image.rows,
                                             color + image.transparencyPlanes, data.data()) != 0;
            break;
        }
        case ImageFormat::PGM: encoded = WritePnm(&sink, image, 1); break;
        case ImageFormat::PPM: encoded = WritePnm(&sink, image, 3); break;
        case ImageFormat::PNM: encoded = WritePnm(&sink, image, gray ? 1 : 3); break;
        case ImageFormat::Unknown: encoded = false; break;
        }
    } catch (const std::bad_alloc&) {
        std::fclose(file);
        *error = "out of memory";
        return false;
    }
    const bool closed = std::fclose(file) == 0;
    if (!encoded || sink.failed || !closed) {
        *error = encoded ? "write error (disk full?)" : "encoding failed";
        return false;
    }
    return true;
}
