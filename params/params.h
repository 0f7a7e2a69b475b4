// The three parameters: the host-kept block that persists them between runs, and
// the scripting callbacks that read a playing script and record a run.
#pragma once

#include <cstdint>

#include "boundary/filter_globals.h"
#include "params/vocabulary.h"

// The host-kept block, created with NewHandle at 52 bytes and reached through the
// handle (two dereferences) on every access; the host owns it once created.
struct ParamHandle {
    int16_t Amount;  // kAmountMin to kAmountMax
    int16_t Ridges;  // kRidgesMin to kRidgesMax
    WaveStyle Type;
    uint8_t reserved[46];
};
static_assert(sizeof(ParamHandle) == 52);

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
