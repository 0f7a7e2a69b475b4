// The working geometry and the radial lookup tables of the three styles.
//
// Every style moves a pixel by an amount that depends only on its radius, so the
// radius-dependent work is done here once per build: the kernels then need a
// Hypot, a table read or three and a few products per pixel. All arithmetic is
// the support library's Fixed (16.16) and Fract (2.30) arithmetic.
//
// Radii are in eighths of a working pixel, after the shorter side has been
// stretched to the longer one. They are 32 bits wide: 16 bits hold them only up to
// a side of 5792 pixels, and the run accepts sides up to 11500.
#include <cstdint>

#include "engine/engine.h"

namespace {

constexpr Fract kLargestFract = 0x7FFFFFFF;

// The radial profile shared by all styles, for one build.
struct RadialProfile {
    int32_t fadeRadius;  // eighths of a pixel; the profile is 0 from here on
    Fixed omega;         // 2 pi Ridges, radians
    Fract one;           // 1.0 as the support library's cosine gives it

    // The envelope w (Fract, 1.0 at the centre falling to 0 at fadeRadius, 0
    // beyond) and the ridge factor h = 1 - cos(w omega) (Fract, 0 to 2; 2.0 is no
    // Fract, so it saturates at the largest one).
    void At(int32_t radius, Fract* w, Fract* h) const {
        Fract envelope = FracDiv(fadeRadius - radius, fadeRadius);
        if (envelope < 0) envelope = 0;
        const int64_t ridge = int64_t(one) - FracCos(FracMul(envelope, omega));
        *w = envelope;
        *h = ridge > kLargestFract ? kLargestFract : Fract(ridge);
    }
};

// One block of `entries` values for a table field. False (the field stays null)
// when memory is short.
template <typename T>
bool AllocateTable(T** field, int32_t entries) {
    *field = reinterpret_cast<T*>(NewPtr(entries * int32_t(sizeof(T))));
    return *field != nullptr;
}

// Entries of a radial table: 0 to maxrad, and one spare.
int32_t RadialEntries(const FilterGlobals* globals) { return globals->maxrad + 2; }

// The Fixed ratio (i - v) / i that scales an offset of radius i (eighths) pulled
// inward by v (Fixed eighths). i x 65536 leaves 32 bits beyond a radius of 32767
// (sides above 5792 pixels); there both terms drop their lowest bit, which moves
// the ratio by at most one unit in the last place and leaves 1.0 exact.
Fixed RadialRatio(int32_t radius, Fixed pull) {
    const int64_t whole = int64_t(radius) * kFixedOne;
    const int64_t pulled = whole - pull;
    int shift = 0;
    while ((whole >> shift) > INT32_MAX || (pulled >> shift) > INT32_MAX ||
           (pulled >> shift) < INT32_MIN)
        ++shift;
    return FixDiv(Fixed(pulled >> shift), Fixed(whole >> shift));
}

// Type 0 "Around center": the rotation by radius, as an index into angle tables
// of sines and cosines, so that a mask weight can scale the angle before lookup.
void BuildRotationTables(FilterGlobals* globals, int32_t amount, const RadialProfile& profile) {
    if (!AllocateTable(&globals->sinTable, kAngleSteps + 2) ||
        !AllocateTable(&globals->cosTable, kAngleSteps + 2) ||
        !AllocateTable(&globals->indexTable, RadialEntries(globals))) {
        DisposeTables(globals);
        globals->resultCode = resultOutOfMemory;
        return;
    }
    const Fixed rotation = RotationPerHeight(amount);
    const Fixed step = AngleStep(rotation);
    for (int32_t i = 0; i <= globals->maxrad; ++i) {
        int32_t index = 0;
        if (step != 0) {
            Fract w, h;
            profile.At(i, &w, &h);
            const Fixed angle = FracMul(FracMul(w, h), rotation);
            const int64_t steps = FixDiv(angle, step);
            index = int32_t((steps < 0 ? -steps : steps) >> 16);
            if (index > kAngleSteps) index = kAngleSteps;
        }
        globals->indexTable[i] = int16_t(index);
    }
    for (int32_t j = 0; j <= kAngleSteps; ++j) {
        const Fixed theta = FixMul(j * kFixedOne, step);
        globals->sinTable[j] = FracSin(theta);
        globals->cosTable[j] = FracCos(theta);
    }
}

// Type 1 "Out from center": the ratio by which an offset of each radius is scaled.
void BuildRatioTable(FilterGlobals* globals, int32_t amount, const RadialProfile& profile) {
    if (!AllocateTable(&globals->sinTable, RadialEntries(globals))) {
        globals->resultCode = resultOutOfMemory;
        return;
    }
    const Fixed twiceAmount = WrapFixed(int64_t(amount) * 2 * kFixedOne);
    // Only ever applied to a zero offset.
    globals->sinTable[0] = kFixedOne;
    for (int32_t i = 1; i <= globals->maxrad; ++i) {
        Fract w, h;
        profile.At(i, &w, &h);
        const Fixed pull = FracMul(FracMul(h, twiceAmount), w);  // eighths of a pixel
        globals->sinTable[i] = RadialRatio(i, pull);
    }
}

// Type 2 "Pond ripples": the diagonal displacement of each radius, Fixed pixels.
void BuildShiftTable(FilterGlobals* globals, int32_t amount, const RadialProfile& profile) {
    if (!AllocateTable(&globals->sinTable, RadialEntries(globals))) {
        globals->resultCode = resultOutOfMemory;
        return;
    }
    const Fixed fixedAmount = WrapFixed(int64_t(amount) * kFixedOne);
    for (int32_t i = 0; i <= globals->maxrad; ++i) {
        Fract w, h;
        profile.At(i, &w, &h);
        globals->sinTable[i] = FracMul(FracMul(h, fixedAmount), w);
    }
}

}  // namespace

