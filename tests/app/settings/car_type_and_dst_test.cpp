/*
 * Exercises the limits and defaults that belong to a car type, and the ten-year summer-time table
 * built from the TZ setting. The car type tests write configuration text through the fixture first
 * and then query limits or fill a SettingsRecord, so the order of those two steps matters. The
 * summer-time tests work at two levels: whole tables from BuildDstTable, and single rules through
 * ParsePosixDstRules and TransitionTime. All expected times are seconds since 1970 in UTC.
 */
#include <gtest/gtest.h>

#include "app/settings/dst_table.h"
#include "app/settings/param_defaults.h"
#include "app/settings/settings_record.h"
#include "tests/app/settings/settings_fixture.h"

namespace {

using testsupport::ScopedEnv;

class CarTypeTest : public settingstest::SettingsFixture {};

// Car, Bus and Truck (1, 2, 3) take the entries and the "CarType<n>_*" keys of n = 0, 1, 2; any other stored value
// is a Car.
TEST_F(CarTypeTest, ConfigNarrowsButNeverWidensTheBuiltInRange) {
    WriteConfig(
        "[Config]\r\nCarType0_X_max=700\r\nCarType0_X_min=-5\r\nCarType1_Z_max=300\r\nCarType1_Z_min=400\r\n"
        "CarType2_Y_max=100\r\nCarType3_X_max=90\r\n");
    // For X of type 0, 700 and -5 lie outside the built-in 64 to 512 and change nothing. For Z of
    // type 1 the configured maximum 300 is below the floor 320 and also below the configured
    // minimum 400; the result is the ordered pair 400 and 320. A Truck is stored as 3 but reads
    // the CarType2 keys, so CarType3_X_max has no effect on it.
    struct Case {
        int carType;
        const char* axis;
        int maximum;
        int minimum;
    } cases[] = {{kCarTypeCar, "X", 512, 64},  {kCarTypeBus, "Z", 400, 320}, {kCarTypeTruck, "X", 512, 64},
                 {kCarTypeTruck, "Z", 512, 320}, {kCarTypeTruck, "Y", 100, 64}, {kCarTypeBus, "Y", 512, 64},
                 {0, "X", 512, 64},  {4, "X", 512, 64}, {kCarTypeCar, "W", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.carType) + c.axis);
        // Starting from -1 shows that an unknown axis such as W really writes 0 to both outputs.
        int maximum = -1;
        int minimum = -1;
        GetCarTypeAxisLimits(c.carType, c.axis, maximum, minimum);
        EXPECT_EQ(maximum, c.maximum);
        EXPECT_EQ(minimum, c.minimum);
    }
}

TEST_F(CarTypeTest, CarTypeDefaultsComeFromTheTableUnlessConfigured) {
    SettingsRecord record;
    record.ApplyCarTypeDefaults(kCarTypeTruck);
    EXPECT_EQ(record.gsensorXyz, (std::array<int, 3>{128, 77, 384}));
    EXPECT_EQ(record.gsensorMin, (std::array<int, 3>{64, 64, 320}));
    record.ApplyCarTypeDefaults(kCarTypeCar);
    EXPECT_EQ(record.gsensorXyz, (std::array<int, 3>{77, 77, 384}));

    WriteConfig("[Config]\r\nCarType1_Y_default=600\r\n");
    record.ApplyCarTypeDefaults(kCarTypeBus);
    EXPECT_EQ(record.gsensorXyz, (std::array<int, 3>{102, 600, 384}));  // not clamped into the limits

    // The second argument comes back when the entry has no default of the requested kind.
    EXPECT_EQ(ParamDefaultInt(47, -7), -7);
    EXPECT_EQ(ParamDefaultText(99, "kept"), "kept");
    EXPECT_EQ(ParamDefaultText(40, "kept"), "kept");  // an integer entry
    EXPECT_EQ(ParamDefaultInt(40), 28800);
}

