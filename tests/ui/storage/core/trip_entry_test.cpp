/*
 * Checks how index records are merged into trips and how a trip's times, texts and size are shown.
 * The fixture builds records in memory and lists them in an engine; Trips() then follows
 * nextRecord from one entry to the next, as the list does. One scratch entry is shared by the
 * whole walk and ends up describing the last trip. The time zone is pinned through TZ, because the
 * shown texts depend on it.
 */
#include "ui/storage/core/trip_entry.h"

#include <gtest/gtest.h>

#include <deque>

#include "engine/control/qlp_ctrl.h"
#include "tests/support/scoped_env.h"
#include "tests/ui/engine_state_access.h"
#include "ui/storage/core/recording_times.h"

namespace {

// Builds the six stored bytes in the order year, month, day, hour, minute, second. The year is
// kept less the engine's bias and must fit one byte after that; the month counts from 1.
engine::DateBytes Date(int year, int month, int day, int hour, int minute, int second) {
    return {uint8_t(year - engine::kDateYearBias), uint8_t(month), uint8_t(day),
            uint8_t(hour), uint8_t(minute),        uint8_t(second)};
}

// Uses gmtime_r, so the stored fields do not depend on the TZ a test has set.
engine::DateBytes DateAt(int64_t utcSeconds) {
    const time_t value = utcSeconds;
    std::tm fields{};
    gmtime_r(&value, &fields);
    return engine::DateBytesFromTm(fields);
}

constexpr int64_t kMorning = 1682928000;  // 2023-05-01 08:00:00 as UTC

struct WantedRecord {
    int64_t start;  // seconds after kMorning
    int64_t length;
    int eventClass = 0;
    int eventType = 0;
    bool startMark = false;
};

// An index of records in host order, walked by an engine whose reader was never opened.
class TripTest : public ::testing::Test {
protected:
    void SetIndex(const std::vector<WantedRecord>& wanted) {
        records_.clear();
        std::vector<engine::IndexRecord*> listed;
        // First pages run 100, 356, 612 and so on, so a record can be recognised by its page.
        uint32_t page = 100;
        for (const WantedRecord& want : wanted) {
            engine::IndexRecord& record = records_.emplace_back();
            record.setStartDate(DateAt(kMorning + want.start));
            record.setEndDate(DateAt(kMorning + want.start + want.length));
            record.setEventClass(uint8_t(want.eventClass));
            record.setEvent(0, {page, uint16_t(want.eventType)});
            record.setPageFlag(want.startMark ? 1 : 0);
            record.setFirstPage(page);
            page += 256;
            listed.push_back(&record);
        }
        // The engine gets pointers into records_, which is a deque because adding at its end
        // leaves the earlier records where they are.
        EngineStateAccess::ListRecords(engine_, listed);
    }

    // Every trip of the index, one after another as the list builds them.
    std::vector<TripEntry> Trips(int timeZoneSeconds = 0) {
        std::vector<TripEntry> trips;
        // Starts at the first record and ends when a trip has no next record; an empty index gives
        // no trips.
        for (engine::IndexRecord* record = records_.empty() ? nullptr : &records_.front(); record;) {
            trips.push_back(BuildTripEntry(engine_, record, scratch_, timeZoneSeconds, "/backups/a.sd"));
            record = trips.back().nextRecord;
        }
        return trips;
    }

