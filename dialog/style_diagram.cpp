// The style diagram's geometry: the profile of the chosen style along the radius
// of a 129 x 129 picture, and the picture's line segments. The ridges fade out at
// radius 64; the strength is Amount / 8 picture pixels (grids) or Amount / 57
// radians (spokes) per unit of ridge height. The picture shows where the style
// moves the content, the inverse of the source positions the kernels compute.
#include "dialog/dialog_state.h"
#include "engine/engine.h"

namespace {

constexpr Fract kFractOne = 0x40000000;
// pi as the diagram takes it (the lookup tables take three units less).
constexpr Fixed kDiagramPi = 0x3243F;

// The grids are sampled every 4 pixels for few ridges, finer for more.
int32_t SampleStep(int16_t ridges) {
    if (ridges <= 6) return 4;
    if (ridges <= 10) return 2;
    return 1;
}

// Envelope at radius n: 1.0 at the centre, falling to 0 at radius 64 and beyond.
Fract Envelope(int32_t n) {
    const Fract w = FracDiv(kDiagramCentre - n, kDiagramCentre);
    return w < 0 ? 0 : w;
}

}  // namespace

void BuildDiagramProfile(FilterGlobals* globals) {
    const Fixed omega = FixMul(kDiagramPi, WrapFixed(int64_t(globals->Ridges) * 131072));
    const Fixed amountEighths = WrapFixed(int64_t(globals->Amount) * 8192);  // Amount / 8
    const Fixed turnPerHeight = FixDiv(WrapFixed(-int64_t(globals->Amount)), 57);
    for (int32_t n = 0; n < kDiagramProfileEntries; ++n) {
        const Fract w = Envelope(n);
        // Ridge height, -2.0 to 0; the subtraction cannot leave the int32 range.
        const Fract g = FracCos(FracMul(w, omega)) - kFractOne;
        switch (globals->Type) {
        case styleAroundCenter: {
            const Fixed turn = FracMul(FracMul(w, g), turnPerHeight);  // radians
            globals->diagramSin[n] = FracSin(turn);
            globals->diagramCos[n] = FracCos(turn);
            break;
        }
        case styleOutFromCenter: {
            if (n == 0) {
                globals->diagramProfile[0] = kFixedOne;  // never read
                break;
            }
            const Fixed push = FracMul(FracMul(g, amountEighths), w);  // pixels
            const Fixed radius = n * kFixedOne;
            globals->diagramProfile[n] = FixDiv(WrapFixed(int64_t(radius) - push), radius);
            break;
        }
        case stylePondRipples:
            // Whole pixels, rounded down.
            globals->diagramProfile[n] = FracMul(FracMul(g, amountEighths), w) >> 16;
            break;
        default: break;
        }
    }
}

