// The record browser of the main window and its second view, the calendar panel, on a backup of three
// recordings (10:20:30, 10:22:30 and 10:24:30 local time, 60 s each, zone offset 0).
#include <functional>

#include "tests/ui/engine_state_access.h"
#include "tests/ui/main/fake_panel_owners.h"
#include "tests/ui/main/transport_fixture.h"
#include "ui/main/record_browser.h"

namespace transporttest {
namespace {

namespace rb = recordbrowser;

// Fixture for the tests of both views. Its static helpers are public because CalendarPanelTest,
// which does not derive from it, calls them by class name.
class RecordBrowserTest : public TransportTest {
public:
    // Set in the constructor, which gtest runs before SetUp, so the length is in place when the
    // base class sets the test up.
    RecordBrowserTest() { recordingSeconds_ = 60; }
    void SetUp() override {
        TransportTest::SetUp();
        MainDlgTestAccess::Card(window()).timeZoneSeconds = 0;
    }

    // A QDateTime built without a time zone is taken in the machine's own zone, so the result
    // depends on where the test runs. The 32-bit cast holds for times up to January 2038.
    static int32_t LocalTime(int year, int month, int day, int hour, int minute, int second = 0) {
        return int32_t(QDateTime(QDate(year, month, day), QTime(hour, minute, second)).toSecsSinceEpoch());
    }
    // Does not check that the end follows the start; the midnight test relies on that to build a
    // recording that runs backwards.
    static RecordListEntry Entry(int32_t start, int32_t end) {
        RecordListEntry entry;
        entry.startTime = start;
        entry.endTime = end;
        return entry;
    }
    // Noon keeps the moment well away from both midnights of the day.
    static QDateTime Day(int day) { return QDateTime(QDate(2024, 3, day), QTime(12, 0)); }

