// The command line of `validate`: its options, and the messages for the others.
#include <gtest/gtest.h>

#include "host/cli/options.h"
#include "tests/common/refused_arguments.h"

namespace {

TEST(ValidateCommandLine, OptionsAndDefaults) {
    CliOptions o;
    std::string error;
    // A failed parse ends the test here, since the fields checked below would then say nothing
    // about the defaults.
    ASSERT_TRUE(ParseCommandLine({"validate"}, &o, &error)) << error;
    EXPECT_EQ(o.command, Command::Validate);
    EXPECT_FALSE(o.quick);
    EXPECT_EQ(o.timeoutSeconds, 60);
    EXPECT_TRUE(o.module.empty() && o.scenario.empty());
    // This parse reuses `o`, and its four options each carry a value other than the default
    // checked above (timeout 5 against 60, for one), so an option that is parsed but not stored
    // shows up below.
    ASSERT_TRUE(ParseCommandLine({"validate", "--quick", "--module", "m.dll", "--timeout", "5", "--scenario",
                                  "order/about-first"},
                                 &o, &error))
        << error;
    EXPECT_TRUE(o.quick);
    EXPECT_EQ(o.module, "m.dll");
    EXPECT_EQ(o.timeoutSeconds, 5);
    EXPECT_EQ(o.scenario, "order/about-first");
}

TEST(ValidateCommandLine, UsageErrorsNameTheProblem) {
    // The timeout rows cover 0, just below the lowest accepted value, a word instead of a number,
    // and an option with nothing after it. Some rows hold only the start of a text that another
    // row gives at greater length.
    const RefusedArguments cases[] = {
        {{"validate", "--amount", "5"}, "validate takes only --module FILE, --quick and --timeout S"},
        {{"validate", "--dialog"}, "validate takes only"},
        {{"validate", "--timeout", "0"}, "--timeout must be an integer from 1 to 3600 (got '0')"},
        {{"validate", "--timeout", "soon"}, "--timeout must be an integer from 1 to 3600"},
        {{"validate", "--timeout"}, "--timeout needs a value"},
        {{"validate", "m.dll"}, "validate takes no file names other than --module FILE"},
    };
    ExpectRefused(cases);
}

}  // namespace
