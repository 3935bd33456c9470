#include "platform/core/locale_text.h"

#include <gtest/gtest.h>

namespace {

TEST(LocaleText, PlainTextPassesAndBytesInvalidInTheLocaleAreRefused) {
    EXPECT_EQ(platform::LocaleTextToUtf8("Driver 01"), "Driver 01");
    EXPECT_EQ(platform::LocaleTextToUtf8(""), "");
    // Valid in no character set the tests run under (ASCII or UTF-8).
    EXPECT_EQ(platform::LocaleTextToUtf8("ab\xFF"), std::nullopt);
}

}  // namespace
