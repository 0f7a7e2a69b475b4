#include "host/images/jpeg_guard.h"

#include <algorithm>
#include <cstddef>

// Segments are walked by their lengths; inside entropy-coded data a 0xFF is
// followed only by 0x00, a restart marker or more 0xFF, so the next other marker
// ends the scan.
bool JpegReachesItsEnd(const std::vector<uint8_t>& bytes) { return JpegMarkersEnd(bytes) == JpegEnd::Reached; }

JpegEnd JpegMarkersEnd(const std::vector<uint8_t>& bytes) {
    const size_t n = bytes.size();
    size_t at = 2;  // after the start-of-image marker
    while (at + 1 < n) {
        if (bytes[at] != 0xFF) return JpegEnd::Broken;
        const uint8_t marker = bytes[at + 1];
        if (marker == 0xD9) return JpegEnd::Reached;
        if (marker == 0xFF) {
            ++at;  // fill byte
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;  // markers without a length
            continue;
        }
        if (at + 3 >= n) return JpegEnd::RunsOut;
        at += 2 + (size_t(bytes[at + 2]) << 8 | bytes[at + 3]);
        if (marker != 0xDA) continue;
        // After a scan's header, its entropy-coded data up to the next marker.
        while (at + 1 < n && !(bytes[at] == 0xFF && bytes[at + 1] != 0x00 &&
                               !(bytes[at + 1] >= 0xD0 && bytes[at + 1] <= 0xD7) && bytes[at + 1] != 0xFF))
            ++at;
    }
    return JpegEnd::RunsOut;
}

namespace {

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
            if (codes > 256) return Faulty("a compression table is invalid");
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
                return Faulty("a compression table it needs is missing");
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

}  // namespace

const char* JpegTableFault(const std::vector<uint8_t>& bytes) { return JpegTableCheck::Fault(bytes); }
