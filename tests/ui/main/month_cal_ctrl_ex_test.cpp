// The month calendar: its 6 x 7 day grid, the arrows and lists that change the month, marking, and the pick
// notification its dialog receives.
#include <QComboBox>
#include <vector>

#include "platform/qt/dialog.h"
#include "platform/qt/resources.h"
#include "tests/platform_qt/qt_test_support.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"
#include "tests/ui/main/main_window_fixture.h"
#include "ui/main/month_cal_ctrl_ex.h"

namespace {

// Puts the calendar into a small dialog built from a JSON template and works it with mouse events
// and list signals. Clicks, arrows and lists all lead to the same state: the calendar's current
// date, its selected cell and the 42 cells around the month, followed by a pick notification that
// the dialog records. Tests show a month first, act, then compare that state with the recorded
// picks. The fixture fixes the size and the time zone, since cell positions and local days depend
// on them. The last test presses a day in the real main window instead.
constexpr int kTemplate = 9205;
// Must equal the control id in the JSON written by SetUp, just as kTemplate must match the name
// 9205.json; Bind ties the calendar to the control by this number.
constexpr int kCalendarId = 1000;

class CalendarDialog : public platform::Dialog {
public:
    CalendarDialog() : Dialog(kTemplate, nullptr) {
        Bind(kCalendarId, calendar);
        // The date is read when the notification arrives, so a calendar that notified before
        // changing its date would record the old day.
        HandleNotify(kCalendarId, NM_CALENDAR_PICK, [this] { picks.push_back(calendar.currentDate); });
        calendar.onDayPressed = [this] { ++dayPresses; };
    }

    CMonthCalCtrlEx calendar;
    std::vector<QDateTime> picks;  // the calendar's date at each notification
    // Counted apart from picks, because an arrow or a list changes the date and notifies without a
    // day being pressed.
    int dayPresses = 0;
};

QDateTime Day(int year, int month, int day, int hour = 0) { return QDateTime(QDate(year, month, day), QTime(hour, 0)); }

class MonthCalendarTest : public ::testing::Test {
protected:
    void SetUp() override {
        qttest::WriteFile(folder_ / "dialogs" / "9205.json", R"({
          "title": "Calendar", "size": [140, 140], "style": ["frameless"],
          "controls": [{"id": 1000, "kind": "custom", "place": [0, 0, 127, 120]}]
        })");
        // The template must be on disk and its folder set before Create, which builds the dialog
        // from it.
        platform::SetResourceOverrideFolder(folder_.path());
        ASSERT_TRUE(dialog_.Create());
        dialog_.Show(true);  // a hidden widget hears of its size only once shown
        // The calendar panel's size: cells of 27 x 25 pixels below a 44-pixel header.
        calendar().Move(QRect(0, 0, 190, 195));
        qttest::ProcessPending();
    }
    void TearDown() override {
        dialog_.Destroy();
        platform::SetResourceOverrideFolder({});
    }

    CMonthCalCtrlEx& calendar() { return dialog_.calendar; }
    QWidget* widget() { return calendar().Widget(); }
    QPoint CentreOf(int cell) { return calendar().CellRect(cell).center(); }
    void Click(int cell) {
        qttest::Press(widget(), CentreOf(cell));
        qttest::Release(widget(), CentreOf(cell));
    }
    void ClickArrow(CMonthCalCtrlEx::Arrow arrow) {
        const QPoint point = calendar().ArrowTriangle(arrow).boundingRect().center();
        qttest::HoverTo(widget(), point);
        qttest::Press(widget(), point);
        qttest::Release(widget(), point);
    }
    // Gives -1 for a day outside the 42 cells shown. Callers use the result as an index into
    // cells, so they may ask only for days in the grid on screen.
    int CellOf(const QDate& day) {
        for (int i = 0; i < CMonthCalCtrlEx::kCellCount; ++i) {
            if (calendar().cells[i].date.date() == day) return i;
        }
        return -1;
    }
    // Red pixels drawn inside a cell: the marked square (the selected day's text is red too, so use others).
    int RedPixelsIn(int cell) {
        const QImage image = qttest::Render(widget());
        int red = 0;
        const QRect rect = calendar().CellRect(cell);
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            // Counts pure red only, so blended edge pixels are left out. QRect's right() and
            // bottom() are the last pixels inside, hence <= in both loops.
            for (int x = rect.left(); x <= rect.right(); ++x) red += image.pixel(x, y) == qRgb(255, 0, 0);
        }
        return red;
    }

    testsupport::TempFolder folder_;
    // POSIX TZ strings count westward, so JST-9 is nine hours ahead of UTC. It is declared before
    // dialog_, so the zone is set before the calendar is built.
    testsupport::ScopedEnv tz_{"TZ", "JST-9"};
    CalendarDialog dialog_;
};