int32_t SamplingStep(const FilterParamBlock* block) {
    const int32_t step = block->inputRate >> 16;
    return step < 1 ? 1 : step;
}

int32_t EffectiveAmount(const FilterGlobals* globals) {
    // "Around center" turns by an angle that depends only on the radius measured
    // against the working rectangle, the same at every sampling; the other styles
    // move by working pixels, which a sampling of n makes n times fewer.
    if (!globals->reducedRate || globals->Type == styleAroundCenter) return globals->Amount;
    return globals->Amount / SamplingStep(FilterBlock(globals));
}

Fixed RotationPerHeight(int32_t amount) { return FixDiv(amount, -57); }

Fixed AngleStep(Fixed rotationPerHeight) { return rotationPerHeight >> 11; }

void BuildTables(FilterGlobals* globals) {
    const FilterParamBlock* block = FilterBlock(globals);
    const HostRect& working = globals->reducedRate ? block->outputRect : block->filterRect;
    globals->rows = int32_t(working.bottom) - working.top;
    globals->cols = int32_t(working.right) - working.left;
    const int32_t amount = EffectiveAmount(globals);
    globals->ycent = int16_t(globals->rows >> 1);
    globals->xcent = int16_t(globals->cols >> 1);
    globals->fadeRadius = 4 * globals->cols;
    if (globals->rows > globals->cols) globals->fadeRadius = 4 * globals->rows;
    globals->squeeze = FixRatio(int16_t(globals->cols), int16_t(globals->rows));
    globals->unsqueeze = FixRatio(int16_t(globals->rows), int16_t(globals->cols));
    // HypotWide agrees with the 16-bit Hypot wherever that one is not pinned, and
    // covers the larger rectangles.
    globals->maxrad = HypotWide(globals->hypotStorage, globals->fadeRadius, globals->fadeRadius);
    globals->clipRow = WrapFixed(int64_t(globals->rows - 1) * kFixedOne);
    globals->clipCol = WrapFixed(int64_t(globals->cols - 1) * kFixedOne);

    const RadialProfile profile{globals->fadeRadius, FixMul(kShortPi, WrapFixed(int64_t(globals->Ridges) * 2 * kFixedOne)),
                                FracCos(0)};
    switch (globals->Type) {
    case styleAroundCenter: BuildRotationTables(globals, amount, profile); break;
    case styleOutFromCenter: BuildRatioTable(globals, amount, profile); break;
    case stylePondRipples: BuildShiftTable(globals, amount, profile); break;
    default: break;  // a damaged Type gets no tables, and ProcessTile refuses to run
    }
}

void DisposeTables(FilterGlobals* globals) {
    if (globals->cosTable) DisposePtr(reinterpret_cast<Ptr>(globals->cosTable));
    if (globals->sinTable) DisposePtr(reinterpret_cast<Ptr>(globals->sinTable));
    if (globals->indexTable) DisposePtr(reinterpret_cast<Ptr>(globals->indexTable));
    globals->cosTable = nullptr;
    globals->sinTable = nullptr;
    globals->indexTable = nullptr;
}
