/*
 * Loads the module on first use and keeps it in a function static for later calls.
 */
#include <gtest/gtest.h>

#include "host/session/module_win.h"
#include "tests/end_to_end/the_module.h"

EntryPoint TheModule() {
    static LoadedModule module;
    if (!module.entry) {
        std::string error;
        EXPECT_TRUE(LoadFilterModule(DefaultModulePath(), &module, &error)) << error;
    }
    return module.entry;
}