TEST_F(MonthCalendarTest, FillsSixWeeksAroundTheMonthStartingOnSunday) {
    struct Case {
        QDate shown;
        int firstOfMonthCell;
        int daysInMonth;
    };
    // A month beginning on a Sunday still shows a whole row of the previous month.
    for (const Case& c : {Case{{2025, 6, 15}, 7, 30}, Case{{2024, 9, 1}, 7, 30}, Case{{2024, 2, 10}, 4, 29},
                          Case{{2023, 2, 28}, 3, 28}, Case{{2025, 3, 1}, 6, 31}, Case{{2026, 12, 31}, 2, 31}}) {
        SCOPED_TRACE(c.shown.toString(Qt::ISODate).toStdString());
        calendar().ShowMonth(QDateTime(c.shown, QTime(13, 30)));
        const QDate first(c.shown.year(), c.shown.month(), 1);
        for (int i = 0; i < CMonthCalCtrlEx::kCellCount; ++i) {
            const CalendarCell& cell = calendar().cells[i];
            // Cells count days from the 1st: in June 2025 the 1st is in cell 7, so cell 0 is 25
            // May and cell 41 is 5 July.
            const QDate day = first.addDays(i - c.firstOfMonthCell);
            EXPECT_EQ(cell.date, QDateTime(day, QTime(0, 0))) << i;
            EXPECT_EQ(cell.text, QString::number(day.day())) << i;
            // In February 2024, cells 4 to 32 hold the 29 days and get 0; cells 0 to 3 get -1 and
            // 33 to 41 get 1.
            const int offset = i < c.firstOfMonthCell ? -1 : i < c.firstOfMonthCell + c.daysInMonth ? 0 : 1;
            EXPECT_EQ(cell.monthOffset, offset) << i;
        }
        EXPECT_EQ(calendar().selectedCell, c.firstOfMonthCell + c.shown.day() - 1);
        // The shown date keeps its time of day, while the dates in the cells are at midnight.
        EXPECT_EQ(calendar().currentDate, QDateTime(c.shown, QTime(13, 30)));
        EXPECT_EQ(calendar().monthCombo->currentIndex(), c.shown.month() - 1);
    }
}

TEST_F(MonthCalendarTest, ArrowsKeepTheDayWithinTheNewMonthAndNotify) {
    struct Case {
        QDateTime from;
        CMonthCalCtrlEx::Arrow arrow;
        QDateTime to;
    };
    // A day the new month lacks becomes its last day: 31 January goes to 29 February in 2024, and
    // 31 March goes back to 28 February in 2023. The time of day is dropped, so 09:00 and 23:00
    // both become midnight. The last two cases also cross into another year.
    for (const Case& c : {Case{Day(2024, 1, 31, 9), CMonthCalCtrlEx::kNextArrow, Day(2024, 2, 29)},
                          Case{Day(2023, 3, 31), CMonthCalCtrlEx::kPreviousArrow, Day(2023, 2, 28)},
                          Case{Day(2023, 1, 31), CMonthCalCtrlEx::kPreviousArrow, Day(2022, 12, 31)},
                          Case{Day(2025, 12, 31, 23), CMonthCalCtrlEx::kNextArrow, Day(2026, 1, 31)}}) {
        SCOPED_TRACE(c.from.toString(Qt::ISODate).toStdString());
        calendar().ShowMonth(c.from);
        dialog_.picks.clear();
        ClickArrow(c.arrow);
        EXPECT_EQ(calendar().currentDate, c.to);
        EXPECT_EQ(calendar().selectedCell, CellOf(c.to.date()));
        EXPECT_EQ(dialog_.picks, std::vector<QDateTime>{c.to});
        EXPECT_EQ(dialog_.dayPresses, 0);  // an arrow is no day
    }
    // December went on to January of the next year: the year list now lies around 2026.
    QComboBox* years = calendar().yearCombo;
    // The list holds the shown year with five years on either side, 2026 - 5 = 2021 to 2026 + 5 =
    // 2031, so the shown year sits at index 5.
    ASSERT_EQ(years->count(), 11);
    EXPECT_EQ(years->itemText(0), "2021");
    EXPECT_EQ(years->itemText(10), "2031");
    EXPECT_EQ(years->currentIndex(), 5);
    EXPECT_EQ(calendar().monthCombo->currentIndex(), 0);
}

