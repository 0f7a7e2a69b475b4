// The host-kept parameter block: created with the defaults on the first Parameters
// or Prepare step that finds none, copied into and out of the module's record.
#include "params/params.h"

// Null means no block yet; a non-null handle is dereferenced at once, so it must already hold a
// valid block.
ParamHandle* ParamBlockOf(const FilterGlobals* globals) {
    Handle handle = FilterBlock(globals)->paramHandle;
    return handle ? reinterpret_cast<ParamHandle*>(*handle) : nullptr;
}

// The block must exist before either direction of use, and its reserved bytes stay untouched.
void WriteParamHandle(bool defaults) {
    ParamHandle* stored = CurrentParamBlock();
    if (defaults) {
        stored->Amount = kDefaultAmount;
        stored->Ridges = kDefaultRidges;
        stored->Type = kDefaultStyle;
    } else {
        stored->Amount = currentGlobals->Amount;
        stored->Ridges = currentGlobals->Ridges;
        stored->Type = currentGlobals->Type;
    }
}

// Values are copied as they stand, so a Type outside the three styles reaches currentGlobals
// unchanged.
void ReadParamHandle() {
    const ParamHandle* stored = CurrentParamBlock();
    currentGlobals->Amount = stored->Amount;
    currentGlobals->Ridges = stored->Ridges;
    currentGlobals->Type = stored->Type;
}

void DoParameters(FilterGlobals* globals) {
    FilterParamBlock* block = FilterBlock(globals);
    if (!block->paramHandle) {
        Handle handle = NewHandle(sizeof(ParamHandle));
        if (!handle) {
            globals->resultCode = resultOutOfMemory;
            return;
        }
        // Comes before WriteParamHandle, which finds the block through currentGlobals and this
        // field; `globals` must therefore be that same record.
        block->paramHandle = handle;
        WriteParamHandle(true);
        globals->Amount = kDefaultAmount;
        globals->Ridges = kDefaultRidges;
        globals->Type = kDefaultStyle;
    }
    // Checked for an existing block too; a block just created stays attached even when this fails.
    if (block->hostCapability < 1) globals->resultCode = resultHostLacking;
}
