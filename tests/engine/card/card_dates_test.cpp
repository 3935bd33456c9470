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

// A batch counts on from a day's or an hour's start only where that gives what a single conversion gives: around
// the changes to and from summer time (whole and half hours), on days without a change (in summer time too, and a
// day the C library carries into the next month) and for fields out of their range.
TEST(CardDatesTest, BatchConvertsAsEachDateAlone) {
    struct Case {
        const char* tz;
        DateBytes day;  // hours, minutes and seconds are walked
    } cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3", {224, 3, 31, 0, 0, 0}},
        {"CET-1CEST,M3.5.0,M10.5.0/3", {224, 10, 27, 0, 0, 0}},
        {"LHST-10:30LHDT-11,M10.1.0,M4.1.0", {224, 10, 6, 0, 0, 0}},
        {"LHST-10:30LHDT-11,M10.1.0,M4.1.0", {224, 4, 7, 0, 0, 0}},
        {"CET-1CEST,M3.5.0,M10.5.0/3", {224, 6, 15, 0, 0, 0}},
        {"CET-1CEST,M3.5.0,M10.5.0/3", {224, 4, 31, 0, 0, 0}},
        {"CET-1CEST,M3.5.0,M10.5.0/3", {224, 3, 30, 0, 0, 0}},  // the day before the change
        {"UTC0", {224, 2, 29, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        testsupport::ScopedEnv tz("TZ", c.tz);
        LocalTimeBatch batch;
        DateBytes date = c.day;
        for (int second = 0; second < 24 * 3600; second += 7) {
            date[3] = uint8_t(second / 3600);
            date[4] = uint8_t(second / 60 % 60);
            date[5] = uint8_t(second % 60);
            ASSERT_EQ(batch.Convert(date), LocalTimeFromDateBytes(date)) << c.tz << " at " << second;
        }
        for (const DateBytes& odd : {DateBytes{224, 3, 31, 23, 59, 59}, DateBytes{224, 3, 31, 2, 60, 0},
                                     DateBytes{224, 3, 31, 2, 0, 61}, DateBytes{0, 0, 0, 0, 0, 0}})
            EXPECT_EQ(batch.Convert(odd), LocalTimeFromDateBytes(odd)) << c.tz;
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

// The split is counted out: it must give the C library's UTC breakdown for every value a record can hold, across
// leap days, century years and the year byte's wrap past 2055.
TEST(CardDatesTest, NewFormatSplitIsTheUtcBreakdownOfTheCLibrary) {
    const auto library = [](uint32_t seconds) {
        const std::time_t value = seconds;
        std::tm fields{};
        gmtime_r(&value, &fields);
        return DateBytesFromTm(fields);
    };
    for (const uint32_t seconds : {0u, 59u, 86399u, 86400u, 951782400u, 951868799u, 951868800u, 1709164800u,
                                   2713910399u, 2713910400u, 4107542399u, 4107542400u, 0xFFFFFFFFu})
        EXPECT_EQ(DateBytesFromNewFormat(seconds), library(seconds)) << seconds;
    // Every day of the range at a time of day that walks through the hours, minutes and seconds.
    for (uint64_t seconds = 0; seconds <= 0xFFFFFFFFu; seconds += 86400 + 3607)
        ASSERT_EQ(DateBytesFromNewFormat(uint32_t(seconds)), library(uint32_t(seconds))) << seconds;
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
