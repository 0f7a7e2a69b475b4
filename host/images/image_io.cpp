#include "host/images/image_io.h"

#include "host/files/file_system.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "host/images/jpeg_guard.h"
#include "host/images/jpeg_scans.h"
#include "host/images/png_writer.h"
#include "host/images/pnm_file.h"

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
// The decoder's allocations pass through the scan check's gate (ScanCheck).
#define STBI_MALLOC(size) DecoderAllocate(size)
#define STBI_REALLOC(block, size) DecoderReallocate(block, size)
#define STBI_FREE(block) std::free(block)
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_IMPLEMENTATION
namespace {

// The walk over a JPEG's scans (JpegScansFault), on a thread beside the decoder,
// whose time it takes a third of. The decoder pads missing data and would fill a
// frame that declares far more than its data holds: once the walk has found a
// fault the decoder's next allocation fails, and an allocation far beyond what
// the file's data could fill waits for the walk first, so that such a frame is
// refused before it is filled.
class ScanCheck {
public:
    explicit ScanCheck(const std::vector<uint8_t>& bytes) : bytes_(bytes) {
        try {
            thread_ = std::thread([this] { Walk(); });
        } catch (const std::exception&) {
            Walk();  // no thread: the walk first
        }
    }
    ~ScanCheck() {
        if (thread_.joinable()) thread_.join();
    }
    ScanCheck(const ScanCheck&) = delete;
    ScanCheck& operator=(const ScanCheck&) = delete;

    // The walk's fault, once it has ended; null when the data fills the frame.
    const char* Fault() {
        std::unique_lock<std::mutex> hold(lock_);
        ended_.wait(hold, [&] { return done_; });
        return fault_;
    }
    // Once the walk has ended: whether it judged the file and found the frame filled.
    bool Filled() {
        std::unique_lock<std::mutex> hold(lock_);
        ended_.wait(hold, [&] { return done_; });
        return filled_;
    }
    // Whether an allocation of `size` bytes may be made now.
    bool Allows(size_t size) {
        if (faulty_.load(std::memory_order_acquire)) return false;
        const bool farBeyond = size >= kLargeBlock && size / kMostExpansion > bytes_.size();
        return !farBeyond || !Fault();
    }

private:
    static constexpr size_t kLargeBlock = size_t(16) << 20;
    static constexpr size_t kMostExpansion = 64;  // a photo's samples take some 3 to 30 times its file

    void Walk() {
        bool filled = false;
        const char* fault = JpegScansFault(bytes_, &filled);
        {
            const std::lock_guard<std::mutex> hold(lock_);
            fault_ = fault;
            filled_ = filled;
            done_ = true;
        }
        faulty_.store(fault != nullptr, std::memory_order_release);
        ended_.notify_all();
    }

    const std::vector<uint8_t>& bytes_;
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable ended_;
    bool done_ = false, filled_ = false;
    const char* fault_ = nullptr;
    std::atomic<bool> faulty_{false};
};

// The check of the JPEG this thread is decoding, if any.
thread_local ScanCheck* scanCheck = nullptr;

void* DecoderAllocate(size_t size) {
    return scanCheck && !scanCheck->Allows(size) ? nullptr : std::malloc(size);
}

void* DecoderReallocate(void* block, size_t size) {
    return scanCheck && !scanCheck->Allows(size) ? nullptr : std::realloc(block, size);
}

}  // namespace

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

