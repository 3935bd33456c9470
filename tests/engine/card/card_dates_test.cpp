#include "engine/card/card_dates.h"

#include <gtest/gtest.h>

#include "tests/support/scoped_env.h"

namespace engine {
namespace {

TEST(CardDatesTest, YearByteCountsFrom1800) {
    DateBytes date{224, 3, 15, 10, 20, 30};
    std::tm fields = TmFromDateBytes(date);
    EXPECT_EQ(fields.tm_year + 1900, 2024);
    EXPECT_EQ(fields.tm_mon, 2);
    EXPECT_EQ(fields.tm_mday, 15);
    EXPECT_EQ(DateBytesFromTm(fields), date);
}

TEST(CardDatesTest, LegacyDatesAreLocalStandardTime) {
    struct Case {
        const char* tz;
        DateBytes date;
        std::time_t expected;
    } cases[] = {
        {"UTC0", {224, 1, 1, 0, 0, 0}, 1704067200},
        {"CET-1CEST,M3.5.0,M10.5.0/3", {224, 1, 1, 0, 0, 0}, 1704067200 - 3600},
        {"EST5EDT,M3.2.0,M11.1.0", {224, 1, 1, 0, 0, 0}, 1704067200 + 5 * 3600},
        {"UTC0", {170, 1, 1, 0, 0, 0}, 0},
        {"UTC0", {255, 12, 31, 23, 59, 59}, 2713910399},  // the last representable year, 2055
    };
    for (const auto& c : cases) {
        testsupport::ScopedEnv tz("TZ", c.tz);
        EXPECT_EQ(LocalTimeFromDateBytes(c.date), c.expected) << c.tz;
    }
}

TEST(CardDatesTest, NewFormatValuesAreWallClockWithoutZone) {
    testsupport::ScopedEnv tz("TZ", "JST-9");  // the zone must not matter
    struct Case {
        uint32_t seconds;
        DateBytes date;
    } cases[] = {
        {0, {170, 1, 1, 0, 0, 0}},
        {1704067200, {224, 1, 1, 0, 0, 0}},
        {1709461230, {224, 3, 3, 10, 20, 30}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DateBytesFromNewFormat(c.seconds), c.date) << c.seconds;
        EXPECT_EQ(NewFormatFromDateBytes(c.date), c.seconds) << c.seconds;
    }
    const uint8_t field[6] = {0x00, 0xE1, 0x91, 0x65, 0xAA, 0xBB};
    EXPECT_EQ(NewFormatSeconds(std::span<const uint8_t, 6>(field)), 0x6591E100u);
}

TEST(CardDatesTest, StandardDateNowIgnoresSummerTime) {
    // A zone whose summer time is in force all year: the standard offset (+1 h) still applies.
    testsupport::ScopedEnv tz("TZ", "XST-1XDT,J1/0,J365/25");
    std::time_t before = std::time(nullptr);
    std::tm now = TmFromDateBytes(LocalStandardDateNow());
    std::time_t after = std::time(nullptr);
    std::time_t stamped = timegm(&now);
    EXPECT_GE(stamped, before + 3600);
    EXPECT_LE(stamped, after + 3600);
}

}  // namespace
}  // namespace engine
