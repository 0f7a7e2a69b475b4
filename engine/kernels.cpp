// The three style kernels and the skeleton they share.
//
// The filter works backwards: for every output pixel of its rows a worker writes
// the source position whose colour the pixel takes. The skeleton does the per-row
// bookkeeping (progress and abort in the final run, the busy line in the preview),
// the mask weight, the aspect stretch that turns the working rectangle into a
// square, the radius that indexes the tables, and the restore of the stretch; a
// style only turns the stretched offset (dx, dy) into the offset of its source.
//
// Offsets are Fixed pixels from the centre; radii are eighths of a pixel. Every
// choice that does not change within a call (mask or none, 16- or 32-bit radii, the
// stretched side) is made once per call, outside the pixel loop. The FixMul and
// FracMul products are made in place (engine/products.h, engine/product_lanes.h),
// with the library's bits: four pixels' moves at a time in SSE2 lanes, the builds'
// baseline, or eight where the processor has AVX2 (chosen at run time). The radii
// are the library's Hypot calls, whose precision is the library's own.
#include <atomic>
#include <cstdint>

#include "boundary/processor.h"
#include "engine/engine.h"
#include "engine/product_lanes.h"
#include "engine/products.h"

namespace {

// The mask byte of a fully selected pixel: it takes the whole effect, where every
// other byte m weighs m / 256.
constexpr int32_t kFullySelected = 255;

// Radii while every radius of the rectangle fits in 16 bits, by the library's
// 16-bit Hypot. Each Row gives a run of pixels of one row their radii, limited to
// maxrad.
struct NarrowRadius {
    const void* storage;
    void Row(const Fixed* dx, int32_t count, int32_t dy8, int32_t maxrad, int32_t* out) const {
        for (int32_t i = 0; i < count; ++i) {
            const int32_t r = Hypot(storage, int16_t(dx[i] >> 13), int16_t(dy8));
            out[i] = r > maxrad ? maxrad : r;
        }
    }
};

// Radii of the larger rectangles (a side above 5792 pixels), by the library's call.
struct WideRadius {
    const void* storage;
    void Row(const Fixed* dx, int32_t count, int32_t dy8, int32_t maxrad, int32_t* out) const {
        for (int32_t i = 0; i < count; ++i) {
            const int32_t r = HypotWide(storage, dx[i] >> 13, dy8);
            out[i] = r > maxrad ? maxrad : r;
        }
    }
};

// Each style looks up what its tables hold for a radius (its Factor), then moves the
// offsets of a row by their factors (its RowMoves).

// Type 0 "Around center": turns the offset by the angle of its radius.
struct Rotation {
    const int16_t* indices;  // radius to angle index
    const Fract* sines;      // by angle index
    const Fract* cosines;

    struct Factor {
        Fract s, c;
    };
    Factor Look(int32_t radius) const { return Angle(indices[radius]); }
    // With a mask byte m, the angle index scaled by m / 256, rounded down; a fully
    // selected pixel (255) takes the whole angle.
    Factor Look(int32_t radius, int32_t m) const {
        if (m == kFullySelected) return Look(radius);
        return Angle(FixMulInline(indices[radius] * kFixedOne, m * 256) >> 16);
    }
    Factor Angle(int32_t index) const { return {sines[index], cosines[index]}; }

    // The moves of one row, whose offsets share dy. Neighbours often turn by the
    // same angle (a third of the pixels at Amount 50), and then dy's two products,
    // the same calls as the pixel before, are taken from it.
    class RowMoves {
    public:
        explicit RowMoves(Fixed dy) : dy_(dy), dySine_(FracMulInline(dy, 0)), dyCosine_(dySine_) {}
        void Move(Fixed* dx, Fixed* dy, Factor f) {
            if (f.s != last_.s || f.c != last_.c) {
                last_ = f;
                dySine_ = FracMulInline(dy_, f.s);
                dyCosine_ = FracMulInline(dy_, f.c);
            }
            const Fixed turnedX = WrapFixed(int64_t(FracMulInline(*dx, f.c)) - dySine_);
            *dy = WrapFixed(int64_t(FracMulInline(*dx, f.s)) + dyCosine_);
            *dx = turnedX;
        }

