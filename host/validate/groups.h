// The validator's scenarios, group by group: each function runs one scenario (or
// one of a family, by its arguments) on a fresh Host of the kit.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "host/validate/scenarios.h"

namespace validation {

// Call orders: the steps in the orders a host may call them.
void AboutFirst(ScenarioCheck& check);
void PrepareWithoutParameters(ScenarioCheck& check);
void ParametersTwice(ScenarioCheck& check);
void TwoRuns(ScenarioCheck& check);
void FinishAfterPrepare(ScenarioCheck& check);
void FinishAfterFailedStart(ScenarioCheck& check);
void FinishAfterAbort(ScenarioCheck& check);
void NoFinish(ScenarioCheck& check);
void FinishTwice(ScenarioCheck& check);
void SelectorsOutOfRange(ScenarioCheck& check);
void DialogPass(ScenarioCheck& check);

// The settings dialog failing as it is set up: a window class of the module's
// taken (the dialog's code `expected`), a dialog window the system refuses.
void DialogClassTaken(ScenarioCheck& check, const char* className, int16_t expected);
void DialogCannotOpen(ScenarioCheck& check);
// The dialog of a copy of the module whose string `stringId` (a style name or the
// list's end mark) cannot load: -108 as it is set up, nothing held, and again on a
// second run; the module's own dialog still opens.
void DialogStyleNameMissing(ScenarioCheck& check, uint16_t stringId);

// Allocation failures: each allocation of a run failed in turn; `style` indexes
// kStyleTerms.
void AllocationFailures(ScenarioCheck& check, int style, bool selection);

// Aborts: at a chosen row of a chosen tile, and with every worker busy.
enum Place { kFirst, kMiddle, kLast };
inline const char* const kPlaceNames[] = {"first", "middle", "last"};
void AbortAt(ScenarioCheck& check, Place tile, Place row);
void AbortWithEveryWorker(ScenarioCheck& check);

// Geometry: image sizes, filter rectangles and aspects.
void Geometry(ScenarioCheck& check, int32_t cols, int32_t rows);
void FilterRectangles(ScenarioCheck& check);
void Aspects(ScenarioCheck& check, std::initializer_list<int32_t> scales);

// The host's services: missing, silent or unusual ones.
void NoScripting(ScenarioCheck& check);
void MissingService(ScenarioCheck& check, bool propertyServices);
void SilentGetProperty(ScenarioCheck& check);
void NoCapability(ScenarioCheck& check);
void Selections(ScenarioCheck& check);
void LayerPlanes(ScenarioCheck& check);
void Interpolations(ScenarioCheck& check);
void NoMemory(ScenarioCheck& check);

// Data: random and damaged parameters and scripts.
void RandomParameters(ScenarioCheck& check, int runs, uint64_t seed);
void DamagedBlock(ScenarioCheck& check, const std::vector<int16_t>& values, int randomCases);
void Scripts(ScenarioCheck& check);
void RandomScripts(ScenarioCheck& check, int scripts, uint64_t seed);

// The preview's failure paths, on a dialog run whose preview is shown: allocations
// first to last from the dialog's start on failing in turn (the preview's main
// buffer, spare, transparency and each mask plane among them), and advanceStateProc
// answering `code` from call `from` on (the first request is the proxy's, the
// second the filtered render's).
void PreviewAllocationFailures(ScenarioCheck& check, int32_t first, int32_t last);
void PreviewHostAnswer(ScenarioCheck& check, int16_t code, int32_t from, const std::string& what);
// A host that announces more layer and inverted masks for the output than for the
// input: a run without the dialog, or one whose preview is reduced and then
// magnified.
void MoreOutputMasks(ScenarioCheck& check, bool magnifiedPreview);

}  // namespace validation