// The file's size when it can be had (a device or a pipe has none): the bytes are
// then read into one buffer of that size, so that a large file needs no more.
int64_t FileSize(std::FILE* file) {
#if defined(_WIN32)
    if (_fseeki64(file, 0, SEEK_END) != 0) return -1;
    const int64_t size = _ftelli64(file);
    return _fseeki64(file, 0, SEEK_SET) == 0 ? size : -1;
#else
    if (fseeko(file, 0, SEEK_END) != 0) return -1;
    const int64_t size = ftello(file);
    return fseeko(file, 0, SEEK_SET) == 0 ? size : -1;
#endif
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
    std::FILE* file = OpenForReading(path, error);
    if (!file) return false;
    bool ok = true;
    try {
        const int64_t size = FileSize(file);
        if (size > int64_t(INT32_MAX)) {
            *error = "it is larger than 2 GiB, more than an image file the host reads";
            std::fclose(file);
            return false;
        }
        // Room for the end of the file's reading and for a JPEG's missing end marker.
        if (size > 0) bytes->reserve(size_t(size) + 2);
        uint8_t chunk[65536];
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
            if (bytes->size() > size_t(INT32_MAX)) {
                *error = "it is larger than 2 GiB, more than an image file the host reads";
                ok = false;
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        *error = "not enough memory for its " + std::to_string(bytes->size() >> 20) + " MiB";
        ok = false;
    }
    std::fclose(file);
    return ok;
}

uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

uint32_t LittleEndian32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

enum class FileKind { Other, PNG, JPEG, BMP };

FileKind KindOf(const std::vector<uint8_t>& bytes) {
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), kPng, 8) == 0) return FileKind::PNG;
    if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) return FileKind::JPEG;
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return FileKind::BMP;
    return FileKind::Other;
}

const char* KindName(FileKind kind) {
    switch (kind) {
    case FileKind::PNG: return "PNG";
    case FileKind::JPEG: return "JPEG";
    case FileKind::BMP: return "BMP";
    case FileKind::Other: break;
    }
    return "image";
}

// The width and height a file's header declares, read here so that a size the
// decoder refuses is reported as a size: false when the header does not say.
// A BMP's height is negative for rows stored top to bottom.
bool DeclaredSize(const std::vector<uint8_t>& bytes, FileKind kind, int64_t* width, int64_t* height) {
    const size_t n = bytes.size();
    switch (kind) {
    case FileKind::PNG:
        if (n < 24 || std::memcmp(&bytes[12], "IHDR", 4) != 0) return false;
        *width = BigEndian32(&bytes[16]);
        *height = BigEndian32(&bytes[20]);
        return true;
    case FileKind::BMP: {
        if (n < 26) return false;
        const uint32_t header = LittleEndian32(&bytes[14]);
        if (header == 12) {  // the old header: 16-bit sides
            *width = int64_t(bytes[18] | bytes[19] << 8);
            *height = int64_t(bytes[20] | bytes[21] << 8);
            return true;
        }
        *width = int32_t(LittleEndian32(&bytes[18]));
        *height = int32_t(LittleEndian32(&bytes[22]));
        if (*height < 0) *height = -*height;
        return true;
    }
    case FileKind::JPEG: {
        // The segments up to the frame header.
        size_t at = 2;
        while (at + 9 < n && bytes[at] == 0xFF) {
            const uint8_t marker = bytes[at + 1];
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
                *height = int64_t(bytes[at + 5]) << 8 | bytes[at + 6];
                *width = int64_t(bytes[at + 7]) << 8 | bytes[at + 8];
                return true;
            }
            if (marker == 0xFF) {
                ++at;
                continue;
            }
            at += 2 + (size_t(bytes[at + 2]) << 8 | bytes[at + 3]);
        }
        return false;
    }
    case FileKind::Other: break;
    }
    return false;
}

