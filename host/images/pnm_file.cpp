/*
 * Reads and writes PGM and PPM images. ReadPnm parses the three header numbers, checks them
 * against the limits and the bytes at hand, and only then allocates and converts the samples to 8
 * bits; it builds the image in a local, so a failure leaves the caller's untouched. WritePnm sends
 * a header with maxval 255, then one buffered row at a time.
 */
#include "host/images/pnm_file.h"

#include <algorithm>
#include <cctype>

bool ReadPnm(const std::vector<uint8_t>& bytes, HostImage* image, std::string* reason, int32_t largestSide) {
    size_t at = 2;
    int64_t fields[3] = {0, 0, 0};  // width, height, maxval
    for (int64_t& field : fields) {
        // Blanks and comments come before every field.
        for (;;) {
            while (at < bytes.size() && std::isspace(bytes[at])) ++at;
            // The newline that ends the comment is left for the next round's blank skipping, so
            // several comment lines may follow one another.
            if (at < bytes.size() && bytes[at] == '#') {
                while (at < bytes.size() && bytes[at] != '\n') ++at;
                continue;
            }
            break;
        }
        if (at >= bytes.size() || !std::isdigit(bytes[at])) {
            *reason = at >= bytes.size() ? "it is truncated" : "its header is damaged";
            return false;
        }
        // Every digit belongs to the number; a huge one stays huge (and is refused).
        while (at < bytes.size() && std::isdigit(bytes[at])) {
            // The cap keeps field * 10 far inside 64 bits yet stays above any int32_t limit, so a
            // long run of digits cannot wrap round to a small size.
            field = std::min<int64_t>(field * 10 + (bytes[at++] - '0'), int64_t(1) << 40);
        }
    }
    // Just one blank is taken here: a first sample of 10 or 32 looks like a blank too and must not
    // be skipped.
    if (at >= bytes.size() || !std::isspace(bytes[at])) {
        *reason = at >= bytes.size() ? "it is truncated" : "its header is damaged";
        return false;
    }
    ++at;  // the one blank before the samples
    const int64_t width = fields[0], height = fields[1], maxval = fields[2];
    if (width < 1 || height < 1 || maxval < 1 || maxval > 65535) {
        *reason = "its header is damaged";
        return false;
    }
    if (width > largestSide || height > largestSide) {
        *reason = "it " + SideLimitReason(width, height, largestSide);
        return false;
    }
    // In 64 bits: a sample count of 32-bit sides times two bytes passes 2^32.
    const int planes = bytes[1] == '5' ? 1 : 3;
    const uint64_t sampleBytes = maxval > 255 ? 2 : 1;
    const uint64_t count = uint64_t(width) * uint64_t(height) * uint64_t(planes);
    if (uint64_t(bytes.size() - at) < count * sampleBytes) {
        *reason = "it is truncated";
        return false;
    }
    HostImage read;
    read.rows = int32_t(height);
    read.cols = int32_t(width);
    read.colorPlanes = int16_t(planes);
    read.reducedFrom16Bits = sampleBytes == 2;
    // The samples fit in the file's bytes, so their count fits in a size_t.
    read.pixels.resize(size_t(count));
    const uint8_t* in = bytes.data() + at;
    for (size_t i = 0; i < size_t(count); ++i, in += sampleBytes) {
        // High byte first: 0x12 0x34 gives 0x1234, that is 4660.
        const uint32_t sample = sampleBytes == 2 ? uint32_t(in[0]) << 8 | in[1] : in[0];
        read.pixels[i] = maxval == 255 ? uint8_t(sample) : NearestByte(sample, uint32_t(maxval));
    }
    *image = std::move(read);
    return true;
}

bool WritePnm(std::FILE* file, const HostImage& image, int outColor) {
    std::fprintf(file, "P%c\n%d %d\n255\n", outColor == 1 ? '5' : '6', image.cols, image.rows);
    std::vector<uint8_t> row(size_t(image.cols) * size_t(outColor));
    for (int32_t r = 0; r < image.rows; ++r) {
        for (int32_t c = 0; c < image.cols; ++c) {
            const uint8_t* in = image.PixelAt(r, c);
            // A gray image gives plane 0 for every k, so a gray 7 becomes 7 7 7 in a PPM.
            for (int k = 0; k < outColor; ++k) row[size_t(c * outColor + k)] = in[image.colorPlanes == 1 ? 0 : k];
        }
        if (std::fwrite(row.data(), 1, row.size(), file) != row.size()) return false;
    }
    return true;
}
