/*
 * Checks the base page's helpers that match a list item's text with a number and that fit a text
 * into the card's bytes. The byte counts depend on the process's locale, so the second test
 * switches it.
 */
#include "ui/config/base_config_values.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

TEST(BaseConfigValues, ListItemsMatchTheNumbersAtTheirStartAndEnd) {
    struct Case {
        const char* item;
        int value;
        bool matches;
    } cases[] = {
        {"25(PAL) / 30(NTSC)", 25, true}, {"25(PAL) / 30(NTSC)", 30, true}, {"25(PAL) / 30(NTSC)", 0, false},
        {"15", 15, true},  {"15", 1, false}, {"-5", -5, true}, {"Off", 0, true},  // no number reads as 0
        {"5 Minutes", 5, true}, {"10 Minutes", 5, false}, {"10 Minutes", 0, true},  // " Minutes" reads as 0
    };
    for (const Case& c : cases) EXPECT_EQ(ItemMatchesNumber(c.item, c.value), c.matches) << c.item << " " << c.value;
}

TEST(BaseConfigValues, TextsAreCutToTheCardsBytesBetweenCharacters) {
    // Copied into a string because a later setlocale call may overwrite the returned text.
    const std::string previous = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    EXPECT_EQ(CutToCardBytes(QString(20, 'a'), 16), QString(16, 'a'));
    EXPECT_EQ(CutToCardBytes(QString(10, QChar(0xE9)), 16), QString(8, QChar(0xE9)));  // two bytes each
    // 15 + 2 bytes are one too many, so the last character goes whole and 15 bytes stay.
    EXPECT_EQ(CutToCardBytes("abcdefghijklmno" + QString(QChar(0xE9)), 16), "abcdefghijklmno");
    EXPECT_EQ(FromCardText(ToCardText(QString(QChar(0xE9)))), QString(QChar(0xE9)));
    std::setlocale(LC_CTYPE, "C");
    EXPECT_EQ(CutToCardBytes(QString(20, QChar(0xE9)), 16), QString(16, QChar(0xE9)));  // one "?" each
    // The locale belongs to the whole process, so later tests need the old one back.
    std::setlocale(LC_CTYPE, previous.c_str());
}

}  // namespace
