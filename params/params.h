// The three parameters: the host-kept block that persists them between runs, and
// the scripting callbacks that read a playing script and record a run.
#pragma once

#include <cstdint>

#include "boundary/filter_globals.h"

// The host-kept block, created with NewHandle at 52 bytes and reached through the
// handle (two dereferences) on every access; the host owns it once created.
struct ParamHandle {
    int16_t Amount;  // -100 to 100
    int16_t Ridges;  // 1 to 20
    int16_t Type;    // 0, 1 or 2
    uint8_t reserved[46];
};
static_assert(sizeof(ParamHandle) == 52);

constexpr int16_t kDefaultAmount = 10;
constexpr int16_t kDefaultRidges = 5;
constexpr int16_t kDefaultType = 2;
constexpr int16_t kAmountMin = -100, kAmountMax = 100;
constexpr int16_t kRidgesMin = 1, kRidgesMax = 20;

// Scripting keys and values.
constexpr uint32_t keyAmount = FourCC("Amnt");
constexpr uint32_t keyRidges = FourCC("NmbR");
constexpr uint32_t keyType = FourCC("WvTy");
constexpr uint32_t typeWaveType = FourCC("WvTy");
constexpr uint32_t valueAroundCenter = FourCC("ArnC");
constexpr uint32_t valueOutFromCenter = FourCC("OtFr");
constexpr uint32_t valuePondRipples = FourCC("PndR");

// Handler of Parameters: creates the block with the defaults when there is none,
// then checks the host's capability.
void DoParameters(FilterGlobals* globals);
// true: the defaults into the block; false: currentGlobals' values into the block.
void WriteParamHandle(bool defaults);
// The block's three values into currentGlobals.
void ReadParamHandle();

// The host-kept block of a record's call, or null when none exists yet.
ParamHandle* ParamBlockOf(const FilterGlobals* globals);
inline ParamHandle* CurrentParamBlock() { return ParamBlockOf(currentGlobals); }

// Descriptor callbacks, called by the support library (see UtilReadDescriptors).
uint8_t ReadScriptParams(void* globals, ScriptingParams* scripting, DescriptorToken* token,
                         int16_t* result);
uint8_t WriteScriptParams(void* globals, ScriptingParams* scripting, DescriptorToken* token,
                          int16_t* result);