struct DstCase {
    const char* name;
    const char* zone;
    int year;
    DstTable expected;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of DstCase.
void PrintTo(const DstCase& c, std::ostream* out) { *out << c.zone << " from " << c.year; }

class DstTableTest : public ::testing::TestWithParam<DstCase> {};

TEST_P(DstTableTest, RangesFollowTheZoneRules) {
    ScopedEnv tz("TZ", GetParam().zone);
    const DstTable table = BuildDstTable(GetParam().year);
    EXPECT_EQ(table.from, GetParam().expected.from);
    EXPECT_EQ(table.to, GetParam().expected.to);
}

constexpr DstTable kNoSummerTime{};

DstTable Central2025() {
    DstTable table;
    // The first start, 1743296400, is 2025-03-30 01:00 UTC, which is 02:00 at UTC+1.
    table.from = {1743296400, 1774746000, 1806195600, 1837645200, 1869094800,
                  1901149200, 1932598800, 1964048400, 1995498000, 2026947600};
    table.to = {1761444000, 1792893600, 1824948000, 1856397600, 1887847200,
                1919296800, 1950746400, 1982800800, 2014250400, 2045700000};
    return table;
}

// From 2029 the tenth year no longer fits in 32 bits: written as zeros.
DstTable Central2029() {
    // The ninth pair ends in October 2037 at 2140048800, still below the signed limit 2147483647;
    // March 2038 is beyond it.
    DstTable table;
    table.from = {1869094800, 1901149200, 1932598800, 1964048400, 1995498000,
                  2026947600, 2058397200, 2090451600, 2121901200, 0};
    table.to = {1887847200, 1919296800, 1950746400, 1982800800, 2014250400,
                2045700000, 2077149600, 2108599200, 2140048800, 0};
    return table;
}

// Summer time from October to April: each pair runs from a start to the following end.
DstTable Sydney2025() {
    // The table for 2025 opens with the summer time already running in January: from October 2024
    // to April 2025.
    DstTable table;
    table.from = {1728144000, 1759593600, 1791043200, 1822492800, 1853942400,
                  1885996800, 1917446400, 1948896000, 1980345600, 2011795200};
    table.to = {1743872400, 1775322000, 1806771600, 1838221200, 1869670800,
                1901725200, 1933174800, 1964624400, 1996074000, 2027523600};
    return table;
}

INSTANTIATE_TEST_SUITE_P(Zones, DstTableTest,
                         ::testing::Values(DstCase{"Utc", "UTC0", 2025, kNoSummerTime},
                                           DstCase{"China", "CST-8", 2025, kNoSummerTime},
                                           DstCase{"Central2025", "CET-1CEST,M3.5.0,M10.5.0/3", 2025, Central2025()},
                                           DstCase{"Central2029", "CET-1CEST,M3.5.0,M10.5.0/3", 2029, Central2029()},
                                           DstCase{"Sydney2025", "AEST-10AEDT,M10.1.0,M4.1.0/3", 2025, Sydney2025()}),
                         [](const ::testing::TestParamInfo<DstCase>& info) { return std::string(info.param.name); });

TEST(DstRulesTest, ZoneFilesGiveTheSameRulesAsTheirPosixText) {
    if (!std::filesystem::exists("/usr/share/zoneinfo/Europe/Berlin")) GTEST_SKIP() << "no zone files";
    ScopedEnv tz("TZ", "Europe/Berlin");
    EXPECT_EQ(BuildDstTable(2025).from, Central2025().from);
    EXPECT_EQ(BuildDstTable(2025).to, Central2025().to);
}

TEST(DstRulesTest, FourthWeekdayOnTheLastDayOfFebruaryIsFound) {
    // DstRule takes the weekday before the week, while the POSIX text puts the week first, as in
    // M3.5.0.
    ScopedEnv tz("TZ", "UTC0");
    // 2026-02-28 is the fourth Saturday of a February of 28 days.
    EXPECT_EQ(TransitionTime(DstRule{2, 6, 4, 1, 30, 0}, 2026), 1772242200);
    // The last Sunday of March 2025, and the fifth Saturday of a month that has only four.
    EXPECT_EQ(TransitionTime(DstRule{3, 0, 5, 0, 0, 0}, 2025), 1743292800);
    // Week 5 means the last such weekday, so this falls on the 28th too, at midnight: 5400 seconds
    // before the 01:30 case above.
    EXPECT_EQ(TransitionTime(DstRule{2, 6, 5, 0, 0, 0}, 2026), 1772236800);
}

TEST(DstRulesTest, RulesThatAreNotMonthWeekDayRulesGiveNoSummerTime) {
    EXPECT_FALSE(ParsePosixDstRules("CET-1CEST,J60,J300"));
    EXPECT_FALSE(ParsePosixDstRules("CET-1"));
    EXPECT_FALSE(ParsePosixDstRules("CET-1CEST,M13.5.0,M10.5.0"));
    EXPECT_FALSE(ParsePosixDstRules(""));
    // Names in angle brackets may hold digits and signs, and the hours may lie outside 0 to 23.
    const auto rules = ParsePosixDstRules("<+0330>-3:30<+0430>,M3.4.0/24,M9.3.2/-1");
    ASSERT_TRUE(rules);
    EXPECT_EQ(rules->start.hour, 24);
    EXPECT_EQ(rules->end.weekday, 2);
    EXPECT_EQ(rules->end.hour, -1);  // mktime takes it to the day before
}

}  // namespace