// What the decoder's short reasons mean, after "FILE ": damage, named by the part
// of the file it is in, or a kind of file the decoder does not read. A reason it
// gives that is not here keeps the general words.
struct DecoderWords {
    const char* reason;
    const char* words;  // "%s": the file's kind
};
const DecoderWords kDecoderWords[] = {
    {"outofmem", "cannot be decoded: not enough memory"},
    {"too large", "cannot be decoded: it is too large"},
    {"BMP RLE", "is a run-length encoded (RLE) BMP, which is not read: save it as an uncompressed BMP or a PNG"},
    {"BMP JPEG/PNG", "is a BMP that holds a JPEG or PNG, which is not read: save it as an uncompressed BMP"},
    {"only 8-bit", "is a JPEG of 12-bit samples, which is not read: save it with 8-bit samples"},
    {"no header height", "is a JPEG that gives its height after its data, which is not read"},
    {"no IDAT", "is a damaged PNG: it holds no pixel data"},
    // The header.
    {"first not IHDR", "is a damaged PNG: its header is invalid"},
    {"bad IHDR len", "is a damaged PNG: its header is invalid"},
    {"multiple IHDR", "is a damaged PNG: its header is invalid"},
    {"bad ctype", "is a damaged PNG: its header is invalid"},
    {"bad comp method", "is a damaged PNG: its header is invalid"},
    {"bad filter method", "is a damaged PNG: its header is invalid"},
    {"bad interlace method", "is a damaged PNG: its header is invalid"},
    {"0-pixel image", "is a damaged PNG: its header is invalid"},
    {"1/2/4/8/16-bit only", "is a damaged PNG: its header is invalid"},
    {"bad png sig", "is a damaged PNG: its header is invalid"},
    {"bad BMP", "is a damaged BMP: its header is invalid"},
    {"unknown BMP", "is a damaged BMP: its header is invalid"},
    {"bad offset", "is a damaged BMP: its header is invalid"},
    {"bad bpp", "is a damaged BMP: its header is invalid"},
    {"bad masks", "is a damaged BMP: its header is invalid"},
    // The palette.
    {"invalid PLTE", "is a damaged PNG: its palette is invalid"},
    {"no PLTE", "is a damaged PNG: its palette is missing"},
    {"bad tRNS len", "is a damaged PNG: its palette's transparency is invalid"},
    {"tRNS with alpha", "is a damaged PNG: its palette's transparency is invalid"},
    {"tRNS before PLTE", "is a damaged PNG: its palette's transparency is invalid"},
    {"tRNS after IDAT", "is a damaged PNG: its palette's transparency is invalid"},
    {"invalid", "is a damaged BMP: its palette is invalid"},
    // The compressed pixels.
    {"zlib corrupt", "is a damaged %s: its compressed pixel data is corrupt"},
    {"bad zlib header", "is a damaged %s: its compressed pixel data is corrupt"},
    {"bad huffman code", "is a damaged %s: its compressed pixel data is corrupt"},
    {"bad codelengths", "is a damaged %s: its compressed pixel data is corrupt"},
    {"bad dist", "is a damaged %s: its compressed pixel data is corrupt"},
    {"bad compression", "is a damaged %s: its compressed pixel data is corrupt"},
    {"no preset dict", "is a damaged %s: its compressed pixel data is corrupt"},
    {"outofdata", "is a damaged %s: its compressed pixel data ends too early"},
    {"read past buffer", "is a damaged %s: its compressed pixel data ends too early"},
    {"not enough pixels", "is a damaged %s: its compressed pixel data ends too early"},
    {"output buffer limit", "is a damaged %s: its compressed pixel data holds too much"},
    {"invalid filter", "is a damaged %s: its compressed pixel data is corrupt"},
    {"can't merge dc and ac", "is a damaged %s: its compressed pixel data is corrupt"},
    {"bad DC huff", "is a damaged %s: its compressed pixel data is corrupt"},
    {"bad AC huff", "is a damaged %s: its compressed pixel data is corrupt"},
};

// The words of a reason the table lacks: a PNG's unknown critical chunk, or any
// other damage.
std::string OtherWords(const std::string& reason, const char* kind) {
    static const char kUnknownChunk[] = " PNG chunk not known";
    const size_t at = reason.find(kUnknownChunk);
    if (at == 4 && reason.size() == 4 + sizeof kUnknownChunk - 1) {
        std::string chunk = reason.substr(0, 4);
        for (char& c : chunk)
            if (c < ' ' || c > '~') c = '?';
        return "is a damaged PNG, or one of a later kind: it holds a chunk '" + chunk +
               "' that must be understood to read it";
    }
    return "is a damaged " + std::string(kind) + ": its structure is invalid";
}

// The decoder's last reason, after "FILE ", as a user reads it; `kind` names the
// file's kind ("PNG").
std::string ReasonText(const char* why, const char* kind) {
    if (!why || !*why) return "is damaged, or a " + std::string(kind) + " of a kind that is not read";
    const std::string reason = why;
    for (const DecoderWords& entry : kDecoderWords) {
        if (reason != entry.reason) continue;
        std::string words = entry.words;
        const size_t slot = words.find("%s");
        if (slot != std::string::npos) words.replace(slot, 2, kind);
        return words;
    }
    return OtherWords(reason, kind);
}