    private:
        Fixed dy_;
        Factor last_{0, 0};  // the factor whose products of dy are held
        Fixed dySine_, dyCosine_;
    };

#if defined(__SSE2__)
    // Eight pixels' moves at once, where the processor has AVX2, the same as Move.
    [[gnu::target("avx2"), gnu::always_inline]] static bool MoveEight(__m256i x, Fixed dy, const Factor* f,
                                                                     __m256i* movedX, __m256i* movedY) {
        // Sines and cosines apart: pairs 0 1 4 5 | 2 3 6 7 within each half, then in order.
        const __m256 first = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(f)));
        const __m256 second = _mm256_castsi256_ps(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(f + 4)));
        const __m256i s = _mm256_permute4x64_epi64(
            _mm256_castps_si256(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(2, 0, 2, 0))), _MM_SHUFFLE(3, 1, 2, 0));
        const __m256i c = _mm256_permute4x64_epi64(
            _mm256_castps_si256(_mm256_shuffle_ps(first, second, _MM_SHUFFLE(3, 1, 3, 1))), _MM_SHUFFLE(3, 1, 2, 0));
        const __m256i y = _mm256_set1_epi32(dy);
        const lanes::WideProducts xc = lanes::RoundedProducts<30>(x, c), ys = lanes::RoundedProducts<30>(y, s);
        const lanes::WideProducts xs = lanes::RoundedProducts<30>(x, s), yc = lanes::RoundedProducts<30>(y, c);
        const __m256i fits =
            _mm256_and_si256(_mm256_and_si256(xc.fits, ys.fits), _mm256_and_si256(xs.fits, yc.fits));
        if (_mm256_movemask_epi8(fits) != -1) return false;
        *movedX = _mm256_sub_epi32(xc.value, ys.value);
        *movedY = _mm256_add_epi32(xs.value, yc.value);
        return true;
    }

    // Four pixels' moves of a row at once, the same as Move: false (nothing
    // written) when a product does not fit in 32 bits.
    static bool MoveFour(const Fixed* dx, Fixed dy, const Factor* f, __m128i* movedX, __m128i* movedY) {
        static_assert(sizeof(Factor) == 8);
        const __m128 pair01 = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f)));
        const __m128 pair23 = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(f + 2)));
        const __m128i s = _mm_castps_si128(_mm_shuffle_ps(pair01, pair23, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i c = _mm_castps_si128(_mm_shuffle_ps(pair01, pair23, _MM_SHUFFLE(3, 1, 3, 1)));
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dx));
        const __m128i y = _mm_set1_epi32(dy);
        const lanes::Products xc = lanes::RoundedProducts<30>(x, c), ys = lanes::RoundedProducts<30>(y, s);
        const lanes::Products xs = lanes::RoundedProducts<30>(x, s), yc = lanes::RoundedProducts<30>(y, c);
        const __m128i fits = _mm_and_si128(_mm_and_si128(xc.fits, ys.fits), _mm_and_si128(xs.fits, yc.fits));
        if (_mm_movemask_epi8(fits) != 0xFFFF) return false;
        *movedX = _mm_sub_epi32(xc.value, ys.value);
        *movedY = _mm_add_epi32(xs.value, yc.value);
        return true;
    }
#endif
};

// Type 1 "Out from center": scales the offset by the ratio of its radius.
struct Scaling {
    const Fixed* ratios;  // by radius

    using Factor = Fixed;
    Factor Look(int32_t radius) const { return ratios[radius]; }
    // With a mask byte m, 1 + (ratio - 1) x m / 256; 255 takes the whole ratio.
    Factor Look(int32_t radius, int32_t m) const {
        if (m == kFullySelected) return Look(radius);
        return WrapFixed(int64_t(FixMulInline(WrapFixed(int64_t(ratios[radius]) - kFixedOne), m * 256)) + kFixedOne);
    }

    // The moves of one row, whose offsets share dy: half the pixels have the ratio
    // of the pixel before (every one beyond the fade radius has 1.0), and then dy's
    // product is the one already made.
    class RowMoves {
    public:
        explicit RowMoves(Fixed dy) : dy_(dy), dyScaled_(FixMulInline(dy, 0)) {}
        void Move(Fixed* dx, Fixed* dy, Fixed ratio) {
            if (ratio != last_) {
                last_ = ratio;
                dyScaled_ = FixMulInline(dy_, ratio);
            }
            *dx = FixMulInline(*dx, ratio);
            *dy = dyScaled_;
        }

