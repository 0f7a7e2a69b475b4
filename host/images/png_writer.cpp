// Each band is its own raw deflate stream that starts with an empty history and
// ends in a full flush (the last one in the final block), so the bands' bytes
// joined one after another form one valid deflate stream; the zlib header goes
// before them and the Adler-32 of all the filtered rows, combined from the
// bands' own, after them. Every row takes the one of the five PNG filters whose
// output has the smallest sum of magnitudes, read as signed bytes: a cheap
// estimate of what deflates best. Deflate looks for repeats of the byte before
// only (run-length matches) unless a trial finds the band a drawing: a photo's
// filtered rows hold few longer repeats, and there this gives files as small as
// the full search at a fifth of its time.
#include "host/images/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

namespace {

constexpr int kLevel = 6;
// Bands of at least this many bytes of rows: smaller ones cost more in thread
// starts and lost history than they gain.
constexpr size_t kLeastBandBytes = size_t(1) << 20;
constexpr unsigned kMostBands = 64;
constexpr size_t kMostBandBytes = size_t(1) << 30;
// Compressed bytes per IDAT chunk.
constexpr size_t kChunkBytes = size_t(4) << 20;

void PutBig32(uint8_t* at, uint32_t value) {
    at[0] = uint8_t(value >> 24);
    at[1] = uint8_t(value >> 16);
    at[2] = uint8_t(value >> 8);
    at[3] = uint8_t(value);
}

// The five candidates of one row, each led by its filter type byte.
class RowFilter {
public:
    RowFilter(size_t rowBytes, int pixelBytes) : rowBytes_(rowBytes), pixelBytes_(size_t(pixelBytes)) {
        for (std::vector<uint8_t>& candidate : candidates_) candidate.resize(1 + rowBytes);
    }

    // The filtered row of `row` below `above` (null for the first row of the image),
    // 1 + rowBytes bytes.
    const std::vector<uint8_t>& Filter(const uint8_t* row, const uint8_t* above) {
        const size_t n = rowBytes_, bpp = pixelBytes_;
        uint8_t* none = candidates_[0].data() + 1;
        uint8_t* sub = candidates_[1].data() + 1;
        uint8_t* up = candidates_[2].data() + 1;
        uint8_t* average = candidates_[3].data() + 1;
        uint8_t* paeth = candidates_[4].data() + 1;
        std::memcpy(none, row, n);
        for (size_t i = 0; i < n; ++i) {
            const int left = i >= bpp ? row[i - bpp] : 0;
            const int top = above ? above[i] : 0;
            const int corner = above && i >= bpp ? above[i - bpp] : 0;
            sub[i] = uint8_t(row[i] - left);
            up[i] = uint8_t(row[i] - top);
            average[i] = uint8_t(row[i] - ((left + top) >> 1));
            paeth[i] = uint8_t(row[i] - Paeth(left, top, corner));
        }
        size_t best = 0;
        uint64_t bestSum = UINT64_MAX;
        for (size_t k = 0; k < 5; ++k) {
            candidates_[k][0] = uint8_t(k);
            const uint64_t sum = MagnitudeSum(candidates_[k].data() + 1, n);
            if (sum < bestSum) bestSum = sum, best = k;
        }
        return candidates_[best];
    }

private:
    static int Paeth(int left, int top, int corner) {
        const int p = left + top - corner;
        const int pa = std::abs(p - left), pb = std::abs(p - top), pc = std::abs(p - corner);
        if (pa <= pb && pa <= pc) return left;
        return pb <= pc ? top : corner;
    }

    static uint64_t MagnitudeSum(const uint8_t* bytes, size_t n) {
        uint64_t sum = 0;
        for (size_t i = 0; i < n; ++i) sum += uint32_t(std::abs(int(int8_t(bytes[i]))));
        return sum;
    }