// The reason for a failed decoding of a W x H image of `kind`, after "FILE ".
std::string DecoderReason(int width, int height, const char* kind) {
    const std::string reason = ReasonText(stbi_failure_reason(), kind);
    if (reason == "cannot be decoded: not enough memory")
        return "cannot be decoded: not enough memory for its " + std::to_string(width) + " x " +
               std::to_string(height) + " pixels";
    return reason;
}

// Why the decoder of the file's own kind refuses it, after "FILE ": the decoder's
// look at a file tries every kind in turn and keeps only the last one's reason.
std::string KindReason(const std::vector<uint8_t>& bytes, FileKind kind) {
    stbi__context context;
    stbi__start_mem(&context, bytes.data(), int(bytes.size()));
    int width = 0, height = 0, channels = 0;
    switch (kind) {
    case FileKind::PNG: stbi__png_info(&context, &width, &height, &channels); break;
    case FileKind::JPEG: stbi__jpeg_info(&context, &width, &height, &channels); break;
    case FileKind::BMP: stbi__bmp_info(&context, &width, &height, &channels); break;
    case FileKind::Other: break;
    }
    return ReasonText(stbi_failure_reason(), KindName(kind));
}

// What a JPEG's segments up to its frame header say when the decoder cannot read
// that header: that the file is cut short in them, or that the frame is of a
// coding the decoder lacks (which it would call damaged). Null when neither.
const char* JpegHeaderFault(const std::vector<uint8_t>& bytes) {
    const size_t n = bytes.size();
    for (size_t at = 2;;) {
        if (at + 3 >= n) return "is truncated: it ends before its header";
        if (bytes[at] != 0xFF) return nullptr;
        const uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        const size_t end = at + 2 + (size_t(bytes[at + 2]) << 8 | bytes[at + 3]);
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            if (marker > 0xC2) return "is a JPEG of a coding that is not read (arithmetic, lossless or hierarchical)";
            return end > n ? "is truncated: it ends before its header" : nullptr;
        }
        // The segments that may come before the frame: tables, restarts, application data, comments.
        if (!(marker == 0xC4 || marker == 0xDB || marker == 0xDD || marker == 0xFE || (marker >= 0xE0 && marker <= 0xEF)))
            return nullptr;
        if (end > n) return "is truncated: it ends before its header";
        at = end;
    }
}

// A PNG's chunks, from its signature on: whether they run to the end chunk (IEND)
// whole. Null, or what is wrong, after "FILE ".
const char* PngChunksFault(const std::vector<uint8_t>& bytes) {
    const size_t n = bytes.size();
    if (n < 16 || std::memcmp(&bytes[12], "IHDR", 4) != 0)
        return n < 16 ? "is truncated: it ends before its header" : "is a damaged PNG: its header is invalid";
    for (size_t at = 8;;) {
        if (n - at < 12) return "is truncated: it ends before the image is complete";
        const uint32_t length = BigEndian32(&bytes[at]);
        for (size_t i = 4; i < 8; ++i)
            if (!std::isalpha(bytes[at + i])) return "is a damaged PNG: its structure is invalid";
        if (length > uint32_t(INT32_MAX)) return "is a damaged PNG: its structure is invalid";
        if (n - at - 12 < length) return "is truncated: it ends before the image is complete";
        if (std::memcmp(&bytes[at + 4], "IEND", 4) == 0) return nullptr;
        at += 12 + size_t(length);
    }
}

