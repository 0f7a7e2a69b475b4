// Scenarios of data: random and damaged parameters and scripts.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "boundary/result_codes.h"
#include "boundary/support.h"
#include "host/validate/groups.h"
#include "host/validate/kit.h"
#include "params/vocabulary.h"

namespace validation {

// Plays `runs` random sets of parameters through one Host, so each run filters the picture the
// last one left. Every draw comes from `numbers`, seeded by the caller: the same seed repeats the
// same runs, and a draw added or moved in the loop changes all the values drawn after it.
void RandomParameters(ScenarioCheck& check, int runs, uint64_t seed) {
    Numbers numbers(seed);
    const HostImage image = PatternImage(70, 90);
    Host host(check, image);
    for (int i = 0; i < runs; ++i) {
        const int32_t amount = numbers.Between(kAmountMin, kAmountMax), ridges = numbers.Between(kRidgesMin, kRidgesMax);
        const int style = numbers.Between(0, 2);
        // Top and left stop one short of the picture's 70 rows and 90 columns, and the other two
        // edges start one past them, so the rectangle is never empty. With top 69 the bottom can
        // only be 70.
        const int16_t top = int16_t(numbers.Between(0, 69)), left = int16_t(numbers.Between(0, 89));
        const HostRect rect{top, left, int16_t(numbers.Between(top + 1, 70)), int16_t(numbers.Between(left + 1, 90))};
        const bool selection = numbers.Coin();
        SessionOptions options;
        options.interpolation = numbers.Between(intpNearest, intpBicubic);
        host->SetOptions(options);
        host->SetSelection(selection ? RampSelection(image.rows, image.cols, numbers.Between(0, 89))
                                     : std::vector<uint8_t>());
        const std::string what = "Amount " + std::to_string(amount) + ", Ridges " + std::to_string(ridges) +
                                 ", " + kStyleTerms[style].commandName + (selection ? ", a selection" : "");
        // Taken before each run, since earlier runs have already changed the picture: only this
        // run's own changes may count as outside its rectangle.
        const HostImage before = host->Result();
        if (!host.ExpectSuccess(host->Run(Playing(Parameters(amount, ridges, style), rect)), what)) continue;
        check.Expect(Compare(before, host->Result(), rect).outside == 0, what + ": pixels outside changed");
        // RecordedValue gives an optional, so a key that was not recorded at all compares unequal
        // and fails here too.
        check.Expect(RecordedValue(host.Session(), keyAmount) == amount &&
                         RecordedValue(host.Session(), keyRidges) == ridges &&
                         RecordedValue(host.Session(), keyType) == int32_t(kStyleTerms[style].value),
                     what + ": recorded other parameters than it played");
        host.ExpectNothingHeld("after " + what);
    }
    // Drops whatever selection the last run drew, so that the closing check does not depend on it.
    host->SetSelection(std::vector<uint8_t>());
    host.ExpectAnswersLater("after random parameters");
}

// A damaged block: any int16 in each field. A Type outside 0 to 2 has no tables:
// -108 at the first Continue; everything else gives some picture.
void DamagedBlock(ScenarioCheck& check, const std::vector<int16_t>& values, int randomCases) {
    const HostImage image = PatternImage(80, 100);
    const HostRect rect{5, 10, 70, 90};
    Host host(check, image);
    // The cases below write straight into the module's parameter block, so one ordinary run has to
    // create it first.
    host.ExpectRun(RunRequest(), "a run creating the block");
    if (!check.Expect(host->Block().paramHandle != nullptr, "no parameter block after a run")) return;

    std::vector<StoredParameters> cases;
    // Each value makes six cases here, as Amount and as Ridges under each of the three valid
    // types, so a failure points to one field. The loop after this adds a seventh with the value
    // as Type. Five values would give 35 cases before the random ones.
    for (int16_t v : values)
        for (int16_t type = 0; type < 3; ++type) {
            cases.push_back({v, 5, type});
            cases.push_back({10, v, type});
        }
    for (int16_t v : values) cases.push_back({10, 5, v});
    Numbers numbers(0x5EED);
    // Amount and Ridges range over all of int16, but Type stays within -1 to 3: a wider range
    // would make nearly every case end at the refused type and leave the other two fields untried.
    for (int i = 0; i < randomCases; ++i)
        cases.push_back({int16_t(numbers.Between(-32768, 32767)), int16_t(numbers.Between(-32768, 32767)),
                         int16_t(numbers.Between(-1, 3))});

    for (size_t i = 0; i < cases.size(); ++i) {
        const StoredParameters& damaged = cases[i];
        const std::string what = "a stored block holding " + Text(damaged);
        // Odd cases run with a selection and even ones without, so inserting a case flips this for
        // all that follow.
        host->SetSelection(i % 2 ? RampSelection(image.rows, image.cols, 30) : std::vector<uint8_t>());
        // Written anew for every case, through the handle the block holds at that moment, so no
        // case depends on what the one before left stored.
        WriteStored(host->Block().paramHandle, damaged);
        RunRequest request;
        request.filterRect = rect;
        const HostImage before = host->Result();
        const RunOutcome outcome = host->Run(request);
        // {10, 5, 3} must fail at Continue, while {-32768, 5, 0} must succeed and keep to its
        // rectangle. Pixels are compared only after a success.
        if (damaged.type < 0 || damaged.type > 2) {
            host.ExpectFailure(outcome, resultOutOfMemory, selectorContinue, what);
        } else if (host.ExpectSuccess(outcome, what)) {
            check.Expect(Compare(before, host->Result(), rect).outside == 0, what + ": pixels outside changed");
        }
        // Asked of failed and successful runs alike: a refused type must also leave the run
        // finished and nothing held.
        host.ExpectFinished(outcome, what);
        host.ExpectNothingHeld("after " + what);
    }
    host->SetSelection(std::vector<uint8_t>());
    // The last case may have left an invalid type in the block, so valid parameters go back before
    // the closing check.
    WriteStored(host->Block().paramHandle, StoredParameters{10, 5, 2});
    host.ExpectAnswersLater("after damaged blocks");
}

namespace {

struct ScriptCase {
    const char* name;
    std::vector<ScriptItem> items;
    int32_t amount, ridges;  // recorded afterwards
    // An index into kStyleTerms, not the code a script carries.
    int style;
};

// Scripts are played over a block holding 42, 6, Pond ripples.
void ExpectScripts(ScenarioCheck& check, const std::vector<ScriptCase>& cases) {
    Host host(check, PatternImage(40, 60));
    for (const ScriptCase& c : cases) {
        // Repeated before every case, because a played script changes what is stored. A key that
        // is absent or ignored then shows up as 42, 6 or style 2 in the record.
        host.ExpectRun(Playing(Parameters(42, 6, 2)), "a run storing 42, 6, Pond ripples");
        const std::string what = std::string("a script with ") + c.name;
        if (!host.ExpectSuccess(host->Run(Playing(ScriptDescriptor{c.items})), what)) continue;
        const std::optional<int32_t> amount = RecordedValue(host.Session(), keyAmount);
        const std::optional<int32_t> ridges = RecordedValue(host.Session(), keyRidges);
        const std::optional<int32_t> style = RecordedValue(host.Session(), keyType);
        const bool matches = amount == c.amount && ridges == c.ridges && style == int32_t(kStyleTerms[c.style].value);
        check.Expect(matches, what + ": recorded " + std::to_string(amount.value_or(-999999)) + ", " +
                                  std::to_string(ridges.value_or(-999999)) + ", " +
                                  CodeText(uint32_t(style.value_or(0))) + "; expected " +
                                  std::to_string(c.amount) + ", " + std::to_string(c.ridges) + ", " +
                                  CodeText(kStyleTerms[c.style].value));
    }
    host.ExpectNothingHeld("after the scripts");
    host.ExpectAnswersLater("after the scripts");
}

}  // namespace

void Scripts(ScenarioCheck& check) {
    const int32_t kMin = std::numeric_limits<int32_t>::min(), kMax = std::numeric_limits<int32_t>::max();
    // The expected values state the rules for scripts: integers out of range are clamped (101
    // becomes 100, Ridges 0 becomes 1), the last of repeated keys wins, and unknown keys, wrong
    // kinds and unknown styles leave the stored value. A style counts by its value, whatever
    // enumeration it names.
    const std::vector<ScriptCase> cases = {
        {"the largest integers", {Integer(keyAmount, kMax), Integer(keyRidges, kMax)}, 100, 20, 2},
        {"the smallest integers", {Integer(keyAmount, kMin), Integer(keyRidges, kMin)}, -100, 1, 2},
        {"integers just outside", {Integer(keyAmount, 101), Integer(keyRidges, 0)}, 100, 1, 2},
        {"unknown keys",
         {Integer(FourCC("Xyzw"), 5), Code(FourCC("abcd"), valueAroundCenter), Integer(0, 7),
          Integer(0xFFFFFFFFu, kMin), Integer(keyAmount, 33)},
         33, 6, 2},
        {"repeated keys",
         {Integer(keyAmount, 10), Integer(keyAmount, -20), Integer(keyRidges, 3),
          Integer(keyRidges, 4), Code(keyType, kStyleTerms[0].value), Code(keyType, kStyleTerms[1].value)},
         -20, 4, 1},
        {"the wrong value kinds",
         {Code(keyAmount, valueAroundCenter), Code(keyRidges, 12), Integer(keyType, 0)}, 42, 6, 2},
        {"an unknown style", {Code(keyType, FourCC("Zzzz"))}, 42, 6, 2},
        {"a style of another enumeration", {ScriptItem{keyType, true, FourCC("Othr"), int32_t(kStyleTerms[0].value)}},
         42, 6, 0},
        {"no keys", {}, 42, 6, 2},
    };
    ExpectScripts(check, cases);
}

// Scripts of random keys, kinds and values: every run succeeds and records
// parameters within their ranges.
void RandomScripts(ScenarioCheck& check, int scripts, uint64_t seed) {
    // Three keys the module knows and two it does not. The index drawn below runs from 0 to 4 and
    // must follow the length of this array.
    const uint32_t keys[] = {keyAmount, keyRidges, keyType, FourCC("Rndm"), 0};
    Numbers numbers(seed);
    Host host(check, PatternImage(30, 40));
    for (int i = 0; i < scripts; ++i) {
        ScriptDescriptor script;
        const int32_t count = numbers.Between(0, 8);
        for (int32_t j = 0; j < count; ++j) {
            const uint32_t key = keys[numbers.Between(0, 4)];
            // Small values fall on both sides of the valid ranges often, which draws from the
            // whole int32 range would hardly ever do; those try the extremes instead.
            const int32_t value = numbers.Coin() ? numbers.Between(-300, 300)
                                                 : numbers.Between(std::numeric_limits<int32_t>::min(),
                                                                   std::numeric_limits<int32_t>::max());
            // The kind is drawn without regard to the key, so Amount may arrive as an enumeration
            // and Type as an integer. Keys may repeat, and must once a script has more than five
            // items.
            script.items.push_back(numbers.Coin() ? Integer(key, value) : ScriptItem{key, true, key, value});
        }
        const std::string what = "random script " + std::to_string(i + 1);
        if (!host.ExpectSuccess(host->Run(Playing(script)), what)) continue;
        // A missing key reads as -999, which lies outside both ranges and so fails the check
        // below.
        const int32_t amount = RecordedValue(host.Session(), keyAmount).value_or(-999);
        const int32_t ridges = RecordedValue(host.Session(), keyRidges).value_or(-999);
        const uint32_t style = uint32_t(RecordedValue(host.Session(), keyType).value_or(0));
        // Only the ranges are checked, not exact values: the block carries over from script to
        // script, so what is recorded may stem from an earlier one.
        check.Expect(amount >= kAmountMin && amount <= kAmountMax && ridges >= kRidgesMin && ridges <= kRidgesMax &&
                         std::any_of(std::begin(kStyleTerms), std::end(kStyleTerms),
                                     [&](const StyleTerms& terms) { return terms.value == style; }),
                     what + ": recorded " + std::to_string(amount) + ", " + std::to_string(ridges) + ", " +
                         CodeText(style));
    }
    host.ExpectNothingHeld("after random scripts");
    host.ExpectAnswersLater("after random scripts");
}

}  // namespace validation
