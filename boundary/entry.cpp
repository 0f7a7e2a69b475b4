// ENTRYPOINT1: creates the module's record on the first call and dispatches the
// host's selectors to their handlers.
#include "boundary/entry.h"

#include "dialog/dialog_state.h"
#include "engine/engine.h"
#include "params/params.h"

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