TEST_F(MonthCalendarTest, PickingADayNotifiesEvenWhenItWasSelected) {
    calendar().ShowMonth(Day(2025, 6, 15, 8));
    // The last cell shows 5 July: picking it shows July with that day selected.
    Click(CMonthCalCtrlEx::kCellCount - 1);
    EXPECT_EQ(calendar().currentDate, Day(2025, 7, 5));
    // The grid was rebuilt for July, whose 1st is in cell 2, so the picked day moved from cell 41
    // to cell 6. An index taken before the click would now name another day.
    EXPECT_EQ(calendar().cells[calendar().selectedCell].date, Day(2025, 7, 5));
    EXPECT_EQ(calendar().cells[calendar().selectedCell].monthOffset, 0);
    EXPECT_EQ(calendar().monthCombo->currentIndex(), 6);
    EXPECT_EQ(calendar().pressedCell, -1);
    Click(calendar().selectedCell);
    EXPECT_EQ(dialog_.picks, (std::vector<QDateTime>{Day(2025, 7, 5), Day(2025, 7, 5)}));
    EXPECT_EQ(dialog_.dayPresses, 2);

    // The day shown with a time of day (from a recording) is picked at midnight.
    calendar().ShowMonth(Day(2025, 7, 5, 8));
    Click(calendar().selectedCell);
    EXPECT_EQ(dialog_.picks.back(), Day(2025, 7, 5));
}

TEST_F(MonthCalendarTest, PressWithShiftOrCtrlSelectsNoDay) {
    calendar().ShowMonth(Day(2025, 6, 15));
    for (Qt::KeyboardModifier modifier : {Qt::ShiftModifier, Qt::ControlModifier}) {
        // Cell 20 is 14 June, next to the selected 15th, so a press that did select would change
        // currentDate. The event is built by hand to carry the modifier.
        const QPoint point = CentreOf(20);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(point), QPointF(widget()->mapToGlobal(point)),
                          Qt::LeftButton, Qt::LeftButton, modifier);
        QApplication::sendEvent(widget(), &press);
        EXPECT_EQ(calendar().pressedCell, -1);
        qttest::Release(widget(), point);
    }
    EXPECT_EQ(calendar().currentDate, Day(2025, 6, 15));
    EXPECT_TRUE(dialog_.picks.empty());
    EXPECT_EQ(dialog_.dayPresses, 0);
}

TEST_F(MonthCalendarTest, DraggingOutOfTheGridOrWindowPicksNothing) {
    calendar().ShowMonth(Day(2025, 6, 15));
    qttest::Press(widget(), CentreOf(20));
    EXPECT_EQ(calendar().pressedCell, 20);
    // The pressed cell follows the pointer while the button is down; the pick waits for the
    // release, so a drag that ends outside the grid leaves nothing to pick.
    qttest::DragTo(widget(), CentreOf(21));
    EXPECT_EQ(calendar().pressedCell, 21);
    qttest::DragTo(widget(), QPoint(100, 10));  // into the title band
    EXPECT_EQ(calendar().pressedCell, -1);
    qttest::Release(widget(), QPoint(100, 10));
    qttest::Press(widget(), CentreOf(22));
    // Leaving the window forgets the pressed cell too. The release comes over the same cell 22 and
    // still picks nothing.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget(), &leave);
    qttest::Release(widget(), CentreOf(22));
    EXPECT_EQ(calendar().currentDate, Day(2025, 6, 15));
    EXPECT_TRUE(dialog_.picks.empty());
}

TEST_F(MonthCalendarTest, ListsChangeYearAndMonthKeepingTheDayInRange) {
    calendar().ShowMonth(Day(2024, 1, 31, 10));
    QComboBox* months = calendar().monthCombo;
    months->setCurrentIndex(1);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
    // sends the signal itself.
    emit months->activated(1);
    EXPECT_EQ(calendar().currentDate, Day(2024, 2, 29));

    QComboBox* years = calendar().yearCombo;
    ASSERT_EQ(years->itemText(4), "2023");
    years->setCurrentIndex(4);
    emit years->activated(4);
    // 29 February does not exist in 2023, so the day drops to 28. The year list is also rebuilt
    // around 2023 and now begins at 2018.
    EXPECT_EQ(calendar().currentDate, Day(2023, 2, 28));
    EXPECT_EQ(years->itemText(years->currentIndex()), "2023");
    EXPECT_EQ(years->itemText(0), "2018");
    EXPECT_EQ(dialog_.picks, (std::vector<QDateTime>{Day(2024, 2, 29), Day(2023, 2, 28)}));

    // Choosing the month that is shown changes nothing and tells nobody.
    emit months->activated(1);
    EXPECT_EQ(dialog_.picks.size(), 2u);
}

