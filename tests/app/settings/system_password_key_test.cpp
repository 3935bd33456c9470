/*
 * Checks how the 24-byte password key is chosen: the built-in one, unless the SystemPasswordKey
 * entry of Config.ini holds exactly 48 hexadecimal digits. Each case rewrites Config.ini and asks
 * again, so an answer kept from an earlier call would fail.
 */
#include <gtest/gtest.h>

#include "app/settings/net3g_settings.h"
#include "tests/app/settings/settings_fixture.h"

namespace settingstest {
namespace {

using SystemPasswordKeyTest = SettingsFixture;

constexpr std::array<uint8_t, 24> kRecorderKey = {0x9b, 0x4f, 0xa1, 0xc6, 0x7e, 0x3d, 0x28, 0xf0,
                                                  0xb5, 0xa9, 0xc4, 0xe1, 0x7d, 0x6f, 0x3b, 0x2a,
                                                  0x8e, 0x0c, 0x5d, 0x9f, 0x1a, 0x7b, 0x4c, 0x63};

TEST_F(SystemPasswordKeyTest, IsTheRecordersKeyUnlessConfigIniNamesAnother) {
    // Starts as true to show that the call clears the flag itself.
    bool malformed = true;
    EXPECT_EQ(SystemPasswordKey(&malformed), kRecorderKey);  // no Config.ini
    EXPECT_FALSE(malformed);

    WriteConfig("[Config]\r\nSystemPasswordKey = 00A5C20211FF2E81DCC2DF62AD19189258B82B388B741718\r\n");
    const std::array<uint8_t, 24> named = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                           12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
    EXPECT_EQ(SystemPasswordKey(&malformed), named);
    EXPECT_FALSE(malformed);

    // In order: empty, 4 bytes, 25 bytes, and 24 pairs of which the last is not hexadecimal.
    for (const char* unusable : {"", "00010203", "000102030405060708090a0b0c0d0e0f101112131415161718",
                                 "000102030405060708090a0b0c0d0e0f10111213141516zz"}) {
        WriteConfig(std::string("[Config]\r\nSystemPasswordKey=") + unusable + "\r\n");
        EXPECT_EQ(SystemPasswordKey(&malformed), kRecorderKey) << unusable;
        EXPECT_EQ(malformed, *unusable != '\0') << unusable;  // an empty value is a missing one
    }
}

}  // namespace
}  // namespace settingstest