    // The column counts within the given grid, not over the day or the hour: hour 12 is column 0
    // of hourGrids[1]. The ASSERT leaves only this helper, so the calling test goes on after it
    // fails.
    static void Click(CGridCtrl& grid, int column) {
        ASSERT_NE(grid.Widget(), nullptr);
        qttest::Press(grid.Widget(), grid.CellRect({0, column}).center());
    }
    // Columns come back in ascending order and relative to the grid, so minute 50 is reported as
    // 20 for the second minute grid.
    static std::vector<int> GreenColumns(const CGridCtrl& grid) {
        std::vector<int> green;
        for (int c = 0; c < grid.GetColumnCount(); ++c) {
            if (rb::IsGreen(grid, {0, c})) green.push_back(c);
        }
        return green;
    }
    // Drops the time of day but keeps order and duplicates, so a day marked twice would fail the
    // comparisons.
    static std::vector<QDate> MarkedDays(const CMonthCalCtrlEx& calendar) {
        std::vector<QDate> days;
        for (const QDateTime& date : calendar.markedDates) days.push_back(date.date());
        return days;
    }
    CalendarPanel& panel() { return window().calendarPanel; }
};

TEST_F(RecordBrowserTest, ADaysRecordingsShowInTheHourAndMinuteGridsAndItsDayIsMarked) {
    window().FollowListTime(RecordStart(1) + 10);  // 10:22:40, in both views
    EXPECT_EQ(window().browser.curHour, 10);
    EXPECT_EQ(window().browser.curMinute, 22);
    // Hour 10 lies in the first grid, which holds hours 0 to 11; the second holds 12 to 23.
    EXPECT_EQ(GreenColumns(window().browser.hourGrids[0]), std::vector<int>{10});
    EXPECT_TRUE(GreenColumns(window().browser.hourGrids[1]).empty());
    // Each recording covers the minute it starts in and the next.
    EXPECT_EQ(GreenColumns(window().browser.minuteGrids[0]), (std::vector<int>{20, 21, 22, 23, 24, 25}));
    EXPECT_TRUE(GreenColumns(window().browser.minuteGrids[1]).empty());
    // The panel marks its recordings with 1 over the main window's record indexes.
    EXPECT_EQ(window().browser.minuteRecord[10][22], 1);
    // The last recording ends at 10:25:30, so minute 26 holds -1, the mark for no recording.
    // Indexes count from 0, which is why minute 22 holds 1 for the second recording.
    EXPECT_EQ(window().browser.minuteRecord[10][26], -1);
    EXPECT_EQ(window().browser.hourGrids[0].GetFocusCell(), (CCellID{0, 10}));
    EXPECT_EQ(window().browser.minuteGrids[0].GetFocusCell(), (CCellID{0, 22}));
    // Three recordings on one day give a single mark.
    EXPECT_EQ(MarkedDays(window().browser.monthCalendar), std::vector<QDate>{QDate(2024, 3, 5)});

    // The panel follows the same moment with its own grids.
    EXPECT_EQ(panel().browser.curHour, 10);
    EXPECT_EQ(GreenColumns(panel().browser.minuteGrids[0]), (std::vector<int>{20, 21, 22, 23, 24, 25}));
    EXPECT_EQ(panel().browser.minuteGrids[0].GetFocusCell(), (CCellID{0, 22}));
    EXPECT_EQ(MarkedDays(panel().browser.monthCalendar), std::vector<QDate>{QDate(2024, 3, 5)});
}

TEST_F(RecordBrowserTest, GridsFillTheirWidthWithOneRowOfCells) {
    for (CGridCtrl* grid : {&window().browser.hourGrids[0], &window().browser.minuteGrids[1], &panel().browser.hourGrids[1]}) {
        int width = 0;
        for (int c = 0; c < grid->GetColumnCount(); ++c) width += grid->GetColumnWidth(c);
        EXPECT_EQ(grid->GetRowCount(), 1);
        // The sum must match to the pixel, so whatever is left over when the width does not divide
        // evenly by the number of columns has to go to some of them.
        EXPECT_EQ(width, grid->ClientRect().width());
    }
    // Hour h is therefore column h % 12 of grid h / 12, and minute m column m % 30 of grid m / 30.
    EXPECT_EQ(window().browser.hourGrids[0].GetColumnCount(), 12);
    EXPECT_EQ(window().browser.minuteGrids[1].GetColumnCount(), 30);
}

TEST_F(RecordBrowserTest, MidnightSpansAndLengthLimitsOfGridsAndCalendars) {
    mainwindowtest::ListRecordings(window().records, {
        Entry(LocalTime(2024, 3, 5, 23, 50), LocalTime(2024, 3, 6, 0, 10)),      // across midnight
        Entry(LocalTime(2024, 3, 8, 14, 0), LocalTime(2024, 3, 8, 15, 6, 40)),   // 4000 s
        Entry(LocalTime(2024, 3, 9, 9, 0), LocalTime(2024, 3, 9, 8, 0)),         // ends before it starts
    });
    // Set before the day is shown, because the minute grids show the minutes of the current hour
    // only.
    window().browser.curHour = 23;
    window().ShowDayRecords(Day(5));
    // Hour 23 is column 23 - 12 = 11, and minutes 50 to 59 are columns 20 to 29 of the second
    // minute grid. The part after midnight does not show on this day.
    EXPECT_EQ(GreenColumns(window().browser.hourGrids[1]), std::vector<int>{11});
    EXPECT_EQ(GreenColumns(window().browser.minuteGrids[1]), (std::vector<int>{20, 21, 22, 23, 24, 25, 26, 27, 28, 29}));

    // The same recording seen from the following day, where it fills the time from 0:00 on.
    window().browser.curHour = 0;
    window().ShowDayRecords(Day(6));
    EXPECT_EQ(GreenColumns(window().browser.hourGrids[0]), std::vector<int>{0});
    // The end minute counts as covered: a recording that ends at exactly 0:10:00 still turns
    // column 10 green.
    EXPECT_EQ(GreenColumns(window().browser.minuteGrids[0]), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));

    window().ShowDayRecords(Day(8));
    // 14:00 to 15:06:40 touches hours 14 and 15, columns 2 and 3 of the second grid. The main
    // window's grids take this length, unlike the panel's.
    EXPECT_EQ(GreenColumns(window().browser.hourGrids[1]), (std::vector<int>{2, 3}));
    EXPECT_EQ(panel().browser.hourState[14], 0) << "the panel shows recordings of up to an hour only";

    window().ShowDayRecords(Day(9));
    // An end before the start gives an empty span, so not even the starting hour 9 turns green.
    EXPECT_TRUE(GreenColumns(window().browser.hourGrids[0]).empty());

