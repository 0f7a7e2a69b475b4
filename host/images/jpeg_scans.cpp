#include "host/images/jpeg_scans.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr int kFastBits = 9;

// A Huffman table as the decoder reads it: codes of up to kFastBits bits by
// their first bits, longer ones by the largest code of each length.
struct HuffmanTable {
    bool defined = false;
    uint8_t fastLength[1 << kFastBits] = {};  // 0: a longer code
    uint8_t fastSymbol[1 << kFastBits] = {};
    uint32_t limit[18] = {};  // codes of length l are below limit[l], left-aligned to 16 bits
    int32_t delta[17] = {};   // a code of length l, minus delta, is its symbol's index
    uint8_t symbols[256] = {};

    // From the 16 counts of codes of each length and their symbols; false when
    // the counts describe no prefix code.
    bool Build(const uint8_t counts[16], const uint8_t* values, int total) {
        *this = HuffmanTable();
        std::memcpy(symbols, values, size_t(total));
        uint32_t code = 0;
        int index = 0;
        for (int length = 1; length <= 16; ++length) {
            delta[length] = int32_t(code) - index;
            for (int i = 0; i < counts[length - 1]; ++i, ++code, ++index) {
                // More codes than the length holds: refused before any is placed.
                if (code >= (1u << length)) return false;
                if (length <= kFastBits) {
                    const uint32_t first = code << (kFastBits - length);
                    for (uint32_t fill = 0; fill < (1u << (kFastBits - length)); ++fill) {
                        fastLength[first + fill] = uint8_t(length);
                        fastSymbol[first + fill] = values[index];
                    }
                }
            }
            limit[length] = code << (16 - length);
            code <<= 1;
        }
        limit[17] = 0xFFFFFFFF;
        defined = true;
        return true;
    }
};

enum class Walk { Going, RanOut, Unjudged };

// The entropy-coded bits of a scan, as the decoder takes them: a 0xFF byte is
// followed by a 0x00 stuffed after it (fill bytes of 0xFF before it), and any
// other marker ends the data. Past the end the decoder reads zeros; a code that
// takes one of them is made of data that is not there.
class ScanBits {
public:
    ScanBits(const std::vector<uint8_t>& bytes, size_t at) : bytes_(bytes), at_(at) {}

    // The next 16 bits, zeros past the end.
    uint32_t Peek16() {
        if (real_ < 16) Fill();
        return uint32_t(buffer_ >> 48);
    }
    // Takes `count` bits (up to 32); false when the data holds fewer.
    bool Take(int count) {
        if (real_ < count) {
            Fill();
            if (real_ < count) return false;
        }
        buffer_ <<= count;
        real_ -= count;
        return true;
    }
    // Takes `count` bits, as many as there are.
    bool TakeMany(int count) {
        for (; count > 32; count -= 32)
            if (!Take(32)) return false;
        return Take(count);
    }
    bool Ended() const { return ended_; }
    uint8_t Marker() const { return marker_; }
    // Where the bytes after the data's end marker begin.
    size_t AfterMarker() const { return afterMarker_; }

    // Reads up to a few bytes on, to the marker that ends the data (where a restart
    // marker must stand); false when none comes.
    bool ReachMarker() {
        for (int i = 0; i < 8 && !ended_; ++i) {
            real_ = 0;
            buffer_ = 0;
            Fill();
        }
        return ended_;
    }
    // After a restart marker: the next interval's data.
    void Restart() {
        at_ = afterMarker_;
        buffer_ = 0;
        real_ = 0;
        ended_ = false;
    }
    // The position of the marker after the scan's data (the end of the file when
    // none comes).
    size_t SkipToMarker() {
        if (ended_) return markerAt_;
        const size_t n = bytes_.size();
        for (size_t at = at_; at + 1 < n; ++at)
            if (bytes_[at] == 0xFF && bytes_[at + 1] != 0x00 && bytes_[at + 1] != 0xFF &&
                !(bytes_[at + 1] >= 0xD0 && bytes_[at + 1] <= 0xD7))
                return at;
        return n;
    }

private:
    // Up to 56 bits in the buffer, or all there are.
    void Fill() {
        const size_t n = bytes_.size();
        while (real_ <= 48 && !ended_) {
            if (at_ >= n) {
                End(n, 0, n);
                break;
            }
            uint8_t byte = bytes_[at_];
            if (byte == 0xFF) {
                size_t next = at_ + 1;
                while (next < n && bytes_[next] == 0xFF) ++next;
                if (next >= n) {
                    End(at_, 0, n);
                    break;
                }
                if (bytes_[next] != 0x00) {
                    End(at_, bytes_[next], next + 1);
                    break;
                }
                at_ = next + 1;
            } else {
                ++at_;
            }
            buffer_ |= uint64_t(byte) << (56 - real_);
            real_ += 8;
        }
    }
    void End(size_t markerAt, uint8_t marker, size_t after) {
        ended_ = true;
        markerAt_ = markerAt;
        marker_ = marker;
        afterMarker_ = after;
    }