namespace {

// "Pond ripples": 15 vertical and 15 horizontal lines, each point shifted along the
// diagonal by the whole-pixel profile at its radius.
int32_t PondSegments(FilterGlobals* globals, DiagramSegment* out) {
    const int32_t step = SampleStep(globals->Ridges);
    int32_t count = 0;
    uint8_t h[kDiagramSide], v[kDiagramSide];
    for (int32_t k = -7; k <= 7; ++k) {
        const int32_t line = kDiagramCentre - 8 * k;
        for (int32_t s = 0; s < kDiagramSide; s += step) {
            // At most hypot(56, 64) = 85: inside the profile.
            const int16_t r = Hypot(globals->hypotStorage, int16_t(-8 * k), int16_t(s - kDiagramCentre));
            const int32_t p = globals->diagramProfile[r];
            h[s] = uint8_t(line + p);
            v[s] = uint8_t(s + p);
        }
        for (int32_t s = 0; s <= kDiagramSide - 1 - step; s += step) {
            out[count++] = DiagramSegment{h[s], v[s], h[s + step], v[s + step]};
            out[count++] = DiagramSegment{v[s], h[s], v[s + step], h[s + step]};
        }
    }
    return count;
}

// "Out from center": the two axes, and one eighth of the grid pushed along the
// radius by the profile's ratio, mirrored in both axes and the diagonal.
int32_t OutFromCenterSegments(FilterGlobals* globals, DiagramSegment* out) {
    const int32_t step = SampleStep(globals->Ridges);
    const uint8_t c = kDiagramCentre, edge = kDiagramSide - 1;
    int32_t count = 0;
    out[count++] = DiagramSegment{c, 0, c, edge};
    out[count++] = DiagramSegment{0, c, edge, c};
    uint8_t a[kDiagramCentre + 1], b[kDiagramCentre + 1];
    for (int32_t k = 1; k <= 7; ++k) {
        const int32_t offset = -8 * k;
        for (int32_t s = 0; s <= kDiagramCentre; s += step) {
            const int16_t r = Hypot(globals->hypotStorage, int16_t(offset), int16_t(s));
            const Fixed ratio = globals->diagramProfile[r];
            a[s] = uint8_t(kDiagramCentre + (FixMul(offset * kFixedOne, ratio) >> 16));
            b[s] = uint8_t(kDiagramCentre + (FixMul(s * kFixedOne, ratio) >> 16));
        }
        for (int32_t s = 0; s <= kDiagramCentre - step; s += step) {
            const uint8_t a0 = a[s], b0 = b[s], a1 = a[s + step], b1 = b[s + step];
            const uint8_t mirrored[8][4] = {
                {a0, b0, a1, b1},
                {a0, uint8_t(edge - b0), a1, uint8_t(edge - b1)},
                {uint8_t(edge - a0), b0, uint8_t(edge - a1), b1},
                {uint8_t(edge - a0), uint8_t(edge - b0), uint8_t(edge - a1), uint8_t(edge - b1)},
                {b0, a0, b1, a1},
                {b0, uint8_t(edge - a0), b1, uint8_t(edge - a1)},
                {uint8_t(edge - b0), a0, uint8_t(edge - b1), a1},
                {uint8_t(edge - b0), uint8_t(edge - a0), uint8_t(edge - b1), uint8_t(edge - a1)},
            };
            for (const auto& m : mirrored) out[count++] = DiagramSegment{m[0], m[1], m[2], m[3]};
        }
    }
    return count;
}

// "Around center": four spokes, the point at distance t turned by profile entry
// t - 1; unturned they point down, left, up and right.
int32_t AroundCenterSegments(FilterGlobals* globals, DiagramSegment* out) {
    constexpr int32_t kPoints = kDiagramCentre;
    uint8_t spokes[4][kPoints][2];
    for (int32_t i = 0; i < kPoints; ++i) {
        const Fixed t = (i + 1) * kFixedOne;
        const int32_t a = FracMul(t, globals->diagramCos[i]) >> 16;
        const int32_t b = (-FracMul(t, globals->diagramSin[i])) >> 16;
        const int32_t c = kDiagramCentre;
        const int32_t points[4][2] = {{c + b, c + a}, {c - a, c + b}, {c - b, c - a}, {c + a, c - b}};
        for (int32_t spoke = 0; spoke < 4; ++spoke) {
            spokes[spoke][i][0] = uint8_t(points[spoke][0]);
            spokes[spoke][i][1] = uint8_t(points[spoke][1]);
        }
    }
    int32_t count = 0;
    for (int32_t i = 0; i + 1 < kPoints; ++i)
        for (auto& spoke : spokes)
            out[count++] = DiagramSegment{spoke[i][0], spoke[i][1], spoke[i + 1][0], spoke[i + 1][1]};
    return count;
}

}  // namespace

int32_t DiagramSegments(FilterGlobals* globals, DiagramSegment* segments) {
    switch (globals->Type) {
    case styleAroundCenter: return AroundCenterSegments(globals, segments);
    case styleOutFromCenter: return OutFromCenterSegments(globals, segments);
    case stylePondRipples: return PondSegments(globals, segments);
    default: return 0;
    }
}