    window().browser.MarkRecordedDays();
    // The span across midnight marks both of its days. 8 March is absent although its hours are
    // green in the main window's grids: the calendar leaves out the 4000 s recording. The
    // backwards one on 9 March marks nothing either.
    EXPECT_EQ(MarkedDays(window().browser.monthCalendar), (std::vector<QDate>{QDate(2024, 3, 5), QDate(2024, 3, 6)}));
}

TEST_F(RecordBrowserTest, SelectTimeZeroLeavesTheBrowserAsItWas) {
    window().SelectTime(RecordStart(1));
    // Copies, not references, so they keep the state from before the call under test.
    const auto minuteState = window().browser.minuteState;
    const QDateTime day = window().browser.browserDay;
    // Time 0 stands for no moment. Taken literally it would move the browser to 1970 and empty its
    // grids.
    window().SelectTime(0);
    EXPECT_EQ(window().browser.curHour, 10);
    EXPECT_EQ(window().browser.curMinute, 22);
    EXPECT_EQ(window().browser.minuteState, minuteState);
    EXPECT_EQ(window().browser.browserDay, day);
}

TEST_F(RecordBrowserTest, AMomentInAGreyMinuteTakesTheMinuteButHighlightsOnlyItsHour) {
    // The last recording ended at 10:25:30, so minute 27 is grey while hour 10 is still green. The
    // focus cell follows the green cells, and curMinute follows the moment itself.
    window().SelectTime(LocalTime(2024, 3, 5, 10, 27, 5));
    EXPECT_EQ(window().browser.curMinute, 27);
    EXPECT_EQ(window().browser.minuteGrids[0].GetFocusCell(), rb::kNoCell);
    EXPECT_EQ(window().browser.hourGrids[0].GetFocusCell(), (CCellID{0, 10}));
}

TEST_F(RecordBrowserTest, ClickingAnHourShowsItsMinutesAndAskTheTimerToFollow) {
    window().SelectTime(RecordStart(0));
    // Cleared first, so that the 1 checked below can only come from the click.
    MainDlgTestAccess::Play(window()).browserRefresh = {0, 0};
    Click(window().browser.hourGrids[0], 9);
    EXPECT_EQ(window().browser.curHour, 9);
    EXPECT_EQ(MainDlgTestAccess::Play(window()).browserRefresh[0], 1);
    // Nothing was recorded in hour 9, so its minutes are all grey and the focus on minute 20 must
    // go too.
    EXPECT_TRUE(GreenColumns(window().browser.minuteGrids[0]).empty());
    EXPECT_EQ(window().browser.minuteGrids[0].GetFocusCell(), rb::kNoCell);

    Click(window().browser.hourGrids[1], 0);  // hour 12: the first grid lets go of its cell
    EXPECT_EQ(window().browser.curHour, 12);
    EXPECT_EQ(window().browser.hourGrids[0].GetFocusCell(), rb::kNoCell);
}

TEST_F(RecordBrowserTest, ClickingAGreenMinuteWhilePlayingSeeksThereAndAGreyOneOnlyTakesTheMinute) {
    window().SelectTime(RecordStart(1));
    // Drops requests raised so far, so SeekRaised answers for the clicks below alone.
    ClearRequests();
    // Starts at 1 to tell the two clicks apart: the grey minute leaves the flag at 1, the green
    // one takes it back to 0.
    MainDlgTestAccess::Play(window()).browserRefresh = {1, 0};
    Click(window().browser.minuteGrids[0], 27);
    EXPECT_EQ(window().browser.curMinute, 27);
    EXPECT_FALSE(SeekRaised());
    EXPECT_EQ(MainDlgTestAccess::Play(window()).browserRefresh[0], 1);

    Click(window().browser.minuteGrids[0], 23);
    EXPECT_TRUE(SeekRaised());
    // The seek goes to the full minute, 10:23:00, which is 30 s into the second recording.
    EXPECT_EQ(engine().PendingSeek().position.seconds, LocalTime(2024, 3, 5, 10, 23));
    EXPECT_EQ(MainDlgTestAccess::Play(window()).browserRefresh[0], 0);
    EXPECT_EQ(window().browser.minuteGrids[0].GetFocusCell(), (CCellID{0, 23}));
}

TEST_F(RecordBrowserTest, ClickingAGreenMinuteWhileNothingPlaysOpensTheFirstRecordingThere) {
    window().SelectTime(RecordStart(0));
    // Only the flag is changed, which is enough to send the click down the opening path instead of
    // the seeking one.
    MainDlgTestAccess::Play(window()).isPlaying = 0;
    Click(window().browser.minuteGrids[0], 21);
    EXPECT_TRUE(window().IsPlaying());
    EXPECT_EQ(MainDlgTestAccess::Play(window()).selectedRecord, 0);
    // No seek time may be left waiting once the recording is open; that the place was reached is
    // shown by the play time below.
    EXPECT_EQ(MainDlgTestAccess::Play(window()).pendingSeekTime, 0);
    const int32_t target = LocalTime(2024, 3, 5, 10, 21);
    ticks_.reset();
    // 10:21:00 is 30 s into the first recording. The wait is bounded at 20 s, so playback that
    // stalls fails the test instead of hanging it.
    EXPECT_TRUE(qttest::ProcessUntil([&] { return engine().ChannelPlayTime(0) >= target; }, 20'000));
    engine().StopEngine();
}

TEST_F(RecordBrowserTest, FirstCalendarClickShowsThePanelAndCloseHidesIt) {
    EXPECT_FALSE(panel().IsVisible());
    window().SendCommand(CMainDlg::kCalendar);
    EXPECT_EQ(panel().showState, 5);
    EXPECT_TRUE(panel().IsVisible());
    panel().SendCommand(CalendarPanel::kClose);
    EXPECT_EQ(panel().showState, 0);
    EXPECT_FALSE(panel().IsVisible());
}

TEST_F(RecordBrowserTest, PanelMinuteSeeksOnlyWhereTheMainRecordTableHoldsARecording) {
    window().FollowListTime(RecordStart(1));
    ClearRequests();
    // Empties the main window's table alone. The panel's cells stay green, which separates what
    // the panel shows from what decides whether a seek is made.
    for (auto& hour : window().browser.minuteRecord) hour.fill(-1);
    Click(panel().browser.minuteGrids[0], 22);
    EXPECT_EQ(panel().browser.curMinute, 22);
    EXPECT_FALSE(SeekRaised()) << "green in the panel, but not in the main window's table";
    EXPECT_EQ(window().mapDlg.clearCount, 0);

    // A seek from the panel also clears the path of the map dialog that never has a window.
    window().mapDlg.floating = true;
    // Values other than 0, so that the clearing can be seen afterwards.
    window().mapDlg.barValues = {3, 4};
    window().browser.minuteRecord[10][22] = 1;
    Click(panel().browser.minuteGrids[0], 22);
    EXPECT_TRUE(SeekRaised());
    // The target is the start of the minute, not of the recording: 10:22:00 lies 30 s before the
    // second recording begins at 10:22:30.
    EXPECT_EQ(engine().PendingSeek().position.seconds, LocalTime(2024, 3, 5, 10, 22));
    EXPECT_EQ(window().mapDlg.clearCount, 1);
    EXPECT_FALSE(window().mapDlg.floating);
    EXPECT_EQ(window().mapDlg.barValues, (std::array<int, 2>{0, 0}));
}

TEST_F(RecordBrowserTest, PanelMinuteWhileNothingPlaysOpensTheFirstRecordingAtThatMinute) {
    window().FollowListTime(RecordStart(0));
    MainDlgTestAccess::Play(window()).isPlaying = 0;
    // Minute 21 falls in the first recording, so index 0 is the one opened.
    Click(panel().browser.minuteGrids[0], 21);
    EXPECT_TRUE(window().IsPlaying());
    EXPECT_EQ(MainDlgTestAccess::Play(window()).selectedRecord, 0);
    EXPECT_EQ(MainDlgTestAccess::Play(window()).pendingSeekTime, 0);
    EXPECT_EQ(window().mapDlg.clearCount, 0);  // an opening is no seek
    engine().StopEngine();
}

// The browser on playback that runs on the engine's threads, at the real tick.
class PlayingRecordBrowserTest : public RecordBrowserTest {
protected:
    void SetUp() override {
        // Must come before the base SetUp, which would otherwise set up with the fake tick.
        fakeTicks_ = false;
        RecordBrowserTest::SetUp();
    }
};

// Paused, a place chosen in the record list, in the main window's grids or in the calendar panel's shows its picture
// at once and holds it; Play goes on from there, not from where the pause was.
TEST_F(PlayingRecordBrowserTest, APlaceChosenWhilePausedShowsItsPictureAndPlayGoesOnFromIt) {
    const int32_t minute25 = LocalTime(2024, 3, 5, 10, 25);  // half a minute into the last recording
    ASSERT_EQ(minute25, RecordStart(2) + 30);
    // The rows are added by hand so that there is a row 2 to select; its number is also the
    // record's index.
    for (int row = 0; row < int(window().records.size()); ++row)
        window().recordList.InsertItem(row, QString::number(row));
    struct Way {
        const char* name;
        std::function<void()> choose;
        // The second whose picture must be shown: the recording's start for a list row, the start
        // of the minute for the grids.
        int32_t place;
    };
    const Way ways[] = {
        {"record list row", [&] {
             window().recordList.SelectOnly(2);
             window().OnRecordListDblClk();
         }, RecordStart(2)},
        {"main window's grids", [&] {
             // The hour is clicked first so that the minute clicked next belongs to hour 10,
             // whatever hour the grid showed before.
             Click(window().browser.hourGrids[0], 10);
             Click(window().browser.minuteGrids[0], 25);
         }, minute25},
        {"calendar panel's grids", [&] {
             Click(panel().browser.hourGrids[0], 10);
             Click(panel().browser.minuteGrids[0], 25);
         }, minute25},
    };
    // Held once the pictures on their way when the pause came are shown.
    const auto held = [&] {
        const int shown = engine().FramesShown(0) + engine().FramesShown(1);
        // The condition is never true, so this runs the event loop for the full 300 ms. Pictures
        // count as held when neither channel showed another one in that time.
        qttest::ProcessUntil([] { return false; }, 300);
        return engine().FramesShown(0) + engine().FramesShown(1) == shown;
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Each way starts anew in the first recording, minutes before the places to be chosen, so
        // going on from the pause would be noticed.
        ASSERT_TRUE(window().OpenRecord(0));
        ASSERT_TRUE(qttest::ProcessUntil([&] { return engine().FramesShown(0) >= 20; }, 30'000));
        window().TogglePause();
        ASSERT_TRUE(qttest::ProcessUntil(held, 30'000));

        way.choose();
        // The time is compared first, so the 300 ms check runs only on the right picture. Both
        // must hold, which rules out a picture that merely passes by.
        EXPECT_TRUE(qttest::ProcessUntil([&] { return engine().ShownPictureTime() == way.place && held(); }, 30'000))
            << "the picture shown is of " << engine().ShownPictureTime() - way.place << " s from the place chosen";
        EXPECT_TRUE(window().IsPaused());
        // Counted while the picture is held, so the 20 further frames awaited below come from
        // Play.
        const int shown = engine().FramesShown(0);

        window().OnPlay();
        ASSERT_TRUE(qttest::ProcessUntil([&] { return engine().FramesShown(0) >= shown + 20; }, 30'000));
        // Resuming at the pause would give a time in the first recording, below this bound;
        // running far past the chosen place would break the upper one.
        EXPECT_GE(engine().ShownPictureTime(), way.place);
        EXPECT_LT(engine().ShownPictureTime(), way.place + 10) << "Play goes on from the place chosen";
    }
}

// The calendar panel on its own, its owner a stand-in with the recordings of 10:20:30 for 60 s and of 14:00 for
// 4000 s on 5 March 2024.
class CalendarPanelTest : public mainwindowtest::MainWindowTest {
protected:
    void SetUp() override {
        // The records are in place before the panel is built on this owner.
        owner_.records = {RecordBrowserTest::Entry(Local(10, 20, 30), Local(10, 21, 30)),
                          RecordBrowserTest::Entry(Local(14, 0), Local(15, 6, 40))};
        panel_.emplace(nullptr, owner_);
        ASSERT_TRUE(panel_->Create());
    }
    static int32_t Local(int hour, int minute, int second = 0) {
        return RecordBrowserTest::LocalTime(2024, 3, 5, hour, minute, second);
    }
    RecordBrowserView& browser() { return panel_->browser; }

    // Declared before the panel, so it is destroyed after it and outlives the panel that was given
    // it.
    paneltest::FakeBrowserOwner owner_;
    std::optional<CalendarPanel> panel_;
};

TEST_F(CalendarPanelTest, ShowsRecordingsOfUpToAnHourAndMarksTheirMinutesWithItsOwner) {
    browser().SelectTime(Local(10, 21));
    EXPECT_EQ(RecordBrowserTest::GreenColumns(browser().hourGrids[0]), std::vector<int>{10});
    EXPECT_TRUE(RecordBrowserTest::GreenColumns(browser().hourGrids[1]).empty()) << "14:00 runs over an hour";
    EXPECT_EQ(RecordBrowserTest::GreenColumns(browser().minuteGrids[0]), (std::vector<int>{20, 21}));
    // Without this check the loop below would pass on an empty list.
    ASSERT_FALSE(owner_.markedMinutes.empty());
    // Minutes are counted from midnight: 10 * 60 + 20 = 620 for 10:20, and 621 for 10:21.
    for (int minute : owner_.markedMinutes) EXPECT_TRUE(minute == 620 || minute == 621) << minute;
}

TEST_F(CalendarPanelTest, AGreenMinuteAsksTheOwnerToSeekThereAndAGreyOneDoesNot) {
    browser().SelectTime(Local(10, 21));
    RecordBrowserTest::Click(browser().minuteGrids[0], 25);
    EXPECT_EQ(browser().curMinute, 25);
    EXPECT_TRUE(owner_.seeks.empty());
    // Minute 20 is green although the recording starts only at 10:20:30. The owner is handed the
    // day, hour and minute, with no seconds.
    RecordBrowserTest::Click(browser().minuteGrids[0], 20);
    ASSERT_EQ(owner_.seeks.size(), 1u);
    EXPECT_EQ(owner_.seeks[0].day.date(), QDate(2024, 3, 5));
    EXPECT_EQ(owner_.seeks[0].hour, 10);
    EXPECT_EQ(owner_.seeks[0].minute, 20);
}

TEST_F(RecordBrowserTest, WheelZoomsTheChannelUnderTheCursorOnly) {
    for (int c = 0; c < 2; ++c) EngineStateAccess::SetPictureSize(engine(), c, 1280, 720);
    CPanelDlg& second = window().channelWindows[1];
    ASSERT_TRUE(second.IsCreated());
    const QPoint origin = window().Rect().topLeft();
    // The wheel position is in screen coordinates and the channel's rectangle is relative to the
    // main window, hence the added origin.
    window().OnMouseWheel(120, origin + second.Rect().center());
    EXPECT_EQ(engine().Attachment(0).crop.left, 0);
    EXPECT_GT(engine().Attachment(1).crop.left, 0);
    // The right edge is an offset from the picture's right side, so cropping inwards makes it
    // negative while the left one becomes positive.
    EXPECT_LT(engine().Attachment(1).crop.right, 0);

    const engine::CropRect zoomed = engine().Attachment(1).crop;
    // Outside both channel windows the wheel zooms nothing.
    window().OnMouseWheel(120, origin + QPoint(2, 2));
    EXPECT_EQ(engine().Attachment(0).crop.left, 0);
    EXPECT_EQ(engine().Attachment(1).crop.left, zoomed.left);
}

}  // namespace
}  // namespace transporttest

namespace transporttest {
namespace {

TEST_F(TransportTest, IoPanelButtonShowsThePanelCentredOnTheWindowAndHidesItAgain) {
    IOdlg& panel = window().ioPanel;
    ASSERT_TRUE(panel.IsCreated());
    window().OnIoPanelButton();
    EXPECT_TRUE(panel.IsVisible());
    const QPoint offset = panel.Rect().center() - window().Rect().center();
    // Centres of rectangles are rounded to whole pixels, so a small difference is allowed.
    EXPECT_LE(offset.manhattanLength(), 2);
    window().OnIoPanelButton();
    EXPECT_FALSE(panel.IsVisible());
}

}  // namespace
}  // namespace transporttest