    private:
        Fixed dy_;
        Fixed last_ = 0;  // the ratio whose product with dy is held
        Fixed dyScaled_;
    };

#if defined(__SSE2__)
    // Eight pixels' moves at once, where the processor has AVX2, as Move makes them.
    [[gnu::target("avx2"), gnu::always_inline]] static bool MoveEight(__m256i x, Fixed dy, const Factor* f,
                                                                     __m256i* movedX, __m256i* movedY) {
        const __m256i q = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f));
        const lanes::WideProducts across = lanes::RoundedProducts<16>(x, q);
        const lanes::WideProducts down = lanes::RoundedProducts<16>(_mm256_set1_epi32(dy), q);
        if (_mm256_movemask_epi8(_mm256_and_si256(across.fits, down.fits)) != -1) return false;
        *movedX = across.value;
        *movedY = down.value;
        return true;
    }

    // Four pixels' moves of a row at once, as Move makes them; false (nothing
    // written) when a product does not fit in 32 bits.
    static bool MoveFour(const Fixed* dx, Fixed dy, const Factor* f, __m128i* movedX, __m128i* movedY) {
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f));
        const lanes::Products x = lanes::RoundedProducts<16>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dx)), q);
        const lanes::Products y = lanes::RoundedProducts<16>(_mm_set1_epi32(dy), q);
        if (_mm_movemask_epi8(_mm_and_si128(x.fits, y.fits)) != 0xFFFF) return false;
        *movedX = x.value;
        *movedY = y.value;
        return true;
    }
#endif
};

// Type 2 "Pond ripples": shifts both coordinates by the displacement of its radius.
struct Shift {
    const Fixed* shifts;  // by radius, Fixed pixels

    using Factor = Fixed;
    Factor Look(int32_t radius) const { return shifts[radius]; }
    // With a mask byte m, the displacement times m / 256; 255 takes all of it.
    Factor Look(int32_t radius, int32_t m) const {
        if (m == kFullySelected) return Look(radius);
        return FixMulInline(m * 256, shifts[radius]);
    }

    // Sums only: nothing of a row's to keep.
    class RowMoves {
    public:
        explicit RowMoves(Fixed) {}
        static void Move(Fixed* dx, Fixed* dy, Fixed d) {
            *dx = WrapFixed(int64_t(*dx) + d);
            *dy = WrapFixed(int64_t(*dy) + d);
        }
    };

#if defined(__SSE2__)
    // Eight pixels' moves at once, where the processor has AVX2, as Move makes them.
    [[gnu::target("avx2"), gnu::always_inline]] static bool MoveEight(__m256i x, Fixed dy, const Factor* f,
                                                                     __m256i* movedX, __m256i* movedY) {
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(f));
        *movedX = _mm256_add_epi32(x, d);
        *movedY = _mm256_add_epi32(_mm256_set1_epi32(dy), d);
        return true;
    }

    // Four pixels' moves of a row at once, as Move makes them.
    static bool MoveFour(const Fixed* dx, Fixed dy, const Factor* f, __m128i* movedX, __m128i* movedY) {
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f));
        *movedX = _mm_add_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dx)), d);
        *movedY = _mm_add_epi32(_mm_set1_epi32(dy), d);
        return true;
    }
#endif
};

// The selection mask when the module weights the effect by it itself: its rows
// begin at the working rectangle's top-left pixel. Null when it is not used.
const uint8_t* UsedMask(const FilterParamBlock* block) {
    if (!block->hasMask || block->hostHandlesExtras || EmptyRect(&block->maskRect)) return nullptr;
    return static_cast<const uint8_t*>(block->maskData);
}

// Bookkeeping of one row, before it is mapped. False when the host asked to stop.
// Final run: every worker counts its pixels; worker 0 reports and tests abort.
// Preview: worker 0 blinks the busy line, at most once per 10 ticks.
class RowBookkeeping {
public:
    RowBookkeeping(FilterGlobals* globals, int16_t index)
        : globals_(globals), block_(FilterBlock(globals)), reporter_(index == 0),
          preview_(globals->dialogPhase != 0), blinkTime_(reporter_ ? TickCount() : 0) {}