    const std::vector<uint8_t>& bytes_;
    size_t at_;
    uint64_t buffer_ = 0;  // the bits not yet taken, from the top
    int real_ = 0;         // how many of them are data
    bool ended_ = false;
    size_t markerAt_ = 0, afterMarker_ = 0;
    uint8_t marker_ = 0;
};

struct FrameComponent {
    int id = 0, h = 1, v = 1;
    int blocksWide = 0, blocksHigh = 0;  // the blocks its samples take
    int coefficientsWide = 0;            // the blocks of its rows in whole MCUs
    uint8_t precision[64];               // the lowest bit each coefficient has reached; 0xFF: none
    std::vector<uint64_t> nonzero;       // progressive: the coefficients of each block not zero so far
};

struct ScanComponent {
    FrameComponent* component;
    const HuffmanTable* dc;
    const HuffmanTable* ac;
};

// The largest number of blocks whose coefficients a progressive walk tracks: 128
// MiB of masks; a larger frame is left to the decoder.
constexpr size_t kMostTrackedBlocks = size_t(16) << 20;

class ScanWalk {
public:
    explicit ScanWalk(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    // After Fault: whether the walk followed every scan and found the frame filled.
    bool Filled() const { return filled_; }

    const char* Fault() {
        try {
            return WalkMarkers();
        } catch (const std::bad_alloc&) {
            return nullptr;  // the decoder will need more than this
        }
    }

private:
    static constexpr const char* kRanOut = "truncated: its data ends before the image is complete";
    static constexpr const char* kUncovered = "truncated: its scans end before the image is complete";
    static constexpr const char* kNoRestart = "a damaged JPEG: its data breaks off where a restart marker should be";

    uint32_t Word(size_t at) const { return at + 1 < bytes_.size() ? uint32_t(bytes_[at]) << 8 | bytes_[at + 1] : 0; }

    const char* WalkMarkers() {
        const size_t n = bytes_.size();
        size_t at = 2;
        for (;;) {
            while (at < n && bytes_[at] == 0xFF && at + 1 < n && bytes_[at + 1] == 0xFF) ++at;
            if (at + 1 >= n || bytes_[at] != 0xFF) {
                // No end marker: the file is whole only when it ends with data
                // (and fill bytes) that fill the frame.
                filled_ = framed_ && (at >= n || (at + 1 == n && bytes_[at] == 0xFF)) && Complete();
                return nullptr;
            }
            const uint8_t marker = bytes_[at + 1];
            at += 2;
            if (marker == 0xD9) {
                filled_ = Complete();
                return filled_ ? nullptr : kUncovered;
            }
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) continue;
            if (at + 2 > n) return nullptr;
            const size_t length = Word(at);
            if (length < 2 || at + length > n) return nullptr;
            const size_t end = at + length;
            switch (marker) {
            case 0xC0:
            case 0xC1:
            case 0xC2:
                if (framed_ || !ReadFrame(at + 2, end, marker == 0xC2)) return nullptr;
                break;
            case 0xC4:
                if (!ReadTables(at + 2, end)) return nullptr;
                break;
            case 0xDD: restartInterval_ = int(Word(at + 2)); break;
            case 0xDA: {
                if (!framed_) return nullptr;
                size_t next = 0;
                const Walk walked = ReadScan(at + 2, end, &next);
                if (walked == Walk::RanOut) return kRanOut;
                if (walked == Walk::Unjudged) return noRestart_ ? kNoRestart : nullptr;
                at = next;
                continue;
            }
            default:
                // Another coding (arithmetic, lossless, hierarchical): the decoder's to refuse.
                if (marker >= 0xC3 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
                    return nullptr;
                break;
            }
            at = end;
        }
    }

    bool ReadFrame(size_t at, size_t end, bool progressive) {
        if (end - at < 6 || bytes_[at] != 8) return false;
        height_ = int(Word(at + 1));
        width_ = int(Word(at + 3));
        const int count = bytes_[at + 5];
        if (width_ < 1 || height_ < 1 || count < 1 || count > 4 || end - at < size_t(6 + 3 * count)) return false;
        progressive_ = progressive;
        components_.assign(size_t(count), FrameComponent());
        for (int i = 0; i < count; ++i) {
            FrameComponent& c = components_[size_t(i)];
            c.id = bytes_[at + 6 + 3 * size_t(i)];
            c.h = bytes_[at + 7 + 3 * size_t(i)] >> 4;
            c.v = bytes_[at + 7 + 3 * size_t(i)] & 15;
            if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4) return false;
            hMax_ = std::max(hMax_, c.h);
            vMax_ = std::max(vMax_, c.v);
            std::fill(std::begin(c.precision), std::end(c.precision), uint8_t(0xFF));
        }
        mcusWide_ = (width_ + 8 * hMax_ - 1) / (8 * hMax_);
        mcusHigh_ = (height_ + 8 * vMax_ - 1) / (8 * vMax_);
        size_t blocks = 0;
        for (FrameComponent& c : components_) {
            c.blocksWide = ((width_ * c.h + hMax_ - 1) / hMax_ + 7) / 8;
            c.blocksHigh = ((height_ * c.v + vMax_ - 1) / vMax_ + 7) / 8;
            c.coefficientsWide = mcusWide_ * c.h;
            blocks += size_t(mcusWide_) * size_t(c.h) * size_t(mcusHigh_) * size_t(c.v);
        }
        if (progressive_) {
            if (blocks > kMostTrackedBlocks) return false;
            for (FrameComponent& c : components_)
                c.nonzero.assign(size_t(c.coefficientsWide) * size_t(mcusHigh_) * size_t(c.v), 0);
        }
        framed_ = true;
        return true;
    }

