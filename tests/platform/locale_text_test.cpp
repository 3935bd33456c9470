#include "platform/core/locale_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

TEST(LocaleText, PlainTextPassesAndBytesInvalidInTheLocaleAreRefused) {
    EXPECT_EQ(platform::LocaleTextToUtf8("Driver 01"), "Driver 01");
    EXPECT_EQ(platform::LocaleTextToUtf8(""), "");
    // Valid in no character set the tests run under (ASCII or UTF-8).
    EXPECT_EQ(platform::LocaleTextToUtf8("ab\xFF"), std::nullopt);
}

}  // namespace

namespace {

TEST(LocaleText, TextsGoIntoTheLocaleWithAQuestionMarkForWhatItCannotHold) {
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    EXPECT_EQ(platform::Utf8ToLocaleText("B\xC3\xA9" "123"), "B\xC3\xA9" "123");
    std::setlocale(LC_CTYPE, "C");
    EXPECT_EQ(platform::Utf8ToLocaleText("a\xC3\xA9" "b\xE2\x82\xAC"), "a?b?");  // one mark per character
    EXPECT_EQ(platform::Utf8ToLocaleText("a\xFF" "b"), "a?b");                  // no UTF-8 at all
    std::setlocale(LC_CTYPE, previous.c_str());
}

}  // namespace
