// Command lines the parser must refuse, each with a part of its one-line message.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cli/options.h"

struct RefusedArguments {
    std::vector<std::string> args;
    const char* message;  // a part of the message
};

// Every case is refused, with a message that holds its part.
template <size_t N>
void ExpectRefused(const RefusedArguments (&cases)[N]) {
    for (const RefusedArguments& c : cases) {
        SCOPED_TRACE(c.message);
        CliOptions o;
        std::string error;
        EXPECT_FALSE(ParseCommandLine(c.args, &o, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}