// An uncompressed BMP holds its whole pixel array after the data offset.
bool BmpLooksTruncated(const std::vector<uint8_t>& bytes) {
    const size_t n = bytes.size();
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

// The decoder pads missing data in a BMP instead of failing; this check catches
// files cut short before the decoder would invent their last rows. Null, or what
// is wrong, after "FILE " ("is truncated").
const char* Truncation(const std::vector<uint8_t>& bytes) {
    const size_t n = bytes.size();
    if (n >= 2 && bytes[0] == 'B' && bytes[1] == 'M') return BmpLooksTruncated(bytes) ? "is truncated: it ends before the image is complete" : nullptr;
    return nullptr;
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

bool ReadImage(const std::string& path, HostImage* image, std::string* error, int32_t largestSide) {
    std::vector<uint8_t> bytes;
    std::string reason;
    if (!ReadWholeFile(path, &bytes, &reason)) {
        *error = "cannot read " + path + ": " + reason;
        return false;
    }
    return DecodeImage(std::move(bytes), path, image, error, largestSide);
}

bool DecodeImage(std::vector<uint8_t> bytes, const std::string& path, HostImage* image, std::string* error,
                 int32_t largestSide) {
    std::string reason;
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
            if (ReadPnm(bytes, image, &reason, largestSide)) return true;
            *error = path + ": " + reason;
        } catch (const std::bad_alloc&) {
            *error = "not enough memory to read " + path;
        }
        return false;
    }
    if (const char* fault = JpegTableFault(bytes)) {
        *error = path + " is a damaged JPEG: " + fault;
        return false;
    }
    // The size the header declares first: the decoder refuses large ones without
    // saying why, and a side the run cannot take is refused before anything is
    // decoded.
    const FileKind kind = KindOf(bytes);
    int64_t declaredWidth = 0, declaredHeight = 0;
    const bool declared = DeclaredSize(bytes, kind, &declaredWidth, &declaredHeight);
    // A BMP may declare a negative width, or the one height with no positive
    // counterpart; a PNG a side beyond what its format allows: such a header is
    // damaged, not large.
    if (declared && (declaredWidth < 0 || declaredWidth > INT32_MAX || declaredHeight > INT32_MAX)) {
        *error = path + " is a damaged " + KindName(kind) + ": its header is invalid";
        return false;
    }
    if (declared && (declaredWidth > largestSide || declaredHeight > largestSide)) {
        *error = path + " " + SideLimitReason(declaredWidth, declaredHeight, largestSide);
        return false;
    }
    // Files cut short say so before the decoder, which would call them damaged.
    if (const char* fault = kind == FileKind::PNG ? PngChunksFault(bytes) : Truncation(bytes)) {
        *error = path + " " + fault;
        return false;
    }
    int width = 0, height = 0, channels = 0;
    int size = int(bytes.size());
    if (!stbi_info_from_memory(bytes.data(), size, &width, &height, &channels)) {
        if (kind == FileKind::Other)
            *error = path + " is not a PNG, JPEG, BMP or binary PGM/PPM image";
        else if (const char* fault = kind == FileKind::JPEG ? JpegHeaderFault(bytes) : nullptr)
            *error = path + " " + fault;
        else
            *error = path + " " + KindReason(bytes, kind);
        return false;
    }
    // A BMP stored top to bottom declares a negative height.
    if (kind == FileKind::BMP && height < 0 && height != INT32_MIN) height = -height;
    // The decoder lets a BMP declare no pixel at all.
    if (width < 1 || height < 1) {
        *error = path + " is a damaged " + KindName(kind) + ": it declares " + std::to_string(width) + " x " +
                 std::to_string(height) + " pixels";
        return false;
    }
    // 16-bit samples are decoded as they are and brought to 8 bits by the readers'
    // one rule (NearestByte).
    const bool sixteenBits = kind == FileKind::PNG && stbi_is_16_bit_from_memory(bytes.data(), size);
    std::optional<ScanCheck> check;
    if (kind == FileKind::JPEG) {
        check.emplace(bytes);
        // A JPEG whose markers stop short of the end-of-image marker is whole only
        // when the walk finds its last scan's data complete (a writer that left the
        // marker out): the decoder, which wants the marker, is then given it.
        if (!JpegReachesItsEnd(bytes)) {
            if (!check->Filled() || bytes.size() > size_t(INT32_MAX) - 2) {
                const char* fault = check->Fault();
                *error = path + " is " +
                         (fault ? fault
                          : JpegMarkersEnd(bytes) == JpegEnd::Broken ? "a damaged JPEG: its structure is invalid"
                                                                     : "truncated: it ends before the image is complete");
                return false;
            }
            bytes.insert(bytes.end(), {0xFF, 0xD9});
            size = int(bytes.size());
        }
    }
    scanCheck = check ? &*check : nullptr;
    std::unique_ptr<void, void (*)(void*)> decoded(
        sixteenBits ? static_cast<void*>(stbi_load_16_from_memory(bytes.data(), size, &width, &height, &channels, 0))
                    : static_cast<void*>(stbi_load_from_memory(bytes.data(), size, &width, &height, &channels, 0)),
        stbi_image_free);
    scanCheck = nullptr;
    // What the data lacks, whatever the decoder made of it.
    if (check && check->Fault()) {
        *error = path + " is " + check->Fault();
        return false;
    }
    check.reset();
    if (!decoded) {
        *error = path + " " + DecoderReason(width, height, KindName(kind));
        return false;
    }
    bytes = std::vector<uint8_t>();  // the file's bytes are no longer needed

    HostImage read;
    read.rows = height;
    read.cols = width;
    read.colorPlanes = int16_t(channels <= 2 ? 1 : 3);
    read.transparencyPlanes = int16_t(channels == 2 || channels == 4 ? 1 : 0);
    read.reducedFrom16Bits = sixteenBits;
    try {
        // The decoder has checked that the samples' bytes fit in an int.
        const size_t count = size_t(width) * size_t(height) * size_t(channels);
        if (sixteenBits) {
            const auto* first = static_cast<const stbi_us*>(decoded.get());
            read.pixels.resize(count);
            for (size_t i = 0; i < count; ++i) read.pixels[i] = NearestByte(first[i], 65535);
        } else {
            const auto* first = static_cast<const stbi_uc*>(decoded.get());
            read.pixels.assign(first, first + count);
        }
    } catch (const std::bad_alloc&) {
        *error = "not enough memory to read " + path;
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
    bool (*stopped)();  // null: never
    bool wasStopped = false;
};

void WriteToFile(void* context, void* data, int size) {
    auto* sink = static_cast<FileSink*>(context);
    if (sink->failed) return;
    if (sink->stopped && sink->stopped()) {
        sink->failed = sink->wasStopped = true;
        return;
    }
    if (std::fwrite(data, 1, size_t(size), sink->file) != size_t(size)) sink->failed = true;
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

}  // namespace

bool WriteImage(const std::string& path, const HostImage& image, ImageFormat format,
                std::string* error) {
    if (!CanWriteImage(image, format, error)) return false;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        *error = std::strerror(errno);
        return false;
    }
    const bool written = WriteImage(file, image, format, error);
    const bool closed = std::fclose(file) == 0;
    if (written && !closed) *error = "write error (disk full?)";
    return written && closed;
}

