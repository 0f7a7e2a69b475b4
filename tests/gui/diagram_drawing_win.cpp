// diagram-drawing.exe: the style diagram as it should look, drawn for the GUI
// tests from the description of the picture alone (not from the module's code),
// with the support library's arithmetic and the system's own line drawing.
//
//   diagram-drawing.exe DIR TYPE AMOUNT RIDGES [TYPE AMOUNT RIDGES ...]
//
// writes DIR/diagram_TYPE_AMOUNT_RIDGES.bmp for each triple: 129 x 129 pixels,
// white, a black border, the picture in black.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "boundary/support.h"

namespace {

constexpr int kSide = 129;
constexpr Fract kOne = 0x40000000;  // Fract 1.0
constexpr Fixed kUnit = 0x10000;    // Fixed 1.0

struct Picture {
    int type, amount, ridges;
    uint8_t hypot[kHypotStorageBytes];
    // Per radius 0..100: the ridge profile of each style.
    int32_t pondShift[101];     // whole pixels along the diagonal
    Fixed outRatio[101];        // radial scale
    Fract turnSin[101], turnCos[101];
};

// The ridge at radius n: an envelope w (1 at the centre, 0 from radius 64 out) and
// the height cos(w * 2 pi * ridges) - 1 in Fract.
void Ridge(const Picture& p, int n, Fract* envelope, Fract* height) {
    Fract w = n < 64 ? FracDiv(64 - n, 64) : 0;
    const Fixed angle = FixMul(0x3243F, p.ridges * 2 * kUnit);
    *envelope = w;
    *height = FracCos(FracMul(w, angle)) - kOne;
}

void Profile(Picture& p) {
    for (int n = 0; n <= 100; ++n) {
        Fract w, g;
        Ridge(p, n, &w, &g);
        const Fixed push = FracMul(FracMul(g, p.amount * kUnit / 8), w);
        p.pondShift[n] = push >> 16;
        p.outRatio[n] = n == 0 ? kUnit : FixDiv(n * kUnit - push, n * kUnit);
        const Fixed turn = FracMul(FracMul(w, g), FixDiv(-p.amount, 57));
        p.turnSin[n] = FracSin(turn);
        p.turnCos[n] = FracCos(turn);
    }
}

struct Pen {
    HDC dc;
    void Line(int x0, int y0, int x1, int y1) const {
        MoveToEx(dc, uint8_t(x0), uint8_t(y0), nullptr);
        LineTo(dc, uint8_t(x1), uint8_t(y1));
    }
};

int Step(int ridges) { return ridges >= 11 ? 1 : ridges >= 7 ? 2 : 4; }

void DrawPond(const Picture& p, const Pen& pen) {
    const int step = Step(p.ridges);
    // Vertical line at x = L and its mirror, the horizontal line at y = L.
    for (int L = 8; L <= 120; L += 8) {
        auto at = [&](int s, int* x, int* y) {
            const int shift = p.pondShift[Hypot(p.hypot, int16_t(L - 64), int16_t(s - 64))];
            *x = L + shift;
            *y = s + shift;
        };
        for (int s = 0; s + step <= 128; s += step) {
            int x0, y0, x1, y1;
            at(s, &x0, &y0);
            at(s + step, &x1, &y1);
            pen.Line(x0, y0, x1, y1);
            pen.Line(y0, x0, y1, x1);
        }
    }
}

void DrawOut(const Picture& p, const Pen& pen) {
    pen.Line(64, 0, 64, 128);
    pen.Line(0, 64, 128, 64);
    const int step = Step(p.ridges);
    for (int k = 1; k <= 7; ++k) {
        const int a = -8 * k;
        auto at = [&](int s, int* u, int* v) {
            const Fixed q = p.outRatio[Hypot(p.hypot, int16_t(a), int16_t(s))];
            *u = 64 + (FixMul(a * kUnit, q) >> 16);
            *v = 64 + (FixMul(s * kUnit, q) >> 16);
        };
        for (int s = 0; s + step <= 64; s += step) {
            int u0, v0, u1, v1;
            at(s, &u0, &v0);
            at(s + step, &u1, &v1);
            // The eighth and its mirror images in both axes and the diagonal.
            for (int swap = 0; swap < 2; ++swap)
                for (int flipX = 0; flipX < 2; ++flipX)
                    for (int flipY = 0; flipY < 2; ++flipY) {
                        int x0 = swap ? v0 : u0, y0 = swap ? u0 : v0;
                        int x1 = swap ? v1 : u1, y1 = swap ? u1 : v1;
                        if (flipX) x0 = 128 - x0, x1 = 128 - x1;
                        if (flipY) y0 = 128 - y0, y1 = 128 - y1;
                        pen.Line(x0, y0, x1, y1);
                    }
        }
    }
}

void DrawAround(const Picture& p, const Pen& pen) {
    // Spoke point at distance t = i + 1 turned by entry i: along the spoke a, across it b.
    auto along = [&](int i) { return FracMul((i + 1) * kUnit, p.turnCos[i]) >> 16; };
    auto across = [&](int i) { return (-FracMul((i + 1) * kUnit, p.turnSin[i])) >> 16; };
    for (int i = 0; i + 1 < 64; ++i) {
        const int a0 = along(i), b0 = across(i), a1 = along(i + 1), b1 = across(i + 1);
        pen.Line(64 + b0, 64 + a0, 64 + b1, 64 + a1);  // down
        pen.Line(64 - a0, 64 + b0, 64 - a1, 64 + b1);  // left
        pen.Line(64 - b0, 64 - a0, 64 - b1, 64 - a1);  // up
        pen.Line(64 + a0, 64 - b0, 64 + a1, 64 - b1);  // right
    }
}

bool WriteBmp(const std::string& path, const uint8_t* bits, int rowBytes) {
    BITMAPFILEHEADER file{};
    BITMAPINFOHEADER info{};
    info.biSize = sizeof info;
    info.biWidth = kSide;
    info.biHeight = -kSide;  // top-down, as drawn
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + rowBytes * kSide;
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    bool ok = std::fwrite(&file, sizeof file, 1, out) == 1 && std::fwrite(&info, sizeof info, 1, out) == 1 &&
              std::fwrite(bits, size_t(rowBytes) * kSide, 1, out) == 1;
    return std::fclose(out) == 0 && ok;
}

bool Draw(const std::string& dir, int type, int amount, int ridges) {
    Picture p{type, amount, ridges, {}, {}, {}, {}, {}};
    InitHypotTable(p.hypot);
    Profile(p);

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kSide;
    info.bmiHeader.biHeight = -kSide;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dc || !bitmap) return false;
    HGDIOBJ kept = SelectObject(dc, bitmap);
    RECT square{0, 0, kSide, kSide};
    FillRect(dc, &square, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    FrameRect(dc, &square, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    const Pen pen{dc};
    if (type == 0) DrawAround(p, pen);
    if (type == 1) DrawOut(p, pen);
    if (type == 2) DrawPond(p, pen);
    GdiFlush();
    const std::string path = dir + "\\diagram_" + std::to_string(type) + "_" + std::to_string(amount) +
                             "_" + std::to_string(ridges) + ".bmp";
    const bool written = WriteBmp(path, static_cast<uint8_t*>(bits), (kSide * 3 + 3) & ~3);
    SelectObject(dc, kept);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || (argc - 2) % 3 != 0) {
        std::fprintf(stderr, "diagram-drawing: usage: DIR TYPE AMOUNT RIDGES [TYPE AMOUNT RIDGES ...]\n");
        return 2;
    }
    for (int i = 2; i + 2 < argc; i += 3)
        if (!Draw(argv[1], std::atoi(argv[i]), std::atoi(argv[i + 1]), std::atoi(argv[i + 2]))) {
            std::fprintf(stderr, "diagram-drawing: cannot draw or write %s %s %s\n", argv[i], argv[i + 1],
                         argv[i + 2]);
            return 1;
        }
    return 0;
}
