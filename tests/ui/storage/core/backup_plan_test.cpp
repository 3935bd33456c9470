// What a backup writes before it writes: file names, the records of a time range or of rows, and which old
// backups the folder manager deletes.
#include "ui/storage/core/backup_plan.h"

#include <gtest/gtest.h>

#include <deque>
#include <fstream>

#include "engine/card/card_dates.h"
#include "engine/source/source_box_ctx.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kMay1At8 = 1'682'928'000;  // 2023-05-01 08:00:00 UTC

class BackupPlanTest : public ::testing::Test {
protected:
    testsupport::ScopedEnv tz_{"TZ", "UTC0"};
};

engine::DateBytes DateOf(int64_t time) {
    const std::time_t value = time;
    std::tm fields{};
    gmtime_r(&value, &fields);
    return engine::DateBytesFromTm(fields);
}

// An index of records one after the other: record i runs from start + i * step for `length` seconds, its pages
// from 100 * i + 1 to 100 * i + 100.
class FakeIndex {
public:
    FakeIndex(int64_t start, int count, int64_t step, int64_t length) {
        for (int i = 0; i < count; ++i) {
            engine::IndexRecord& record = records_.emplace_back();
            record.setStartDate(DateOf(start + i * step));
            record.setEndDate(DateOf(start + i * step + length));
            record.setFirstPage(uint32_t(100 * i + 1));
            record.setLastPage(uint32_t(100 * i + 100));
        }
    }
    engine::IndexRecord* operator[](size_t i) { return &records_[i]; }
    NextRecord Next() {
        return [this](const engine::IndexRecord* record) -> engine::IndexRecord* {
            for (size_t i = 0; i + 1 < records_.size(); ++i) {
                if (&records_[i] == record) return &records_[i + 1];
            }
            return nullptr;
        };
    }

private:
    std::deque<engine::IndexRecord> records_;  // stable addresses
};

TEST_F(BackupPlanTest, NamesFilesByTheirShownTimes) {
    const int64_t end = kMay1At8 + 5400;
    EXPECT_EQ(RangeBackupName(kMay1At8, end, 0), "/2023-05-01_08-00-00__2023-05-01_09-30-00.sd");
    EXPECT_EQ(RangeBackupName(kMay1At8, end, 600), "/2023-05-01_08-00-00__2023-05-01_08-10-00.sd");
    EXPECT_EQ(RangeBackupName(kMay1At8, kMay1At8 + 300, 600), "/2023-05-01_08-00-00__2023-05-01_08-05-00.sd");
    EXPECT_EQ(SpanBackupName(kMay1At8, 5400), "/2023-05-01_08-00-00_5400.sd");
    EXPECT_EQ(BackupTimeName(kMay1At8 + 61), "/2023-05-01_08-01-01.sd");
    EXPECT_EQ(FolderBackupFileName("/b/Empty/Empty", kMay1At8), "/b/Empty/Empty_2023-05-01_08-00-00.sd");
    for (const char* folder : {"/b", "/b/", "/b//"}) EXPECT_EQ(BackupFilePath(folder, "/x.sd"), "/b/x.sd") << folder;
    EXPECT_EQ(BackupFilePath("/", "/x.sd"), "/x.sd");
    EXPECT_EQ(ClipPathOf("/b/2023-05-01_08-00-00__2023-05-01_08-10-00.sd"),
              "/b/2023-05-01_08-00-00__2023-05-01_08-10-00-Cam.avi");
    EXPECT_EQ(ClipPathOf("sd"), "-Cam.avi");
}

TEST_F(BackupPlanTest, MarkedRangeCountsOnlyWithinThePickersRange) {
    struct Case {
        int64_t markFrom, markTo, pickedFrom, pickedTo;
        int64_t from, to;
    } cases[] = {
        {20, 30, 10, 40, 20, 30},  // inside: the marks
        {5, 30, 10, 40, 10, 40},   // starts before the pickers
        {20, 50, 10, 40, 10, 40},  // ends after them
        {20, 40, 10, 40, 10, 40},  // ends where they end
        {10, 30, 10, 40, 10, 40},  // starts where they start
    };
    for (const Case& c : cases) {
        const BackupWindow window = ChooseBackupWindow(c.markFrom, c.markTo, c.pickedFrom, c.pickedTo);
        EXPECT_EQ(window.from, c.from) << c.markFrom << ".." << c.markTo;
        EXPECT_EQ(window.to, c.to) << c.markFrom << ".." << c.markTo;
    }
}

