// The filter's parameters as the module and its hosts both name them: the
// styles, the ranges and defaults, the scripting keys and values, and the largest
// area a run accepts. A host may include this header to speak the module's terms.
#pragma once

#include <cstdint>

#include "boundary/host_block.h"

// The ripples' style, as the parameter block and the globals keep it. A damaged
// block may hold any int16: the engine builds no tables for such a value.
enum WaveStyle : int16_t {
    styleAroundCenter = 0,
    styleOutFromCenter = 1,
    stylePondRipples = 2,
};

constexpr int16_t kAmountMin = -100, kAmountMax = 100;
constexpr int16_t kRidgesMin = 1, kRidgesMax = 20;
constexpr int16_t kDefaultAmount = 10;
constexpr int16_t kDefaultRidges = 5;
constexpr WaveStyle kDefaultStyle = stylePondRipples;

// Scripting keys, the style's enumeration and its values.
constexpr uint32_t keyAmount = FourCC("Amnt");
constexpr uint32_t keyRidges = FourCC("NmbR");
constexpr uint32_t keyType = FourCC("WvTy");
constexpr uint32_t typeWaveType = FourCC("WvTy");
constexpr uint32_t valueAroundCenter = FourCC("ArnC");
constexpr uint32_t valueOutFromCenter = FourCC("OtFr");
constexpr uint32_t valuePondRipples = FourCC("PndR");
// The scripting class and event that the keys belong to.
constexpr uint32_t kScriptClass = FourCC("Fltr");
constexpr uint32_t kScriptEvent = FourCC("WvLe");

// Each style with its scripting value, its title and its name on a command line.
struct StyleTerms {
    WaveStyle style;
    uint32_t value;
    const char* title;
    const char* commandName;
};
inline constexpr StyleTerms kStyleTerms[] = {
    {styleAroundCenter, valueAroundCenter, "Around center", "around"},
    {styleOutFromCenter, valueOutFromCenter, "Out from center", "out"},
    {stylePondRipples, valuePondRipples, "Pond ripples", "pond"},
};

// Prepare refuses an area whose larger side, doubled, exceeds this: sides of up
// to 11500 pixels run.
constexpr int32_t kLargestDoubledSide = 23000;