    bool ReadTables(size_t at, size_t end) {
        while (at < end) {
            if (end - at < 17) return false;
            const uint8_t kind = bytes_[at];
            if ((kind >> 4) > 1 || (kind & 15) > 3) return false;
            int total = 0;
            for (int i = 0; i < 16; ++i) total += bytes_[at + 1 + size_t(i)];
            if (total > 256 || end - at < size_t(17 + total)) return false;
            if (!tables_[kind >> 4][kind & 15].Build(&bytes_[at + 1], &bytes_[at + 17], total)) return false;
            at += size_t(17 + total);
        }
        return true;
    }

    // A scan from its header on; `*next` is where the markers after its data begin.
    Walk ReadScan(size_t at, size_t end, size_t* next) {
        if (end - at < 1) return Walk::Unjudged;
        const int count = bytes_[at];
        if (count < 1 || count > 4 || end - at < size_t(4 + 2 * count)) return Walk::Unjudged;
        std::vector<ScanComponent> scan;
        for (int i = 0; i < count; ++i) {
            const int id = bytes_[at + 1 + 2 * size_t(i)], tables = bytes_[at + 2 + 2 * size_t(i)];
            const auto found = std::find_if(components_.begin(), components_.end(),
                                            [&](const FrameComponent& c) { return c.id == id; });
            if (found == components_.end() || (tables >> 4) > 3 || (tables & 15) > 3) return Walk::Unjudged;
            scan.push_back(ScanComponent{&*found, &tables_[0][tables >> 4], &tables_[1][tables & 15]});
        }
        first_ = bytes_[at + 1 + 2 * size_t(count)];
        last_ = bytes_[at + 2 + 2 * size_t(count)];
        high_ = bytes_[at + 3 + 2 * size_t(count)] >> 4;
        low_ = bytes_[at + 3 + 2 * size_t(count)] & 15;
        // As the decoder takes them: a sequential scan codes every coefficient, a
        // progressive one that starts at 0 the DC coefficient only.
        if (progressive_ ? first_ > last_ || last_ > 63 || high_ > 13 || low_ > 13 || (first_ > 0 && count != 1)
                         : first_ != 0 || high_ != 0 || low_ != 0)
            return Walk::Unjudged;
        if (!progressive_) last_ = 63;
        if (first_ == 0) last_ = progressive_ ? 0 : 63;
        ScanBits bits(bytes_, end);
        const Walk walked = Decode(scan, bits);
        if (walked != Walk::Going) return walked;
        for (const ScanComponent& s : scan)
            for (int k = first_; k <= last_; ++k) s.component->precision[k] = uint8_t(low_);
        *next = bits.SkipToMarker();
        return Walk::Going;
    }

// Ends the step with the walk's state unless it goes on.
#define WALK(step)                                  \
    do {                                            \
        const Walk walked_ = (step);                \
        if (walked_ != Walk::Going) return walked_; \
    } while (0)