    bool BeforeRow(int32_t width) {
        if (preview_) {
            if (reporter_ && TickCount() > blinkTime_) {
                blinkTime_ = TickCount() + 10;
                if (busyIndicatorToggle) busyIndicatorToggle(false);
            }
            return true;
        }
        std::atomic_ref<int32_t> done(globals_->progressDone);
        done.fetch_add(width, std::memory_order_relaxed);
        if (!reporter_) return true;
        block_->progressProc(done.load(std::memory_order_relaxed), globals_->totalrows);
        if (block_->abortProc()) {
            globals_->resultCode = resultStopped;
            return false;
        }
        return true;
    }

private:
    FilterGlobals* globals_;
    const FilterParamBlock* block_;
    bool reporter_;
    bool preview_;
    int32_t blinkTime_;
};

// Whether the kernels take eight pixels at a time: where the processor has AVX2,
// unless turned off (SetWideKernelLoops).
std::atomic<bool>& WideLoopsWanted() {
    static std::atomic<bool> wanted{true};
    return wanted;
}
bool WideKernelLoops() { return ProcessorHasAvx2() && WideLoopsWanted().load(std::memory_order_relaxed); }

// Which offsets the aspect stretch scales: wider rectangles stretch the rows,
// taller ones the columns, squares neither.
enum class Stretch { kNone, kRows, kColumns };

// Columns per batch of the row loop.
constexpr int32_t kBatch = 64;

#if defined(__SSE2__)
// Four source positions of a row: the style's moves, the aspect restore and the
// centre, written as the pixel loop writes them. False, with nothing written, when
// a product does not fit in 32 bits (the pixel loop then makes them, pinned).
template <Stretch kStretch, class Style>
[[gnu::always_inline]] inline bool MoveFourPoints(const Fixed* dx, Fixed dy, const typename Style::Factor* f,
                                                  Fixed squeeze, Fixed unsqueeze, Fixed rowCentre, Fixed colCentre,
                                                  SourcePoint* out) {
    __m128i movedX, movedY;
    if (!Style::MoveFour(dx, dy, f, &movedX, &movedY)) return false;
    if constexpr (kStretch == Stretch::kRows) {
        const lanes::Products y = lanes::RoundedProducts<16>(movedY, _mm_set1_epi32(unsqueeze));
        if (_mm_movemask_epi8(y.fits) != 0xFFFF) return false;
        movedY = y.value;
    } else if constexpr (kStretch == Stretch::kColumns) {
        const lanes::Products x = lanes::RoundedProducts<16>(movedX, _mm_set1_epi32(squeeze));
        if (_mm_movemask_epi8(x.fits) != 0xFFFF) return false;
        movedX = x.value;
    }
    const __m128i row = _mm_add_epi32(movedY, _mm_set1_epi32(rowCentre));
    const __m128i col = _mm_add_epi32(movedX, _mm_set1_epi32(colCentre));
    static_assert(sizeof(SourcePoint) == 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi32(row, col));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2), _mm_unpackhi_epi32(row, col));
    return true;
}
#endif

#if defined(__SSE2__)
// Eight source positions of a row from their offsets and factors, where the
// processor has AVX2: the style's moves, the aspect restore and the centre,
// written as the pixel loop writes them. False, with nothing written, when a
// product does not fit in 32 bits.
template <Stretch kStretch, class Style>
[[gnu::target("avx2"), gnu::always_inline]] inline bool MoveEightPoints(const Fixed* dx,
                                                                       const typename Style::Factor* factors,
                                                                       Fixed dy, Fixed squeeze, Fixed unsqueeze,
                                                                       Fixed rowCentre, Fixed colCentre,
                                                                       SourcePoint* out) {
    __m256i movedX, movedY;
    if (!Style::MoveEight(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(dx)), dy, factors, &movedX, &movedY))
        return false;
    if constexpr (kStretch == Stretch::kRows) {
        const lanes::WideProducts y = lanes::RoundedProducts<16>(movedY, _mm256_set1_epi32(unsqueeze));
        if (_mm256_movemask_epi8(y.fits) != -1) return false;
        movedY = y.value;
    } else if constexpr (kStretch == Stretch::kColumns) {
        const lanes::WideProducts x = lanes::RoundedProducts<16>(movedX, _mm256_set1_epi32(squeeze));
        if (_mm256_movemask_epi8(x.fits) != -1) return false;
        movedX = x.value;
    }
    const __m256i row = _mm256_add_epi32(movedY, _mm256_set1_epi32(rowCentre));
    const __m256i col = _mm256_add_epi32(movedX, _mm256_set1_epi32(colCentre));
    // Pairs within each 128-bit half (points 0 1 4 5, then 2 3 6 7), put in order.
    const __m256i low = _mm256_unpacklo_epi32(row, col), high = _mm256_unpackhi_epi32(row, col);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(low, high, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4), _mm256_permute2x128_si256(low, high, 0x31));
    return true;
}