TEST_F(MonthCalendarTest, MarksOnceAndClearsEveryRedSquare) {
    calendar().ShowMonth(Day(2024, 3, 5));
    calendar().MarkDate(Day(2024, 3, 12, 17));
    calendar().MarkDate(Day(2024, 3, 12, 3));
    calendar().MarkDate(Day(2024, 4, 2));  // shows in March's last row
    // The two marks on 12 March differ only in their hour and count as one day, which leaves two
    // entries with 2 April.
    EXPECT_EQ(calendar().markedDates.size(), 2u);
    const int twelfth = CellOf({2024, 3, 12});
    const int secondOfApril = CellOf({2024, 4, 2});
    EXPECT_EQ(calendar().cells[twelfth].marked, 1);
    EXPECT_EQ(calendar().cells[secondOfApril].marked, 1);
    EXPECT_GT(RedPixelsIn(twelfth), 0);
    EXPECT_EQ(RedPixelsIn(CellOf({2024, 3, 13})), 0);

    // A marked day of another month shows marked once that month is shown.
    calendar().ShowMonth(Day(2024, 4, 20));
    EXPECT_EQ(calendar().cells[CellOf({2024, 4, 2})].marked, 1);
    EXPECT_EQ(calendar().cells[CellOf({2024, 4, 3})].marked, 0);

    calendar().ClearMarkedDates();
    // A mark is kept both in markedDates and as a flag in its cell, so clearing must reset both
    // and the picture must follow.
    EXPECT_TRUE(calendar().markedDates.empty());
    for (int i = 0; i < CMonthCalCtrlEx::kCellCount; ++i) {
        EXPECT_EQ(calendar().cells[i].marked, 0) << i;
        if (i != calendar().selectedCell) {
            EXPECT_EQ(RedPixelsIn(i), 0) << i;
        }
    }
}

TEST_F(MonthCalendarTest, ShowTimeShowsTheLocalDayAndIgnoresATimeWithoutOne) {
    // 20:00 UTC on 4 March 2024 is 05:00 on the 5th in Japan.
    const int64_t time = QDateTime(QDate(2024, 3, 4), QTime(20, 0), Qt::UTC).toSecsSinceEpoch();
    calendar().ShowTime(time);
    // The expected value is in local time, so it holds only with the fixture's time zone.
    EXPECT_EQ(calendar().currentDate, Day(2024, 3, 5, 5));
    EXPECT_EQ(calendar().cells[calendar().selectedCell].date, Day(2024, 3, 5));

    // A damaged record's negative time leaves the calendar on a day the arrows can move from.
    calendar().ShowTime(-1);
    EXPECT_EQ(calendar().currentDate, Day(2024, 3, 5, 5));
    ClickArrow(CMonthCalCtrlEx::kNextArrow);
    EXPECT_EQ(calendar().currentDate, Day(2024, 4, 5));
}

TEST_F(MonthCalendarTest, CellsFollowTheSizeButKeepTheirLeastSize) {
    struct Case {
        QSize size;
        int cellWidth, cellHeight;
    };
    // A cell is a seventh of the width and a sixth of the height below the 44-pixel header,
    // rounded down: 226 / 7 gives 32 and (136 - 44) / 6 gives 15. At 100 x 50 that would be 14 by
    // 1, so the least size of 20 by 12 applies.
    for (const Case& c : {Case{{190, 195}, 27, 25}, Case{{226, 136}, 32, 15}, Case{{100, 50}, 20, 12}}) {
        calendar().Move(QRect(QPoint(0, 0), c.size));
        qttest::ProcessPending();
        EXPECT_EQ(calendar().cellWidth, c.cellWidth) << c.size.width();
        EXPECT_EQ(calendar().cellHeight, c.cellHeight) << c.size.height();
    }
    // The lists stay centred in the title band.
    EXPECT_EQ(calendar().yearCombo->geometry().left(), 50 - 70);
    EXPECT_EQ(calendar().monthCombo->geometry().left(), 50 + 20);
}

using MainWindowCalendarTest = mainwindowtest::MainWindowTest;

TEST_F(MainWindowCalendarTest, PressingADayForgetsTheBrowsersHour) {
    CMainDlg& window = Start();
    window.browser.monthCalendar.Show(true);
    ASSERT_NE(window.browser.monthCalendar.Widget(), nullptr);
    window.browser.curHour = 7;
    // Only a press is sent and no release, so the hour is forgotten as the button goes down,
    // before a day is picked.
    qttest::Press(window.browser.monthCalendar.Widget(), window.browser.monthCalendar.CellRect(10).center());
    EXPECT_EQ(window.browser.curHour, -1);
}

}  // namespace
