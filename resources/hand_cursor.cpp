// The hand cursor "HAND" that the preview shows while the pointer is over the
// image, which can then be dragged: an open hand with its fingers up, a one-pixel
// black outline filled with white, in the top-left 16 x 16 pixels of a 32 x 32
// monochrome cursor whose other pixels are transparent.
#include <cstring>
#include <iterator>

#include "resources/resgen.h"

namespace {

// '#' black outline, 'o' white inside, '.' transparent. The hot spot (7, 7) is in
// the middle finger, just above the palm.
const char* const kPicture[] = {
    ".......##.......",
    "....###oo###....",
    "...#oo#oo#oo#...",
    "...#oo#oo#oo###.",
    "...#oo#oo#oo#oo#",
    "...#oo#oo#oo#oo#",
    ".###oo#oo#oo#oo#",
    "#oo#oo#oo#oo#oo#",
    "#oooooooooooooo#",
    ".#ooooooooooooo#",
    "..#oooooooooooo#",
    "...#oooooooooo#.",
    "....#ooooooooo#.",
    ".....#ooooooo#..",
    ".....#ooooooo#..",
    ".....#########..",
};

constexpr int kSize = 32;  // pixels, square
constexpr int kPictureSize = int(std::size(kPicture));
static_assert(kPictureSize <= kSize);
constexpr int kHotX = 7;
constexpr int kHotY = 7;
constexpr int kRowBytes = kSize / 8;  // one bit per pixel, rows of 32-bit words
constexpr int kMaskBytes = kRowBytes * kSize;
constexpr int kBitmapHeaderBytes = 40;
constexpr int kPaletteBytes = 2 * 4;
constexpr int kImageBytes = kBitmapHeaderBytes + kPaletteBytes + 2 * kMaskBytes;
constexpr int kFileHeaderBytes = 6 + 16;

}  // namespace

bool BuildHandCursorFile(Bytes* file, std::string* error) {
    // The two masks, top row first: colour (1 white, 0 black) and transparency
    // (1 shows what lies below).
    uint8_t colour[kSize][kRowBytes] = {};
    uint8_t transparent[kSize][kRowBytes];
    std::memset(transparent, 0xFF, sizeof transparent);
    for (int y = 0; y < kPictureSize; ++y) {
        if (std::strlen(kPicture[y]) != size_t(kPictureSize)) {
            *error = "hand cursor: the picture is not square";
            return false;
        }
        for (int x = 0; x < kPictureSize; ++x) {
            uint8_t bit = uint8_t(0x80 >> (x % 8));
            switch (kPicture[y][x]) {
            case '.': break;
            case '#': transparent[y][x / 8] &= uint8_t(~bit); break;
            case 'o':
                transparent[y][x / 8] &= uint8_t(~bit);
                colour[y][x / 8] |= bit;
                break;
            default: *error = "hand cursor: unknown character in the picture"; return false;
            }
        }
    }

    Bytes& out = *file;
    out.clear();
    // File header and its one directory entry.
    PutU16(out, 0);
    PutU16(out, 2);  // a cursor file
    PutU16(out, 1);  // one image
    out.push_back(kSize);
    out.push_back(kSize);
    out.push_back(2);  // colours
    out.push_back(0);
    PutU16(out, kHotX);
    PutU16(out, kHotY);
    PutU32(out, kImageBytes);
    PutU32(out, kFileHeaderBytes);
    // The image: a bitmap header whose height counts both masks, a black and
    // white palette, then the colour and transparency masks, bottom row first.
    PutU32(out, kBitmapHeaderBytes);
    PutU32(out, kSize);
    PutU32(out, 2 * kSize);
    PutU16(out, 1);  // planes
    PutU16(out, 1);  // bits per pixel
    PutU32(out, 0);  // uncompressed
    PutU32(out, 2 * kMaskBytes);
    for (int i = 0; i < 4; ++i) PutU32(out, 0);  // resolution and palette counts
    PutU32(out, 0x00000000);                    // index 0: black
    PutU32(out, 0x00FFFFFF);                    // index 1: white
    for (int y = kSize - 1; y >= 0; --y) out.insert(out.end(), colour[y], colour[y] + kRowBytes);
    for (int y = kSize - 1; y >= 0; --y)
        out.insert(out.end(), transparent[y], transparent[y] + kRowBytes);
    return true;
}