// The eight-pixel moves of a batch of `count` columns, as far as they go: returns
// the first column not written, `point` moved past the ones written.
template <Stretch kStretch, class Style>
[[gnu::target("avx2")]] int32_t MoveBatchWide(const Fixed* dx, const typename Style::Factor* factors, int32_t count,
                                              Fixed dy, Fixed squeeze, Fixed unsqueeze, Fixed rowCentre,
                                              Fixed colCentre, SourcePoint*& point) {
    int32_t i = 0;
    for (; i + 8 <= count; i += 8, point += 8)
        if (!MoveEightPoints<kStretch, Style>(dx + i, factors + i, dy, squeeze, unsqueeze, rowCentre, colCentre,
                                              point))
            break;
    return i;
}
#endif

// The shared skeleton: the rows top to bottom - 1, columns left to right - 1, one
// source position each, written one after another.
template <bool kMasked, Stretch kStretch, class Style, class Radius>
void MapRows(const KernelParams& params, RowBookkeeping& bookkeeping, const Style& style,
             Radius radius, const uint8_t* mask, int32_t maskStride) {
    const FilterGlobals* globals = params.globals;
    const int32_t maxrad = globals->maxrad;
    const Fixed squeeze = globals->squeeze, unsqueeze = globals->unsqueeze;
    constexpr bool wider = kStretch == Stretch::kRows;
    constexpr bool taller = kStretch == Stretch::kColumns;
    const Fixed rowCentre = globals->ycent * kFixedOne, colCentre = globals->xcent * kFixedOne;
    const Fixed firstDx = WrapFixed(int64_t(params.left - globals->xcent) * kFixedOne);
    SourcePoint* point = params.points;
    [[maybe_unused]] const bool wide = WideKernelLoops();

    for (int32_t y = params.top; y < params.bottom; ++y) {
        if (!bookkeeping.BeforeRow(params.width)) return;
        const uint8_t* maskRow = kMasked ? mask + intptr_t(maskStride) * y : nullptr;
        Fixed dy = WrapFixed(int64_t(y - globals->ycent) * kFixedOne);
        if constexpr (wider) dy = FixMulInline(dy, squeeze);
        const int32_t dy8 = dy >> 13;  // eighths of a pixel

        // Columns in batches, in two passes: the radii and what the tables hold for
        // them first, then the moves. A pixel's steps form one long chain of calls
        // (Hypot, a table read, the products), which the processor cannot overlap
        // with the next pixel's; each pass's pixels are independent, and short
        // enough that it can.
        Fixed plainDx = firstDx;
        typename Style::RowMoves moves(dy);
        for (int32_t x = params.left; x < params.right; x += kBatch) {
            const int32_t count = params.right - x < kBatch ? params.right - x : kBatch;
            Fixed dxs[kBatch];
            int32_t radii[kBatch];
            typename Style::Factor factors[kBatch];
            for (int32_t i = 0; i < count; ++i, plainDx = WrapFixed(int64_t(plainDx) + kFixedOne)) {
                if constexpr (taller)
                    dxs[i] = FixMulInline(plainDx, unsqueeze);
                else
                    dxs[i] = plainDx;
            }
            // Limited to maxrad: the rounding of the stretch can carry a corner one
            // unit beyond it.
            radius.Row(dxs, count, dy8, maxrad, radii);
            for (int32_t i = 0; i < count; ++i) {
                if constexpr (kMasked)
                    factors[i] = style.Look(radii[i], maskRow[x + i]);
                else
                    factors[i] = style.Look(radii[i]);
            }
            int32_t i = 0;
#if defined(__SSE2__)
            if (wide)
                i = MoveBatchWide<kStretch, Style>(dxs, factors, count, dy, squeeze, unsqueeze, rowCentre, colCentre,
                                                   point);
#endif
#if defined(__SSE2__)
            if constexpr (requires { Style::MoveFour; }) {
                for (; i + 4 <= count; i += 4) {
                    if (!MoveFourPoints<kStretch, Style>(dxs + i, dy, factors + i, squeeze, unsqueeze, rowCentre,
                                                        colCentre, point))
                        break;
                    point += 4;
                }
            }
#endif
            for (; i < count; ++i) {
                Fixed dx = dxs[i], movedDy = dy;
                moves.Move(&dx, &movedDy, factors[i]);
                if constexpr (wider) movedDy = FixMulInline(movedDy, unsqueeze);
                if constexpr (taller) dx = FixMulInline(dx, squeeze);
                point->row = WrapFixed(int64_t(movedDy) + rowCentre);
                point->col = WrapFixed(int64_t(dx) + colCentre);
                ++point;
            }
        }
    }
}