TEST_F(BackupPlanTest, RangeTakesTheRecordsThatOverlapItWithoutTouchingItsEnds) {
    // Records of 60 s every 60 s: 08:00-08:01, 08:01-08:02, ... 08:04-08:05.
    FakeIndex index(kMay1At8, 5, 60, 60);
    const std::vector<engine::IndexRecord*> rows{index[0], index[2], index[4]};
    const auto noShift = [](size_t, int64_t) { return int64_t{0}; };
    // 08:01:00 to 08:03:00: the record ending at 08:01 and the one starting at 08:03 are left out.
    BackupRecords taken = RecordsInWindow(rows, index.Next(), {kMay1At8 + 60, kMay1At8 + 180}, noShift);
    EXPECT_EQ(taken.records, (std::vector<engine::IndexRecord*>{index[1], index[2]}));
    EXPECT_EQ(taken.firstPage, 101u);
    EXPECT_EQ(taken.lastPage, 300u);

    // Shown times an hour later than stored: the same window in shown time takes the records an hour before.
    taken = RecordsInWindow(rows, index.Next(), {kMay1At8 + 3600 + 60, kMay1At8 + 3600 + 180},
                            [](size_t, int64_t) { return int64_t{3600}; });
    EXPECT_EQ(taken.records.size(), 2u);

    EXPECT_TRUE(RecordsInWindow(rows, index.Next(), {kMay1At8 + 600, kMay1At8 + 900}, noShift).records.empty());
}

TEST_F(BackupPlanTest, RowKeepsTheRecordsOfHiddenRecordingsUpToTheNextShownRow) {
    FakeIndex index(kMay1At8, 5, 60, 60);
    const std::vector<engine::IndexRecord*> rows{index[0], index[3]};  // rows of records 1, 2 hidden by a filter
    EXPECT_EQ(RowRecords(rows, 0, index.Next()), (std::vector<engine::IndexRecord*>{index[0], index[1], index[2]}));
    EXPECT_EQ(RowRecords(rows, 1, index.Next()), (std::vector<engine::IndexRecord*>{index[3], index[4]}));
    EXPECT_TRUE(RowRecords(rows, 2, index.Next()).empty());
}

TEST_F(BackupPlanTest, RefusesMoreRecordsThanOneBackupFileIndexes) {
    FakeIndex index(kMay1At8, 1, 60, 60);
    BackupRecords records;
    for (int32_t i = 0; i < engine::kBackupIndexRecords; ++i) records.Add(index[0]);
    EXPECT_FALSE(records.TooMany());
    records.Add(index[0]);
    EXPECT_TRUE(records.TooMany());
}

TEST_F(BackupPlanTest, ReadsTheDateOfTheFileNameOnly) {
    const std::time_t march6 = 1'709'683'200;  // 2024-03-06 00:00:00 UTC
    struct Case {
        const char* path;
        std::time_t date;
    } cases[] = {
        {"/b/Empty/Empty_2024-03-06_12-00-00.sd", march6},
        {"/b/my_folder/Empty_2024-03-06_12-00-00.sd", march6},  // a "_" in a folder changes nothing
        {"/b/Empty/__Empty__2024-03-06.sd", march6},            // runs of "_" count as one
        {"/b/Empty/Empty_2024-02-30_12-00-00.sd", march6 - 86400 * 5},  // rolls over into March
        {"/b/Empty/backup.sd", 0},
        {"/b/Empty/Empty_notadate.sd", 0},
        {"/b/Empty/Empty_1969-12-31.sd", 0},
        {"/b/Empty/Empty_2024-13-01.sd", 0},
        {"/b/2023-05-01_08-00-00__2023-05-01_09-30-00.sd", 0},  // a range backup: its second field is a time
    };
    for (const Case& c : cases) EXPECT_EQ(ParseBackupFileDate(c.path), c.date) << c.path;
}

TEST_F(BackupPlanTest, CollectsDatedBackupsBeforeTheCutOffInTheFolderAndItsSubfolders) {
    testsupport::TempFolder root;
    const fs::path folder = root.path() / "BlackBox";
    for (const fs::path& sub : {folder / "Empty", folder / "a_2020-01-01", folder / "Empty" / "deeper"})
        fs::create_directories(sub);
    const auto touch = [](const fs::path& path) { std::ofstream(path) << "x"; };
    const fs::path kept[] = {folder / "Empty" / "Empty_2024-03-06_00-00-00.sd", folder / "Empty" / "plain.sd",
                             folder / "a_2020-01-01" / "Empty_2024-03-07_10-00-00.sd",
                             folder / "Empty" / "deeper" / "Empty_2024-03-01_00-00-00.sd",
                             folder / "Empty" / "Empty_2024-03-01_00-00-00.avi"};
    const fs::path old[] = {folder / "Empty" / "Empty_2024-03-05_23-59-59.sd", folder / "Top_2023-01-01_00-00-00.sd"};
    for (const fs::path& file : kept) touch(file);
    for (const fs::path& file : old) touch(file);

    const std::time_t cutoff = StartOfLocalDay(1'709'683'200 + 43'200);  // noon of 2024-03-06
    EXPECT_EQ(cutoff, 1'709'683'200);
    const std::vector<fs::path> found = CollectOldBackups(folder, cutoff);
    EXPECT_EQ(found, (std::vector<fs::path>{old[0], old[1]}));
    EXPECT_TRUE(CollectOldBackups(root.path() / "missing", cutoff).empty());
}

}  // namespace
