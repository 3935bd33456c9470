/*
 * Checks the time zone table: row 0, which follows the local zone named by TZ, and the lookups
 * that turn a biased offset into a fixed row and a slot. InitTimeZoneTable fills row 0 from the
 * environment, so TZ is set before each call to it.
 */
#include "app/time_zones.h"

#include <gtest/gtest.h>

#include <climits>

#include "tests/support/scoped_env.h"

namespace {

using testsupport::ScopedEnv;

// West of UTC both parts carry the sign: Value(-3, -30) is -12600 plus the bias, while Value(-3,
// 30) would be -9000 plus the bias.
constexpr int Value(int hours, int minutes = 0) { return hours * 3600 + minutes * 60 + kTimeZoneValueBias; }

TEST(TimeZoneTable, LocalRowTakesTheStandardOffsetOfTz) {
    struct Case {
        const char* tz;
        int seconds;
        int hours;
        int quarterHours;
    };
    // TZ counts hours west of UTC, so "-8" means 28800 seconds east. Hours and quarter hours share
    // the sign: -12600 is -3 hours and -2 quarters of 900 seconds.
    const Case cases[] = {
        {"<+08>-8", 28800, 8, 0},
        {"<-0330>3:30", -12600, -3, -2},
        {"<+0545>-5:45", 20700, 5, 3},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 3600, 1, 0},
        {"UTC0", 0, 0, 0},
    };
    for (const Case& c : cases) {
        ScopedEnv tz("TZ", c.tz);
        EXPECT_EQ(InitTimeZoneTable(), c.seconds) << c.tz;
        EXPECT_EQ(TimeZoneTable[0].seconds, c.seconds) << c.tz;
        EXPECT_EQ(TimeZoneTable[0].hours, c.hours) << c.tz;
        EXPECT_EQ(TimeZoneTable[0].quarterHours, c.quarterHours) << c.tz;
        EXPECT_EQ(TimeZoneTable[0].slot, 0) << c.tz;
        EXPECT_EQ(InitTimeZoneTable(), c.seconds) << "a second run changes nothing, " << c.tz;
    }
}

TEST(TimeZoneTable, LocalOffsetsFindTheirFixedRow) {
    struct Case {
        const char* tz;
        int row;
        int slot;
    };
    // The search must pass over row 0, which holds the same offset: +8 gives row 14.
    const Case cases[] = {
        {"<+08>-8", 14, 21},
        {"<-0330>3:30", 29, 4},
        {"<+0845>-8:45", -1, -1},
        {"UTC0", 1, 1},
    };
    for (const Case& c : cases) {
        ScopedEnv tz("TZ", c.tz);
        const int local = InitTimeZoneTable() + kTimeZoneValueBias;
        EXPECT_EQ(FindTimeZoneIndex(local), c.row) << c.tz;
        EXPECT_EQ(FindTimeZoneSlot(local), c.slot) << c.tz;
    }
}

TEST(TimeZoneTable, FixedRowsAndSlots) {
    ScopedEnv tz("TZ", "UTC0");
    InitTimeZoneTable();
    struct Case {
        int value;
        int row;
        int slot;
    };
    const Case cases[] = {
        {Value(8), 14, 21},      {Value(0), 1, 1},       {Value(5, 45), 10, 18}, {Value(-12), 40, 13},
        {Value(14), 24, 27},     {Value(-3, -30), 29, 4}, {Value(12, 45), 22, 25}, {Value(-9, -30), 37, 10},
        {Value(8, 45), -1, -1},  {Value(15), -1, -1},     {INT_MIN, -1, -1},       {INT_MAX, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindTimeZoneIndex(c.value), c.row) << c.value;
        EXPECT_EQ(FindTimeZoneSlot(c.value), c.slot) << c.value;
    }
    // A null name ends the table; the count includes row 0.
    int rows = 0;
    while (TimeZoneTable[rows].name) ++rows;
    EXPECT_EQ(rows, kTimeZoneCount);
}

}  // namespace