// The loop for the rectangle's aspect, chosen once per call.
template <bool kMasked, class Style, class Radius>
void MapRowsOfAspect(const KernelParams& params, RowBookkeeping& bookkeeping, const Style& style,
                     Radius radius, const uint8_t* mask, int32_t maskStride) {
    const FilterGlobals* globals = params.globals;
    if (globals->cols > globals->rows)
        MapRows<kMasked, Stretch::kRows>(params, bookkeeping, style, radius, mask, maskStride);
    else if (globals->rows > globals->cols)
        MapRows<kMasked, Stretch::kColumns>(params, bookkeeping, style, radius, mask, maskStride);
    else
        MapRows<kMasked, Stretch::kNone>(params, bookkeeping, style, radius, mask, maskStride);
}

template <class Style>
void RunKernel(void* rawParams, int16_t index, const Style& style) {
    const KernelParams& params = *static_cast<const KernelParams*>(rawParams);
    RowBookkeeping bookkeeping(params.globals, index);
    if (params.top >= params.bottom) return;

    const FilterParamBlock* block = FilterBlock(params.globals);
    const uint8_t* mask = UsedMask(block);
    const void* storage = params.globals->hypotStorage;
    // Every radius of the rectangle stays within maxrad + 1, so the 16-bit Hypot
    // serves while maxrad fits in 16 bits (a result of 32768 would pin to 32767,
    // which the limit to maxrad gives anyway).
    const bool narrow = params.globals->maxrad <= 32767;
    if (mask) {
        if (narrow)
            MapRowsOfAspect<true>(params, bookkeeping, style, NarrowRadius{storage}, mask, block->maskStride);
        else
            MapRowsOfAspect<true>(params, bookkeeping, style, WideRadius{storage}, mask, block->maskStride);
    } else {
        if (narrow)
            MapRowsOfAspect<false>(params, bookkeeping, style, NarrowRadius{storage}, nullptr, 0);
        else
            MapRowsOfAspect<false>(params, bookkeeping, style, WideRadius{storage}, nullptr, 0);
    }
}

}  // namespace

void (*busyIndicatorToggle)(bool erase) = nullptr;

bool SetWideKernelLoops(bool wanted) {
    WideLoopsWanted().store(wanted);
    return WideKernelLoops();
}

void MapAroundCenter(void* params, int16_t index) {
    const FilterGlobals* globals = static_cast<const KernelParams*>(params)->globals;
    RunKernel(params, index, Rotation{globals->indexTable, globals->sinTable, globals->cosTable});
}

void MapOutFromCenter(void* params, int16_t index) {
    RunKernel(params, index, Scaling{static_cast<const KernelParams*>(params)->globals->sinTable});
}

void MapPondRipples(void* params, int16_t index) {
    RunKernel(params, index, Shift{static_cast<const KernelParams*>(params)->globals->sinTable});
}
