/*
 * Opens backups written by the fixture and checks that the dialog's rows, its trips, the owner's
 * listing and the notices to the owner's views agree after each change. The tests mostly call the
 * dialog's handlers directly, then read its public members and what the fake owner recorded. Times
 * count from kMay1At10 in UTC, and where a test sets the owner's zoneSeconds, shown times and the
 * picked range carry that offset while the owner's listing keeps the recorded time. The later
 * tests set the dialog's and owner's state by hand to check the progress bar, clearing and the
 * read-only setting.
 */
#include <QDateTimeEdit>

#include "tests/ui/storage/disk_dlg_fixture.h"

namespace storagetest {
namespace {

class RecordingListTest : public DiskDlgTest {
protected:
    // Three trips: a G-sensor event (code 4), an alarm ten minutes later (code 6), then an ordinary recording.
    CDiskDlg& OpenThreeTrips() {
        CDiskDlg& dialog = Start();
        // EXPECT and not ASSERT: a failed ASSERT returns without a value, which does not compile
        // in a function that returns a reference.
        EXPECT_TRUE(dialog.OpenBackupFile(WriteBackup(
            {Recording(kMay1At10, {Event(1)}), Recording(kMay1At10 + 600, {Event(8)}), Recording(kMay1At10 + 1200)})));
        return dialog;
    }

