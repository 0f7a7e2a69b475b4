// The scripting callbacks: a playing script's keys into the parameter block at
// Prepare, the block's values into the host's recording at Finish.
#include "params/params.h"

namespace {

// A style or a value that is none of the three stands for "Pond ripples".
uint32_t TypeCode(WaveStyle type) {
    for (const StyleTerms& terms : kStyleTerms)
        if (terms.style == type) return terms.value;
    return valuePondRipples;
}

WaveStyle TypeFromCode(uint32_t code) {
    for (const StyleTerms& terms : kStyleTerms)
        if (terms.value == code) return terms.style;
    return stylePondRipples;
}

// Each cell starts at the value the block holds, so a reader that fails without
// writing its cell leaves that parameter as it was.
void ReadPinned(const DescriptorReader* reader, DescriptorToken token, int32_t min, int32_t max,
                int16_t* parameter) {
    if (!reader->getPinnedInteger) return;
    int32_t value = *parameter;
    reader->getPinnedInteger(token, min, max, &value);
    *parameter = int16_t(value);
}

void ReadType(const DescriptorReader* reader, DescriptorToken token, WaveStyle* parameter) {
    if (!reader->getEnumerated) return;
    uint32_t code = TypeCode(*parameter);
    reader->getEnumerated(token, &code);
    *parameter = TypeFromCode(code);
}

// The first failure of the writes is the one reported; a later success never hides it.
void KeepFirstFailure(int16_t* result, int16_t written) {
    if (*result == resultOK) *result = written;
}

}  // namespace

uint8_t ReadScriptParams(void* record, ScriptingParams* scripting, DescriptorToken* token,
                         int16_t* result) {
    auto* globals = static_cast<FilterGlobals*>(record);
    globals->dialogPhase = scripting->playMode == 1;

    const DescriptorReader* reader = scripting->reader;
    ParamHandle* stored = ParamBlockOf(globals);
    if (!reader->nextKey || !stored) {
        *result = resultHostLacking;
        return false;
    }
    uint32_t key = 0;
    while (reader->nextKey(*token, &key, nullptr, nullptr) && *result == resultOK) {
        if (key == keyAmount) ReadPinned(reader, *token, kAmountMin, kAmountMax, &stored->Amount);
        else if (key == keyRidges) ReadPinned(reader, *token, kRidgesMin, kRidgesMax, &stored->Ridges);
        else if (key == keyType) ReadType(reader, *token, &stored->Type);
    }
    return *result == resultOK;
}

uint8_t WriteScriptParams(void* record, ScriptingParams* scripting, DescriptorToken* token,
                          int16_t* result) {
    scripting->recordMode = 0;
    const DescriptorWriter* writer = scripting->writer;
    const ParamHandle* stored = ParamBlockOf(static_cast<FilterGlobals*>(record));
    if (!stored) return *result == resultOK;  // no block was ever created: nothing to record
    if (!writer->putInteger || !writer->putEnumerated) {
        *result = resultHostLacking;
        return false;
    }
    KeepFirstFailure(result, writer->putInteger(*token, keyAmount, stored->Amount));
    KeepFirstFailure(result, writer->putInteger(*token, keyRidges, stored->Ridges));
    KeepFirstFailure(result, writer->putEnumerated(*token, keyType, typeWaveType, TypeCode(stored->Type)));
    return *result == resultOK;
}