    Walk Decode(const std::vector<ScanComponent>& scan, ScanBits& bits) {
        eobRun_ = 0;
        int64_t mcu = 0;
        const auto afterMcu = [&](int64_t total) {
            ++mcu;
            if (restartInterval_ == 0 || mcu % restartInterval_ != 0 || mcu == total) return Walk::Going;
            const bool reached = bits.ReachMarker();
            if (reached && (bits.Marker() == 0xD9 || bits.Marker() == 0)) return Walk::RanOut;  // the end instead
            if (!reached || bits.Marker() < 0xD0 || bits.Marker() > 0xD7) {
                noRestart_ = true;
                return Walk::Unjudged;
            }
            bits.Restart();
            eobRun_ = 0;
            return Walk::Going;
        };
        if (scan.size() == 1) {
            // One component: its blocks in rows, each block a unit of its own.
            FrameComponent& c = *scan[0].component;
            const int64_t total = int64_t(c.blocksWide) * c.blocksHigh;
            for (int row = 0; row < c.blocksHigh; ++row)
                for (int column = 0; column < c.blocksWide; ++column) {
                    const Walk walked = Block(scan[0], row, column, bits);
                    if (walked != Walk::Going) return walked;
                    WALK(afterMcu(total));
                }
            return Walk::Going;
        }
        const int64_t total = int64_t(mcusWide_) * mcusHigh_;
        for (int mcuRow = 0; mcuRow < mcusHigh_; ++mcuRow)
            for (int mcuColumn = 0; mcuColumn < mcusWide_; ++mcuColumn) {
                for (const ScanComponent& s : scan)
                    for (int y = 0; y < s.component->v; ++y)
                        for (int x = 0; x < s.component->h; ++x) {
                            const Walk walked = Block(s, mcuRow * s.component->v + y,
                                                      mcuColumn * s.component->h + x, bits);
                            if (walked != Walk::Going) return walked;
                        }
                WALK(afterMcu(total));
            }
        return Walk::Going;
    }

    // A Huffman code's symbol: RanOut when it takes bits the data lacks.
    Walk Symbol(const HuffmanTable& table, ScanBits& bits, int* symbol) {
        const uint32_t peek = bits.Peek16();
        const uint32_t fast = peek >> (16 - kFastBits);
        int length = table.fastLength[fast];
        if (length) {
            *symbol = table.fastSymbol[fast];
        } else {
            length = kFastBits + 1;
            while (length <= 16 && peek >= table.limit[length]) ++length;
            if (length > 16) return bits.Take(16) ? Walk::Unjudged : Walk::RanOut;  // no such code
            const int index = int(peek >> (16 - length)) - table.delta[length];
            if (index < 0 || index > 255) return Walk::Unjudged;
            *symbol = table.symbols[index];
        }
        return bits.Take(length) ? Walk::Going : Walk::RanOut;
    }

    Walk Take(ScanBits& bits, int count) { return bits.Take(count) ? Walk::Going : Walk::RanOut; }

    Walk TakeValue(ScanBits& bits, int count, uint32_t* value) {
        *value = bits.Peek16() >> (16 - count);
        return Take(bits, count);
    }