    // How many recordings the owner's views showed after the listing's last change.
    size_t ListedAtLastNotice() { return owner_.noticedSizes.empty() ? 0 : owner_.noticedSizes.back(); }
};

TEST_F(RecordingListTest, ListsEveryTripInStepAcrossTheFourLists) {
    owner_.zoneSeconds = 3600;
    CDiskDlg& dialog = OpenThreeTrips();
    ASSERT_EQ(dialog.recordingList.GetItemCount(), 3);
    EXPECT_EQ(dialog.trips.size(), 3u);
    EXPECT_EQ(owner_.listing.size(), 3u);
    EXPECT_EQ(owner_.noticedSizes, std::vector<size_t>{3}) << "the views follow once, with every trip";
    EXPECT_EQ(dialog.recordingList.GetItemText(0, 0), "1");
    EXPECT_EQ(dialog.recordingList.GetItemText(0, 1), "2023-05-01 11:00:00");  // shown with the zone's hour
    EXPECT_EQ(dialog.recordingList.GetItemText(1, 2), "Alarm Event");
    EXPECT_EQ(dialog.recordingList.GetItemText(2, 2), "Record Start");
    // The end comes from the written index and not from the three seconds asked for. The fixed
    // "00:00:0" leaves room for one digit, so the recording must stay under ten seconds.
    EXPECT_EQ(dialog.recordingList.GetItemText(0, 4), "00:00:0" + QString::number(RecordingEnd(0) - kMay1At10));
    for (int row = 0; row < 3; ++row) {
        // The row's data is the address of the trip's first record, and the owner's listing holds
        // the same pointer. The loop therefore compares identity, which a row out of step with its
        // trip would break even if the texts matched.
        EXPECT_EQ(dialog.recordingList.GetItemData(row), reinterpret_cast<uintptr_t>(dialog.trips[size_t(row)].firstRecord));
        EXPECT_EQ(owner_.listing[size_t(row)].record, dialog.trips[size_t(row)].firstRecord);
        EXPECT_EQ(QString::fromStdString(owner_.listing.Texts(size_t(row)).start), dialog.recordingList.GetItemText(row, 1));
        EXPECT_EQ(QString::fromStdString(owner_.listing.Texts(size_t(row)).duration),
                  dialog.recordingList.GetItemText(row, 4));
    }
    EXPECT_EQ(dialog.progressBar.GetPos(), 100);
    ASSERT_EQ(owner_.followed.size(), 1u);  // the browser goes to the first recording's shown start
    EXPECT_EQ(owner_.followed[0], kMay1At10 + 3600);
    EXPECT_EQ(owner_.commandsReadOnly, std::vector<bool>{false});
}

TEST_F(RecordingListTest, SizeColumnCountsTheBlocksOfTheOpenedBackupsOwnLayout) {
    // 32 pages of 64 KiB a block, whatever layout the program last read from a card.
    synthetic::CardRequest request;
    // WriteBackup fixes two pages a block, so this test writes its own file. 32 pages of 64 KiB
    // make 2 MiB, and the short recording takes one block, hence "2 MB" below.
    request.pagesPerBlock = 32;
    request.recordings = {Recording(kMay1At10)};
    const std::string path = (folder_.path() / "blocks.sd").string();
    synthetic::WriteRawBackup(request, path);
    CDiskDlg& dialog = Start();
    ASSERT_TRUE(dialog.OpenBackupFile(path));
    ASSERT_EQ(dialog.recordingList.GetItemCount(), 1);
    EXPECT_EQ(dialog.recordingList.GetItemText(0, 5), "2 MB");
}

TEST_F(RecordingListTest, EventFilterLeavesOneTripInEveryListAndNamesTheColumn) {
    CDiskDlg& dialog = OpenThreeTrips();
    const int eventWidth = dialog.recordingList.GetColumnWidth(2);
    EXPECT_GE(eventWidth, 80);
    // Code 6 belongs to the second trip alone, whose event type is 8, so one row is left of three.
    dialog.SetEventFilter(6);
    ASSERT_EQ(dialog.recordingList.GetItemCount(), 1);
    EXPECT_EQ(dialog.trips.size(), 1u);
    EXPECT_EQ(owner_.listing.size(), 1u);
    EXPECT_EQ(ListedAtLastNotice(), 1u);
    // Rows are numbered as listed: the alarm was row 2 and becomes 1 under the filter.
    EXPECT_EQ(dialog.recordingList.GetItemText(0, 0), "1");
    EXPECT_EQ(dialog.trips[0].eventCode, 6);
    EXPECT_EQ(ListWidget()->headerItem()->text(2), "Alarm Event");
    EXPECT_EQ(dialog.recordingList.GetColumnWidth(2), eventWidth);  // the column keeps its width

    dialog.BuildTripList(0);  // a new source lists everything again
    EXPECT_EQ(dialog.eventFilter, 0);
    EXPECT_EQ(dialog.recordingList.GetItemCount(), 3);
}

TEST_F(RecordingListTest, EventsOnlyCardNeverListsOrdinaryRecordings) {
    CDiskDlg& dialog = Start();
    // The last argument is the card's mode flag. Opening the file copies it into the global
    // HeaderModeFlag, which the fixture sets back to 0 around each test so that it cannot reach
    // the next one.
    ASSERT_TRUE(dialog.OpenBackupFile(WriteBackup({Recording(kMay1At10, {Event(1)}), Recording(kMay1At10 + 600)}, 1)));
    ASSERT_EQ(engine::HeaderModeFlag.load(), 1);
    ASSERT_EQ(dialog.recordingList.GetItemCount(), 1);
    EXPECT_EQ(dialog.trips[0].eventCode, 4);
    // Filter 1 finds a row in the next test's backup of ordinary recordings. Here it finds none,
    // although the file holds an ordinary recording.
    dialog.SetEventFilter(1);
    EXPECT_EQ(dialog.recordingList.GetItemCount(), 0);
}

TEST_F(RecordingListTest, EventColumnClicksStopAtTheFirstFilterThatListsSomething) {
    CDiskDlg& dialog = Start();
    ASSERT_TRUE(dialog.OpenBackupFile(WriteBackup({Recording(kMay1At10), Recording(kMay1At10 + 600)})));
    dialog.OnListColumnClick(CDiskDlg::kEventColumn);
    EXPECT_EQ(dialog.eventFilter, 1);
    EXPECT_EQ(dialog.recordingList.GetItemCount(), 1);

    // Nothing to list: the filter goes round eight times, the list rebuilt each time, and ends at 1.
    owner_.engine->OpenSource(nullptr);
    // Puts the filter back to its start without a rebuild. The notices are counted after this, so
    // the difference below holds only the rebuilds made by the click.
    dialog.eventFilter = 0;
    const size_t notices = owner_.noticedSizes.size();
    // Without a source no filter can list a row, so the click has to end by its own count; a loop
    // that waited for a row would never return.
    EXPECT_EQ(dialog.OnListColumnClick(CDiskDlg::kEventColumn), 0);
    EXPECT_EQ(dialog.eventFilter, 1);
    EXPECT_EQ(owner_.noticedSizes.size() - notices, 8u);
    EXPECT_EQ(dialog.recordingList.GetItemCount(), 0);
    EXPECT_EQ(dialog.progressBar.GetPos(), 100);
}

TEST_F(RecordingListTest, IdColumnMarksEveryRowThenClearsThem) {
    CDiskDlg& dialog = OpenThreeTrips();
    // Marking rows for a copy belongs to mode 1; in mode 0 a click on a row selects it without a
    // check.
    dialog.ShowMode(1);
    dialog.OnListColumnClick(CDiskDlg::kIdColumn);
    EXPECT_EQ(Marks(), (std::vector<std::string>{"cs", "cs", "cs"}));
    EXPECT_FALSE(dialog.startPicker.IsEnabled());  // several rows: no single range to pick
    dialog.OnListColumnClick(CDiskDlg::kIdColumn);
    EXPECT_EQ(Marks(), (std::vector<std::string>{"-", "-", "-"}));
    EXPECT_EQ(dialog.checkAllState, 0);
}

TEST_F(RecordingListTest, BackupModeClicksToggleRowsAndThePickersFollowTheOnlyOne) {
    owner_.zoneSeconds = 7200;
    CDiskDlg& dialog = OpenThreeTrips();
    dialog.ShowMode(1);
    // A real click on the middle row's cell.
    QTreeWidget* list = ListWidget();
    // Qt item views take mouse events on their viewport, and visualItemRect gives viewport
    // coordinates, so both calls use it.
    qttest::Press(list->viewport(), list->visualItemRect(list->topLevelItem(1)).center());
    qttest::Release(list->viewport(), list->visualItemRect(list->topLevelItem(1)).center());
    EXPECT_EQ(Marks(), (std::vector<std::string>{"-", "cs", "-"}));
    // The range is in shown time: 10:00 plus ten minutes plus the zone's two hours is 12:10:00.
    EXPECT_EQ(dialog.rangeFrom, kMay1At10 + 600 + 7200);
    EXPECT_EQ(dialog.rangeTo, RecordingEnd(1) + 7200);
    const auto* start = qobject_cast<QDateTimeEdit*>(dialog.startPicker.Widget());
    // The picker formats local time. The fixture sets TZ to UTC, so no second offset is added and
    // both texts read 12:10:00.
    EXPECT_EQ(start->dateTime().toString("yyyy-MM-dd HH:mm:ss"), dialog.recordingList.GetItemText(1, 1));
    EXPECT_TRUE(dialog.startPicker.IsEnabled());

    dialog.OnListClick(0);  // a second row: no single range
    EXPECT_EQ(Marks(), (std::vector<std::string>{"cs", "cs", "-"}));
    EXPECT_FALSE(dialog.startPicker.IsEnabled());
    EXPECT_FALSE(dialog.endPicker.IsEnabled());
    // The same row again takes its marks off, which leaves row 1 alone and gives the pickers a
    // single range again.
    dialog.OnListClick(0);
    EXPECT_EQ(Marks(), (std::vector<std::string>{"-", "cs", "-"}));
    EXPECT_TRUE(dialog.endPicker.IsEnabled());
    dialog.OnListClick(1);
    EXPECT_EQ(Marks(), (std::vector<std::string>{"-", "-", "-"}));

    dialog.OnListRClick(2);  // the right button checks and selects as well, and clears below the rows
    EXPECT_EQ(Marks(), (std::vector<std::string>{"-", "-", "cs"}));
    dialog.OnListRClick(-1);
    // Only the check is cleared; row 2 stays selected.
    EXPECT_EQ(Marks(), (std::vector<std::string>{"-", "-", "s"}));
}

TEST_F(RecordingListTest, PlaybackModeClickSelectsOneRowWithoutChecks) {
    CDiskDlg& dialog = OpenThreeTrips();
    dialog.ShowMode(0);
    dialog.OnListClick(2);
    // The second click moves the selection and does not add to it, unlike in backup mode.
    dialog.OnListClick(1);
    EXPECT_EQ(Marks(), (std::vector<std::string>{"-", "s", "-"}));
    EXPECT_EQ(dialog.rangeFrom, kMay1At10 + 600);
}

TEST_F(RecordingListTest, DoubleClickPlaysTheRecordingOrSeeksToItWhilePlaying) {
    CDiskDlg& dialog = OpenThreeTrips();
    dialog.ShowMode(0);
    dialog.OnListClick(1);
    dialog.OnListDblClick(1);
    EXPECT_EQ(owner_.played, std::vector<int>{1});
    EXPECT_FALSE(dialog.IsVisible());
    EXPECT_EQ(owner_.gsensorRedraws, 1);

    // Installed before the seek, so that a wait through the tick source only moves its counter.
    InstantTicks ticks;
    owner_.playing = true;
    owner_.paused = true;
    // The first double click hid the dialog, so this shows it again. With the dialog still open,
    // the same mode would hide it.
    dialog.ShowMode(0);
    dialog.OnListClick(2);
    dialog.OnListDblClick(2);
    EXPECT_EQ(owner_.played.size(), 1u);  // no new start: a seek in what plays
    EXPECT_EQ(owner_.engine->PendingSeek().position.seconds, owner_.listing[2].startTime);
    EXPECT_FALSE(owner_.paused);
    EXPECT_FALSE(dialog.IsVisible());
}

TEST_F(RecordingListTest, DayChoiceChecksExactlyTheRecordingsOfThatDay) {
    CDiskDlg& dialog = Start();
    ASSERT_TRUE(dialog.OpenBackupFile(WriteBackup({Recording(kMay1At10, {Event(1)}),
                                                   Recording(kMay1At10 + 7200, {Event(2)}),
                                                   Recording(kMay1At10 + 86400, {Event(8)})})));
    // Two of the three recordings start on May 1, at 10:00 and 12:00, and their day is listed
    // once.
    ASSERT_EQ(dialog.dayCombo.GetCount(), 2);
    EXPECT_EQ(dialog.dayCombo.GetLBText(0), "2023-05-01");
    EXPECT_EQ(dialog.dayCombo.GetLBText(1), "2023-05-02");
    dialog.ShowMode(1);
    // Checks the May 2 row first, so the day choice has to clear marks as well as set them.
    dialog.OnListClick(2);
    dialog.dayCombo.SetCurSel(0);
    dialog.OnSelectDay();
    EXPECT_EQ(Marks(), (std::vector<std::string>{"cs", "cs", "-"}));
    EXPECT_EQ(dialog.toggledRow, 0);
}

TEST_F(RecordingListTest, TimeRangeMustLieWithinTheListedRecordings) {
    owner_.zoneSeconds = 3600;
    CDiskDlg& dialog = OpenThreeTrips();
    const int64_t first = kMay1At10 + 3600;
    const int64_t last = RecordingEnd(2) + 3600;
    // One second too early, one second too late, the ends swapped, and last the exact ends, which
    // count as inside.
    struct Case {
        int64_t from, to;
        bool valid;
    } cases[] = {{first - 1, last, false}, {first, last + 1, false}, {last, first, false}, {first, last, true}};
    for (const Case& c : cases) {
        prompts_.messages.clear();
        // A valid range disables the button and a refused one leaves it enabled, so each case must
        // start with it enabled.
        dialog.backupButton.Enable(true);
        dialog.startPicker.SetTime(QDateTime::fromSecsSinceEpoch(c.from));
        dialog.endPicker.SetTime(QDateTime::fromSecsSinceEpoch(c.to));
        EXPECT_EQ(dialog.ValidateTimeRange(), c.valid) << c.from - first;
        EXPECT_EQ(dialog.backupButton.IsEnabled(), !c.valid);
        ASSERT_EQ(prompts_.messages.size(), c.valid ? 0u : 1u);
        if (!c.valid) {
            EXPECT_EQ(prompts_.messages[0].text, "Please select valid time");
        }
    }
    dialog.ClearRecordList();  // nothing listed: refused without a word
    EXPECT_FALSE(dialog.ValidateTimeRange());
    // The last case was the valid one and left no message, so zero here means that this refusal
    // added none.
    EXPECT_EQ(prompts_.messages.size(), 0u);
}

TEST_F(RecordingListTest, ProgressFollowsTheCopyAndCountsARangeOfNoLengthAsDone) {
    CDiskDlg& dialog = Start();
    auto progressAfter = [&](int64_t t) {
        // 7 is none of the computed results below, so reading it back means that the update left
        // the bar alone.
        dialog.progressBar.SetPos(7);
        dialog.UpdateProgress(t);
        qttest::ProcessPending();
        return dialog.progressBar.GetPos();
    };
    EXPECT_EQ(progressAfter(0), 0);  // nothing plays or copies
    owner_.playing = true;
    EXPECT_EQ(progressAfter(0), 7);  // playback leaves the bar alone
    owner_.playing = false;
    owner_.backupRunning = true;

    dialog.backupFormat = CDiskDlg::kRawFormat;
    dialog.backupFirstPage = 1000;
    dialog.backupLastPage = 1100;
    owner_.pageSequence = 1050;
    // Copying fills the bar up to 90: 50 of 100 pages gives 50 * 90 / 100 = 45.
    EXPECT_EQ(progressAfter(0), 45);
    dialog.backupLastPage = 1000;  // one page: the bar does not move
    EXPECT_EQ(progressAfter(0), 7);

    dialog.backupFormat = CDiskDlg::kMp4Format;
    owner_.zoneSeconds = 3600;
    dialog.rangeFrom = kMay1At10;
    dialog.rangeTo = kMay1At10 + 100;
    // UpdateProgress takes recorded time and the range is in shown time. Adding the zone's 3600
    // gives second 50 of 100, again 45.
    EXPECT_EQ(progressAfter(kMay1At10 + 50 - 3600), 45);
    EXPECT_EQ(progressAfter(kMay1At10 + 101 - 3600), 7);  // outside the range
    dialog.rangeTo = kMay1At10;
    // First and last second are equal, so there is no length to divide by, and the bar goes to 90,
    // the top of the copy's scale.
    EXPECT_EQ(progressAfter(kMay1At10 - 3600), 90);
}

TEST_F(RecordingListTest, ProgressFromAnotherThreadReachesTheBarThroughTheQueue) {
    CDiskDlg& dialog = Start();
    owner_.backupRunning = true;
    dialog.backupFormat = CDiskDlg::kAviFormat;
    dialog.rangeFrom = 0;
    dialog.rangeTo = 90;
    // The worker is joined before events are processed, so UpdateProgress must return without
    // waiting for the main thread, or the join would hang. Widgets may be touched only on the main
    // thread, so the bar moves once its queue runs: 30 of 90 seconds gives 30.
    std::thread worker([&] { dialog.UpdateProgress(30); });
    worker.join();
    EXPECT_TRUE(qttest::ProcessUntil([&] { return dialog.progressBar.GetPos() == 30; }, 10000));
}

TEST_F(RecordingListTest, ClearingStopsPlaybackAndEmptiesEveryList) {
    CDiskDlg& dialog = OpenThreeTrips();
    // Compared as a difference, because opening the backup may already have stopped playback.
    const int stops = owner_.stops;
    dialog.ClearRecordList();
    EXPECT_EQ(owner_.stops, stops + 1);
    EXPECT_EQ(dialog.recordingList.GetItemCount(), 0);
    EXPECT_TRUE(dialog.trips.empty());
    EXPECT_TRUE(owner_.listing.empty());
    EXPECT_EQ(ListedAtLastNotice(), 0u);
}

TEST_F(RecordingListTest, ReadOnlyInstallationKeepsSettingsAndFormatDisabled) {
    // Written before Start, so the dialog finds it however early it reads its settings.
    WriteConfig("[Config]\r\nReadOnly=1\r\n");
    CDiskDlg& dialog = Start();
    dialog.sourceKind = CDiskDlg::kBackupFile;
    // Disabled by hand, so that EnableControls has to turn it on: a backup file as source needs
    // the button even in a read-only installation.
    dialog.browseButton.Enable(false);
    dialog.EnableControls();
    EXPECT_TRUE(dialog.browseButton.IsEnabled());
    EXPECT_EQ(owner_.commandsReadOnly, std::vector<bool>{true});
}

}  // namespace
}  // namespace storagetest
