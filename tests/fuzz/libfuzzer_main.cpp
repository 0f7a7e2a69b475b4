// libFuzzer's entry for one target, named at compile time by WAVELLE_FUZZ_TARGET.
#include "tests/fuzz/fuzz_targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return WAVELLE_FUZZ_TARGET(data, size);
}