    Walk Block(const ScanComponent& s, int row, int column, ScanBits& bits) {
        int symbol = 0;
        if (!progressive_) {
            if (!s.dc->defined || !s.ac->defined) return Walk::Unjudged;
            WALK(Symbol(*s.dc, bits, &symbol));
            if (symbol > 15) return Walk::Unjudged;
            if (symbol) WALK(Take(bits, symbol));
            for (int k = 1; k < 64;) {
                WALK(Symbol(*s.ac, bits, &symbol));
                const int size = symbol & 15, run = symbol >> 4;
                if (size == 0) {
                    if (symbol != 0xF0) break;  // end of block
                    k += 16;
                } else {
                    k += run + 1;
                    WALK(Take(bits, size));
                }
            }
            return Walk::Going;
        }
        uint64_t& nonzero = s.component->nonzero[size_t(row) * size_t(s.component->coefficientsWide) + size_t(column)];
        if (first_ == 0) {  // DC
            if (high_ != 0) return Take(bits, 1);
            if (!s.dc->defined) return Walk::Unjudged;
            WALK(Symbol(*s.dc, bits, &symbol));
            if (symbol > 15) return Walk::Unjudged;
            return symbol ? Take(bits, symbol) : Walk::Going;
        }
        if (!s.ac->defined) return Walk::Unjudged;
        if (high_ == 0) {  // the first pass over these coefficients
            if (eobRun_ > 0) {
                --eobRun_;
                return Walk::Going;
            }
            for (int k = first_; k <= last_;) {
                WALK(Symbol(*s.ac, bits, &symbol));
                const int size = symbol & 15, run = symbol >> 4;
                if (size == 0) {
                    if (run < 15) {
                        uint32_t extra = 0;
                        if (run) WALK(TakeValue(bits, run, &extra));
                        eobRun_ = (int64_t(1) << run) - 1 + extra;
                        break;
                    }
                    k += 16;
                } else {
                    k += run;
                    WALK(Take(bits, size));
                    nonzero |= uint64_t(1) << std::min(k, 63);
                    ++k;
                }
            }
            return Walk::Going;
        }
        // A refinement: a correction bit for each coefficient already not zero, and
        // new coefficients of the lowest bit among the zero ones.
        const uint64_t band = (last_ == 63 ? ~uint64_t(0) : (uint64_t(1) << (last_ + 1)) - 1) & ~((uint64_t(1) << first_) - 1);
        if (eobRun_ > 0) {
            --eobRun_;
            return TakeMany(bits, Count(nonzero & band));
        }
        for (int k = first_; k <= last_;) {
            WALK(Symbol(*s.ac, bits, &symbol));
            const int size = symbol & 15;
            int run = symbol >> 4;
            if (size == 0) {
                if (run < 15) {
                    uint32_t extra = 0;
                    if (run) WALK(TakeValue(bits, run, &extra));
                    eobRun_ = (int64_t(1) << run) - 1 + extra;
                    // To the band's end, correcting on the way.
                    return TakeMany(bits, Count(nonzero & band & ~((uint64_t(1) << k) - 1)));
                }
            } else {
                if (size != 1) return Walk::Unjudged;
                WALK(Take(bits, 1));  // the new coefficient's sign
            }
            // Past `run` zero coefficients to the next zero one, a correction bit for
            // each coefficient not zero on the way.
            const uint64_t ahead = band & ~((uint64_t(1) << k) - 1);
            uint64_t zeros = ahead & ~nonzero;
            for (int i = 0; i < run && zeros; ++i) zeros &= zeros - 1;
            if (!zeros) {  // the band ends first
                WALK(TakeMany(bits, Count(nonzero & ahead)));
                break;
            }
            const uint64_t target = zeros & (~zeros + 1);
            WALK(TakeMany(bits, Count(nonzero & ahead & (target - 1))));
            if (size) nonzero |= target;
            k = Lowest(target) + 1;
        }
        return Walk::Going;
    }

    static int Count(uint64_t bits) { return __builtin_popcountll(bits); }
    static int Lowest(uint64_t bit) { return __builtin_ctzll(bit); }
    Walk TakeMany(ScanBits& bits, int count) { return bits.TakeMany(count) ? Walk::Going : Walk::RanOut; }

#undef WALK

    // Every coefficient of every component is there to its lowest bit.
    bool Complete() const {
        if (!framed_) return true;
        for (const FrameComponent& c : components_)
            for (uint8_t bit : c.precision)
                if (bit != 0) return false;
        return true;
    }

    const std::vector<uint8_t>& bytes_;
    HuffmanTable tables_[2][4];  // [DC 0, AC 1][table]
    std::vector<FrameComponent> components_;
    bool framed_ = false, progressive_ = false, noRestart_ = false, filled_ = false;
    int width_ = 0, height_ = 0, hMax_ = 1, vMax_ = 1, mcusWide_ = 0, mcusHigh_ = 0;
    int restartInterval_ = 0;
    int first_ = 0, last_ = 0, high_ = 0, low_ = 0;  // the scan's band and bits
    int64_t eobRun_ = 0;                            // blocks left that end at once
};

}  // namespace

const char* JpegScansFault(const std::vector<uint8_t>& bytes, bool* filled) {
    if (filled) *filled = false;
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return nullptr;
    // Large enough to hold its tables: off the stack.
    const auto walk = std::make_unique<ScanWalk>(bytes);
    const char* fault = walk->Fault();
    if (filled) *filled = walk->Filled();
    return fault;
}
