#include "host/bench/picture.h"

#include <algorithm>
#include <vector>

#include "boundary/support.h"

namespace {

// A hash of a pixel's place: the grain of the picture.
uint32_t Grain(uint32_t row, uint32_t col) {
    uint32_t h = row * 0x9E3779B1u ^ col * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 13;
    return h;
}

uint8_t Byte(int32_t value) { return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value); }

// A soft disc: its centre and radius as fractions (1/1000) of the picture, a colour.
struct Disc {
    int32_t row, col, radius;
    uint8_t colour[3];
};
const Disc kDiscs[] = {
    {620, 240, 180, {200, 60, 40}},   {700, 700, 230, {40, 140, 60}},  {300, 520, 90, {250, 230, 120}},
    {850, 450, 140, {90, 70, 50}},    {450, 880, 110, {180, 180, 200}},
};

// A hard-edged block: top, left, bottom, right in 1/1000 of the picture, a colour.
struct Block {
    int32_t top, left, bottom, right;
    uint8_t colour[3];
};
const Block kBlocks[] = {
    {550, 80, 1000, 160, {70, 70, 80}},  {480, 820, 1000, 900, {120, 110, 100}},
    {880, 0, 1000, 1000, {60, 90, 40}},
};

}  // namespace

HostImage MakeBenchImage(int32_t rows, int32_t cols) {
    HostImage image = MakeImage(rows, cols, 3, 0);
    const int64_t side = std::max(rows, cols);
    // Soft light and shade over everything: two slow waves across and down, from
    // the library's exact sine and cosine (Fract) so that every build agrees.
    std::vector<int32_t> across(static_cast<size_t>(cols)), down(static_cast<size_t>(rows));
    for (int32_t c = 0; c < cols; ++c)
        across[size_t(c)] = int32_t(int64_t(9) * FracSin(Fixed(int64_t(c) * 9 * kFixedOne / cols)) >> 30);
    for (int32_t r = 0; r < rows; ++r)
        down[size_t(r)] = int32_t(int64_t(7) * FracCos(Fixed(int64_t(r) * 13 * kFixedOne / rows)) >> 30);
    for (int32_t r = 0; r < rows; ++r) {
        uint8_t* out = image.PixelAt(r, 0);
        // The sky: a vertical gradient, lighter towards the horizon.
        const int32_t sky[3] = {int32_t(70 + int64_t(r) * 120 / rows), int32_t(110 + int64_t(r) * 90 / rows),
                                int32_t(210 - int64_t(r) * 40 / rows)};
        for (int32_t c = 0; c < cols; ++c, out += 3) {
            int32_t value[3] = {sky[0], sky[1], sky[2]};
            for (const Disc& disc : kDiscs) {
                const int64_t dr = int64_t(r) - int64_t(disc.row) * rows / 1000;
                const int64_t dc = int64_t(c) - int64_t(disc.col) * cols / 1000;
                const int64_t radius = disc.radius * side / 1000;
                const int64_t outside = dr * dr + dc * dc - radius * radius;
                // Full colour inside, fading over a band of about a tenth of the radius,
                // lit from the upper left.
                const int64_t band = radius * radius / 5 + 1;
                if (outside >= band) continue;
                const int32_t weight = outside <= 0 ? 256 : int32_t(256 - outside * 256 / band);
                const int32_t shade = int32_t(-(dr + dc) * 40 / (radius + 1));
                for (int k = 0; k < 3; ++k) value[k] += (disc.colour[k] + shade - value[k]) * weight / 256;
            }
            for (const Block& block : kBlocks)
                if (r * 1000 >= int64_t(block.top) * rows && r * 1000 < int64_t(block.bottom) * rows &&
                    c * 1000 >= int64_t(block.left) * cols && c * 1000 < int64_t(block.right) * cols)
                    for (int k = 0; k < 3; ++k) value[k] = block.colour[k] + ((c / 7 + r / 11) % 3) * 8;
            const uint32_t grain = Grain(uint32_t(r), uint32_t(c));
            const int32_t light = across[size_t(c)] + down[size_t(r)];
            for (int k = 0; k < 3; ++k) out[k] = Byte(value[k] + light + int32_t((grain >> (8 * k)) & 15) - 8);
        }
    }
    return image;
}