bool WriteImage(std::FILE* file, const HostImage& image, ImageFormat format, std::string* error,
                bool (*stopped)()) {
    if (!CanWriteImage(image, format, error)) return false;
    FileSink sink{file, false, stopped};
    bool encoded = true;
    try {
        const bool gray = image.colorPlanes == 1;
        switch (format) {
        case ImageFormat::PNG:
            if (!WritePng(file, image, error)) return false;  // the stream stays the caller's
            break;
        case ImageFormat::BMP: {
            // BMP keeps alpha only beside RGB: gray with alpha becomes RGBA.
            const int color = gray && image.transparencyPlanes ? 3 : image.colorPlanes;
            const std::vector<uint8_t> data = FilePixels(image, color);
            encoded = stbi_write_bmp_to_func(WriteToFile, &sink, image.cols, image.rows,
                                             color + image.transparencyPlanes, data.data()) != 0;
            break;
        }
        case ImageFormat::PGM: encoded = WritePnm(file, image, 1); break;
        case ImageFormat::PPM: encoded = WritePnm(file, image, 3); break;
        case ImageFormat::PNM: encoded = WritePnm(file, image, gray ? 1 : 3); break;
        case ImageFormat::Unknown: encoded = false; break;
        }
    } catch (const std::bad_alloc&) {
        *error = "out of memory";
        return false;
    }
    if (sink.wasStopped) {
        *error = "stopped before it was complete";
        return false;
    }
    // The PGM and PPM writers fail only when a write does.
    const bool pnm = format == ImageFormat::PGM || format == ImageFormat::PPM || format == ImageFormat::PNM;
    if (!encoded || sink.failed || std::fflush(file) != 0) {
        *error = encoded || pnm ? "write error (disk full?)" : "encoding failed";
        return false;
    }
    return true;
}
