// Every scenario of the validator in this process, on the linked module: under
// AddressSanitizer and UndefinedBehaviorSanitizer a fault the scenario provokes
// shows as a report here even where the module's answers look right.
#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "boundary/entry.h"
#include "host/validate/scenarios.h"

namespace {

class Validation : public testing::TestWithParam<const Scenario*> {};

TEST_P(Validation, ModuleSurvivesTheScenario) {
    const ScenarioReport report = RunScenario(*GetParam(), ENTRYPOINT1, ValidationPlatform());
    for (const std::string& failure : report.failures) ADD_FAILURE() << failure;
    // The scenarios of the module's windows: the Windows build's validator runs them.
    if (report.failures.empty() && !report.notRun.empty()) GTEST_SKIP() << report.notRun;
}

std::vector<const Scenario*> AllScenarios() {
    std::vector<const Scenario*> list;
    for (const Scenario& scenario : ValidationScenarios()) list.push_back(&scenario);
    return list;
}

std::string TestName(const testing::TestParamInfo<const Scenario*>& info) {
    std::string name = info.param->name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Scenarios, Validation, testing::ValuesIn(AllScenarios()), TestName);

TEST(ValidationList, NamesAreUniqueAndTheQuickSetCoversEveryGroup) {
    std::set<std::string> names, groups, quickGroups;
    for (const Scenario& scenario : ValidationScenarios()) {
        EXPECT_TRUE(names.insert(scenario.name).second) << scenario.name;
        EXPECT_EQ(FindScenario(scenario.name), &scenario);
        const std::string group = scenario.name.substr(0, scenario.name.find('/'));
        groups.insert(group);
        if (scenario.quick) quickGroups.insert(group);
    }
    EXPECT_EQ(groups, quickGroups);
    EXPECT_EQ(FindScenario("no/such-scenario"), nullptr);
}

}  // namespace
