// Result codes the module reports to the host (int16; 0 is success).
#pragma once

#include <cstdint>

constexpr int16_t resultOK = 0;
constexpr int16_t resultOutOfMemory = -108;
constexpr int16_t resultCancelled = -128;
constexpr int16_t resultBadSelector = -30100;
constexpr int16_t resultHostLacking = -30900;
constexpr int16_t resultStopped = 1;  // aborted, or the area is too large
constexpr int16_t resultDialogFailed = -1;

// Host selectors of ENTRYPOINT1.
constexpr int16_t selectorAbout = 0;
constexpr int16_t selectorParameters = 1;
constexpr int16_t selectorPrepare = 2;
constexpr int16_t selectorStart = 3;
constexpr int16_t selectorContinue = 4;
constexpr int16_t selectorFinish = 5;
