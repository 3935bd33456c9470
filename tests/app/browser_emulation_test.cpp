/*
 * Checks the number computed from a major version, and that setting it stores one value named
 * after the running executable under both registry keys. Versions 10 and 11 give major * 1000 + 1,
 * version 9 gives 9999, and 8 gets the same value as 11.
 */
#include "app/browser_emulation.h"

#include <gtest/gtest.h>

#include "platform/core/program_folder.h"
#include "platform/core/registry_store.h"

namespace {

TEST(BrowserEmulation, ValueFollowsTheMajorVersionAndIsNamedAfterTheRunningProgram) {
    EXPECT_EQ(BrowserEmulationValue({9, 0, 8112, 16421}), 9999u);
    EXPECT_EQ(BrowserEmulationValue({10, 0, 9200, 16384}), 10001u);
    EXPECT_EQ(BrowserEmulationValue({11, 0, 9600, 19597}), 11001u);
    EXPECT_EQ(BrowserEmulationValue({8, 0, 7601, 17514}), 11001u);

    // The store outlives the test, so it is emptied before and after.
    platform::Registry().Clear();
    SetBrowserEmulation({9, 0, 0, 0});
    const std::string name = platform::ExecutablePath().filename().string();
    ASSERT_EQ(name, "app_tests");
    for (const char* key : {kBrowserEmulationKey32, kBrowserEmulationKey}) {
        EXPECT_EQ(platform::Registry().Dword(platform::RegistryRoot::LocalMachine, key, name), 9999u) << key;
    }
    EXPECT_FALSE(platform::Registry().Dword(platform::RegistryRoot::LocalMachine, kBrowserEmulationKey, "other"));
    platform::Registry().Clear();
}

}  // namespace
