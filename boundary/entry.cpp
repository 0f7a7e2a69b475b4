// ENTRYPOINT1: creates the module's record on the first call and dispatches the
// host's selectors to their handlers.
#include "boundary/entry.h"

#include <cstring>

#include "dialog/dialog_state.h"
#include "engine/engine.h"
#include "params/params.h"

void* moduleInstance = nullptr;
FilterGlobals* currentGlobals = nullptr;
int32_t windows95Family = 0;
int32_t version4Shell = 0;
int32_t win32sHost = 0;

void InitGlobals(FilterGlobals* globals) {
    // A fresh record holds no tables, pool or source map: a host that calls Finish
    // (or Start) before Prepare must not meet stale pointers.
    std::memset(globals, 0, sizeof *globals);
    globals->dialogPhase = false;
    InitHypotTable(globals->hypotStorage);
    globals->reducedRate = false;
}

void DoAbout(FilterGlobals* globals) { ShowAboutBox(globals); }

static void Dispatch(int16_t selector, FilterGlobals* globals) {
    switch (selector) {
    case selectorAbout: DoAbout(globals); break;
    case selectorParameters:
        globals->dialogPhase = true;
        DoParameters(globals);
        break;
    case selectorPrepare: DoPrepare(globals); break;
    case selectorStart: DoStart(globals); break;
    case selectorContinue: DoContinue(globals); break;
    case selectorFinish: DoFinish(globals); break;
    default: globals->resultCode = resultBadSelector; break;
    }
    // A host may end a run after a failed Parameters or Prepare without calling
    // Finish, which is what clears the dialog phase: the next run must not inherit it.
    if (globals->resultCode != resultOK &&
        (selector == selectorParameters || selector == selectorPrepare))
        globals->dialogPhase = false;
}

extern "C" void ENTRYPOINT1(int16_t selector, void* block, intptr_t* dataSlot, int16_t* result) {
    if (*dataSlot == 0) {
        auto* fresh = reinterpret_cast<FilterGlobals*>(NewPtr(sizeof(FilterGlobals)));
        if (!fresh) {
            *result = resultOutOfMemory;
            return;
        }
        *dataSlot = reinterpret_cast<intptr_t>(fresh);
        InitGlobals(fresh);
    }
    FilterGlobals* globals = reinterpret_cast<FilterGlobals*>(*dataSlot);
    currentGlobals = globals;
    globals->hostBlock = block;
    globals->resultCode = resultOK;
    Dispatch(selector, globals);
    *result = globals->resultCode;
}

void SetVersionFlags(uint32_t versionWord) {
    const bool nonNT = (versionWord & 0x80000000u) != 0;
    const bool major4 = (versionWord & 0xFF) >= 4;
    windows95Family = nonNT && major4;
    win32sHost = nonNT && !major4;
    if (major4) version4Shell = true;
}