    size_t rowBytes_, pixelBytes_;
    std::vector<uint8_t> candidates_[5];
};

// One band of rows and what became of it.
struct Band {
    int32_t top = 0, bottom = 0;
    bool last = false;
    std::vector<uint8_t> deflated;
    uint32_t adler = 0;  // of the band's filtered rows
    size_t filteredBytes = 0;
    const char* failure = nullptr;
};

// The written planes of row `r`: the image's own bytes when it has no other
// planes, else gathered into `gathered`.
const uint8_t* RowOf(const HostImage& image, int32_t r, int planes, std::vector<uint8_t>* gathered) {
    const uint8_t* first = image.PixelAt(r, 0);
    const int all = image.Planes();
    if (all == planes) return first;
    uint8_t* out = gathered->data();
    for (int32_t c = 0; c < image.cols; ++c, first += all, out += planes) std::memcpy(out, first, size_t(planes));
    return gathered->data();
}

// Filters rows top to bottom - 1, handing each filtered row (its filter type byte
// first) to `take`, which answers false to stop. Throws std::bad_alloc.
template <class Take>
void ForEachFilteredRow(const HostImage& image, int planes, int32_t top, int32_t bottom, Take take) {
    const size_t rowBytes = size_t(image.cols) * size_t(planes);
    RowFilter filter(rowBytes, planes);
    std::vector<uint8_t> gatheredRow(rowBytes), gatheredAbove(rowBytes);
    for (int32_t r = top; r < bottom; ++r) {
        const uint8_t* above = r > 0 ? RowOf(image, r - 1, planes, &gatheredAbove) : nullptr;
        if (!take(filter.Filter(RowOf(image, r, planes, &gatheredRow), above), r + 1 == bottom)) return;
    }
}

// The size of `bytes` deflated with `strategy` at `level`; SIZE_MAX when zlib
// cannot start.
size_t DeflatedSize(const std::vector<uint8_t>& bytes, int level, int strategy) {
    z_stream stream{};
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) return SIZE_MAX;
    std::vector<uint8_t> out(deflateBound(&stream, uLong(bytes.size())));
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = uInt(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = uInt(out.size());
    const bool done = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    const size_t size = done ? size_t(stream.total_out) : SIZE_MAX;
    deflateEnd(&stream);
    return size;
}

// Run-length matches, unless a quick trial on the band's first rows finds them
// clearly larger than a search of the whole window: drawings, text and patterns
// repeat beyond the byte before, photos seldom do.
int BandStrategy(const HostImage& image, int planes, const Band& band) {
    constexpr int32_t kTrialRows = 8;
    std::vector<uint8_t> sample;
    ForEachFilteredRow(image, planes, band.top, std::min(band.bottom, band.top + kTrialRows),
                       [&](const std::vector<uint8_t>& row, bool) {
                           sample.insert(sample.end(), row.begin(), row.end());
                           return true;
                       });
    const size_t runs = DeflatedSize(sample, kLevel, Z_RLE);
    const size_t searched = DeflatedSize(sample, 1, Z_DEFAULT_STRATEGY);
    return searched < runs - runs / 8 ? Z_DEFAULT_STRATEGY : Z_RLE;
}

void DeflateBand(const HostImage& image, int planes, Band* band) {
    z_stream stream{};
    try {
        if (deflateInit2(&stream, kLevel, Z_DEFLATED, -15, 8, BandStrategy(image, planes, *band)) != Z_OK) {
            band->failure = "out of memory";
            return;
        }
    } catch (const std::bad_alloc&) {
        band->failure = "out of memory";
        return;
    }
    try {
        uint8_t out[65536];
        band->adler = uint32_t(adler32(0, nullptr, 0));
        ForEachFilteredRow(image, planes, band->top, band->bottom, [&](const std::vector<uint8_t>& filtered, bool end) {
            band->adler = uint32_t(adler32(band->adler, filtered.data(), uInt(filtered.size())));
            band->filteredBytes += filtered.size();
            const int flush = !end ? Z_NO_FLUSH : band->last ? Z_FINISH : Z_FULL_FLUSH;
            stream.next_in = const_cast<Bytef*>(filtered.data());
            stream.avail_in = uInt(filtered.size());
            do {
                stream.next_out = out;
                stream.avail_out = sizeof out;
                if (deflate(&stream, flush) == Z_STREAM_ERROR) {
                    band->failure = "encoding failed";
                    return false;
                }
                band->deflated.insert(band->deflated.end(), out, out + (sizeof out - stream.avail_out));
            } while (stream.avail_out == 0);
            return true;
        });
    } catch (const std::bad_alloc&) {
        band->failure = "out of memory";
    }
    deflateEnd(&stream);
}

// Cuts the rows into bands of whole rows, about equal.
std::vector<Band> CutBands(const HostImage& image, size_t rowBytes) {
    const size_t total = rowBytes * size_t(image.rows);
    const unsigned cores = std::max(std::thread::hardware_concurrency(), 1u);
    const size_t bySize = std::max<size_t>(total / kLeastBandBytes, 1);
    // The Adler-32 combination takes a band's length as a 32-bit offset.
    const size_t least = total / kMostBandBytes + 1;
    const size_t count = std::min<size_t>(std::max<size_t>({std::min<size_t>({cores, bySize, kMostBands}), least}),
                                          size_t(image.rows));
    std::vector<Band> bands(count);
    for (size_t i = 0; i < count; ++i) {
        bands[i].top = int32_t(size_t(image.rows) * i / count);
        bands[i].bottom = int32_t(size_t(image.rows) * (i + 1) / count);
    }
    bands.back().last = true;
    return bands;
}

// Deflates every band, all but the first on threads of their own; a band whose
// thread cannot be started is done on the calling thread.
void DeflateBands(const HostImage& image, int planes, std::vector<Band>* bands) {
    std::vector<std::thread> threads;
    std::vector<Band*> here = {&bands->front()};
    for (size_t i = 1; i < bands->size(); ++i) {
        Band* band = &(*bands)[i];
        try {
            threads.emplace_back([&image, planes, band] { DeflateBand(image, planes, band); });
        } catch (...) {
            here.push_back(band);
        }
    }
    for (Band* band : here) DeflateBand(image, planes, band);
    for (std::thread& thread : threads) thread.join();
}

class ChunkWriter {
public:
    explicit ChunkWriter(std::FILE* file) : file_(file) {}