    testsupport::ScopedEnv tz_{"TZ", "UTC"};
    std::deque<engine::IndexRecord> records_;
    engine::CQlpCtrl engine_;
    RecordListEntry scratch_;
};

TEST(EventTypeTest, CodesFollowTheEventClassThenTheFirstEventsType) {
    // The class decides first: class 2 stays at code 3 even with type 64, while class 1 turns into
    // code 8 with it. Class 0 goes by the type, and values that match nothing, such as class 255,
    // end as code 1.
    const struct {
        int eventClass, type, code;
        const char* label;
    } cases[] = {
        {1, 64, 8, "False Positive Event"},  {1, 1, 2, "G Sensor By Not Overwrite"},
        {1, 0, 2, "G Sensor By Not Overwrite"}, {2, 64, 3, "Push Button By Not Overwrite"},
        {2, 0, 3, "Push Button By Not Overwrite"}, {0, 1, 4, "G Sensor By Event"},
        {0, 2, 5, "Push Button By Event"},   {3, 8, 6, "Alarm Event"},
        {0, 32, 7, "Lean Angle By Event"},   {0, 64, 8, "False Positive Event"},
        {0, 0, 1, "Record Start"},           {0, 4, 1, "Record Start"},
        {255, 65535, 1, "Record Start"},
    };
    for (const auto& c : cases) {
        int code = 0;
        EXPECT_STREQ(GetEventTypeText(c.eventClass, c.type, code), c.label) << c.eventClass << "/" << c.type;
        EXPECT_EQ(code, c.code) << c.eventClass << "/" << c.type;
    }
}

TEST_F(TripTest, RecordsMergeByClassStartMarkAndForEventsByTheGap) {
    // Ordinary records join however far apart they lie. Events join across a gap of at most one
    // second: a record ending at 60 takes in one starting at 61, but not one at 62. A change of
    // class or a start mark opens a new trip, and the marked record is the first of it.
    const struct {
        const char* what;
        std::vector<WantedRecord> index;
        std::vector<int> recordCounts;
    } cases[] = {
        {"ordinary records hours apart", {{0, 60}, {3 * 3600, 60}, {9 * 3600, 60}}, {3}},
        {"events without a gap", {{0, 60, 0, 1}, {60, 60, 0, 1}}, {2}},
        {"events one second apart", {{0, 60, 0, 1}, {61, 60, 0, 2}}, {2}},
        {"events two seconds apart", {{0, 60, 0, 1}, {62, 60, 0, 1}}, {1, 1}},
        {"class change without a gap", {{0, 60, 1, 1}, {60, 60, 2, 1}, {120, 60, 2, 1}}, {1, 2}},
        {"ordinary records and an event", {{0, 60}, {60, 60}, {120, 60, 1, 64}}, {2, 1}},
        {"start mark", {{0, 60}, {60, 60, 0, 0, true}, {120, 60}}, {1, 2}},
        {"start mark between events", {{0, 60, 0, 8}, {60, 60, 0, 8, true}}, {1, 1}},
    };
    for (const auto& c : cases) {
        SetIndex(c.index);
        std::vector<int> counts;
        for (const TripEntry& trip : Trips()) counts.push_back(trip.recordCount);
        EXPECT_EQ(counts, c.recordCounts) << c.what;
    }
}

TEST_F(TripTest, AnEntryHoldsItsRecordsTimesAndTheScratchEntry) {
    // The first two records are events one second apart and form a trip from 0 to 120; the third
    // is an ordinary record an hour in and forms the second trip.
    SetIndex({{0, 60, 0, 2}, {61, 59, 0, 2}, {3600, 60}});
    const std::vector<TripEntry> trips = Trips(-5 * 3600);
    ASSERT_EQ(trips.size(), 2u);
    const TripEntry& trip = trips[0];
    EXPECT_EQ(trip.eventCode, 5);
    EXPECT_EQ(trip.eventText, "Push Button By Event");
    // The zone offset goes into startTime and endTime only; rawStart and rawEnd keep the stored
    // times.
    EXPECT_EQ(trip.startTime, kMorning - 5 * 3600);
    EXPECT_EQ(trip.endTime, kMorning + 120 - 5 * 3600);
    EXPECT_EQ(trip.rawStart, kMorning);
    EXPECT_EQ(trip.rawEnd, kMorning + 120);
    EXPECT_EQ(trip.firstRecord, &records_[0]);
    EXPECT_EQ(trip.nextRecord, &records_[2]);
    EXPECT_EQ(trip.sourcePath, "/backups/a.sd");
    EXPECT_EQ(trips[1].nextRecord, nullptr);

    // The scratch entry was last filled for the second trip: stored times, no zone.
    EXPECT_EQ(scratch_.record, &records_[2]);
    EXPECT_EQ(scratch_.startTime, kMorning + 3600);
    EXPECT_EQ(scratch_.endTime, kMorning + 3660);
    EXPECT_EQ(scratch_.startBlock, 0);
    // The third record's page: 100 + 2 x 256.
    EXPECT_EQ(scratch_.firstPage, 612u);
}

TEST_F(TripTest, FormattingGivesTheListTexts) {
    SetIndex({{0, 100 * 3600 + 61}});
    TripEntry trip = Trips(3600).at(0);
    // The index counts from 0 while its text counts from 1.
    trip.index = 4;
    FormatTripEntry(trip);
    EXPECT_EQ(trip.indexText, "5");
    EXPECT_EQ(trip.startText, "2023-05-01 09:00:00");
    EXPECT_EQ(trip.endText, "2023-05-05 13:01:01");
    EXPECT_EQ(trip.duration, 100 * 3600 + 61);
    // Hours are not folded into days: 100 hours and 61 seconds stay 100:01:01, although the end
    // lies on the fifth of the month.
    EXPECT_EQ(trip.durationText, "100:01:01");
    EXPECT_EQ(trip.distanceText, "0.000 km");
}

TEST_F(TripTest, ANegativeStartShowsTheEpochAndKeepsTheWholeDuration) {
    records_.clear();
    engine::IndexRecord& record = records_.emplace_back();
    // The record spans the epoch, from 60 seconds before it to 60 seconds after.
    record.setStartDate(Date(1969, 12, 31, 23, 59, 0));
    record.setEndDate(Date(1970, 1, 1, 0, 1, 0));
    EngineStateAccess::ListRecords(engine_, {&record});
    TripEntry trip = Trips().at(0);
    EXPECT_EQ(trip.startTime, -60);
    FormatTripEntry(trip);
    // Formatting raises the negative start to 0, but the duration has to come from the unchanged
    // times: 60 - (-60) gives two minutes, not one.
    EXPECT_EQ(trip.startTime, 0);
    EXPECT_EQ(trip.startText, "1970-01-01 00:00:00");
    EXPECT_EQ(trip.endText, "1970-01-01 00:01:00");
    EXPECT_EQ(trip.durationText, "00:02:00");
}

TEST_F(TripTest, ASummerDateShowsTheRecordedHourPlusTheZone) {
    // Replaces the fixture's UTC with a zone that has summer time.
    testsupport::ScopedEnv berlin("TZ", "Europe/Berlin");
    for (const auto& date : {Date(2023, 7, 15, 10, 0, 0), Date(2023, 1, 15, 10, 0, 0)}) {
        records_.clear();
        engine::IndexRecord& record = records_.emplace_back();
        record.setStartDate(date);
        engine::DateBytes end = date;
        // Byte 4 holds the minutes, so the record lasts from 10:00 to 10:05.
        end[4] = 5;
        record.setEndDate(end);
        EngineStateAccess::ListRecords(engine_, {&record});
        const bool summer = date[1] == 7;
        EXPECT_EQ(SummerTimeMovesHour(date), summer);

        TripEntry trip = Trips().at(0);
        // In July the plain conversion would show 11:00, so the trip takes an hour off to show the
        // recorded 10:00; in January nothing is taken off. The scratch entry keeps the plain
        // conversion in both cases.
        EXPECT_EQ(trip.startTime, engine::LocalTimeFromDateBytes(date) - (summer ? 3600 : 0));
        EXPECT_EQ(scratch_.startTime, engine::LocalTimeFromDateBytes(date));
        FormatTripEntry(trip);
        const std::string day = summer ? "2023-07-15" : "2023-01-15";
        EXPECT_EQ(trip.startText, day + " 10:00:00");
        EXPECT_EQ(trip.endText, day + " 10:05:00");
        // The zone is added to the recorded hour, 10 + 2, in summer and winter alike.
        EXPECT_EQ(LocalTimeText(ShownTime(date, 2 * 3600), "%Y-%m-%d_%H-%M-%S"), day + "_12-00-00");
    }
}

TEST(TripListTest, SizesAndFilters) {
    // Three blocks of 256 pages of 64 KiB, which is 16 MiB a block.
    EXPECT_EQ(TripSizeText(3, 256 * 0x10000), "48 MB");
    // The block size is cut to whole megabytes before it is multiplied: 0x1FFFFF bytes count as 1
    // MB, so two blocks give 2 MB, where the full product would give 3.
    EXPECT_EQ(TripSizeText(2, 0x1FFFFF), "2 MB");
    // 16384 blocks of 256 MiB come to 2^42 bytes, far beyond 32 bits.
    EXPECT_EQ(TripSizeText(16384, uint64_t{4096} * 0x10000), "4194304 MB");

    TripEntry ordinary, alarm;
    ordinary.eventCode = 1;
    alarm.eventCode = 6;
    // Filter 0 lets both codes through and another value only the equal code. The events-only
    // switch drops code 1 even when the filter asks for it, and an event must still match the
    // filter.
    const struct {
        const TripEntry& entry;
        int filter;
        bool eventsOnly, listed;
    } cases[] = {
        {ordinary, 0, false, true}, {alarm, 0, false, true},  {ordinary, 6, false, false}, {alarm, 6, false, true},
        {ordinary, 0, true, false}, {alarm, 0, true, true},   {alarm, 4, true, false},     {ordinary, 1, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TripIsListed(c.entry, c.filter, c.eventsOnly), c.listed)
            << c.entry.eventCode << " filter " << c.filter << " events only " << c.eventsOnly;
}

}  // namespace