    void Write(const void* data, size_t size) {
        if (!failed_ && size > 0 && std::fwrite(data, 1, size, file_) != size) failed_ = true;
    }

    void Chunk(const char type[4], const uint8_t* data, size_t size) {
        uint8_t head[8];
        PutBig32(head, uint32_t(size));
        std::memcpy(head + 4, type, 4);
        uLong crc = crc32(0, head + 4, 4);
        if (size > 0) crc = crc32(crc, data, uInt(size));  // (a null buffer restarts the CRC)
        uint8_t tail[4];
        PutBig32(tail, uint32_t(crc));
        Write(head, 8);
        Write(data, size);
        Write(tail, 4);
    }

    bool Failed() const { return failed_; }

private:
    std::FILE* file_;
    bool failed_ = false;
};

}  // namespace

bool WritePng(std::FILE* file, const HostImage& image, std::string* error) {
    if (image.Empty()) {
        *error = "the image has no pixels";
        return false;
    }
    const int planes = image.colorPlanes + image.transparencyPlanes;
    static const uint8_t kColourTypes[5] = {0, 0, 4, 2, 6};  // by planes: gray, gray-alpha, RGB, RGBA
    const size_t rowBytes = size_t(image.cols) * size_t(planes);
    std::vector<Band> bands;
    try {
        bands = CutBands(image, rowBytes);
        DeflateBands(image, planes, &bands);
    } catch (const std::bad_alloc&) {
        *error = "out of memory";
        return false;
    }
    for (const Band& band : bands)
        if (band.failure) {
            *error = band.failure;
            return false;
        }

    ChunkWriter out(file);
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.Write(kSignature, 8);
    uint8_t header[13];
    PutBig32(header, uint32_t(image.cols));
    PutBig32(header + 4, uint32_t(image.rows));
    header[8] = 8;  // bits a sample
    header[9] = kColourTypes[planes];
    header[10] = header[11] = header[12] = 0;  // deflate, adaptive filtering, no interlace
    out.Chunk("IHDR", header, sizeof header);

    // The zlib header: deflate with a 32 KiB window, the default level's flag, a
    // check value that makes the pair a multiple of 31.
    const uint8_t zlibHeader[2] = {0x78, 0x9C};
    out.Chunk("IDAT", zlibHeader, 2);
    uLong adler = adler32(0, nullptr, 0);
    for (const Band& band : bands) {
        for (size_t at = 0; at < band.deflated.size(); at += kChunkBytes)
            out.Chunk("IDAT", band.deflated.data() + at, std::min(kChunkBytes, band.deflated.size() - at));
        adler = adler32_combine(adler, band.adler, z_off_t(band.filteredBytes));
    }
    uint8_t check[4];
    PutBig32(check, uint32_t(adler));
    out.Chunk("IDAT", check, 4);
    out.Chunk("IEND", nullptr, 0);
    if (out.Failed()) {
        *error = "write error (disk full?)";
        return false;
    }
    return true;
}
