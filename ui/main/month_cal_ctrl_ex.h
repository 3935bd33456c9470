// The month calendar of the record browser, drawn by itself: one month as 6 x 7 day cells under a title band
// with previous/next-month arrows and a year and a month drop-down list. Recorded days are marked with a red
// square, the selected day with a yellow disc. Picking a day, an arrow or a list entry tells the parent dialog
// with NM_CALENDAR_PICK; the parent then reads currentDate. User-interface thread only.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QPointer>
#include <QPolygon>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/qt/window.h"

class QComboBox;
class QPainter;

// The notification a pick sends to the parent.
inline constexpr int NM_CALENDAR_PICK = -101;

struct CalendarCell {
    QString text;             // the day number
    QDateTime date;           // the cell's day at 00:00:00
    int16_t monthOffset = 0;  // -1 previous month, 0 the shown month, 1 next month
    QColor textColour = Qt::white;
    bool marked = false;      // the day is in the marked list
};

class CMonthCalCtrlEx : public platform::Window {
public:
    static constexpr int kCellCount = 42;
    static constexpr int kColumns = 7;
    static constexpr int kRows = 6;
    static constexpr int kMargin = 0;
    static constexpr int kTitleHeight = 28;
    static constexpr int kWeekdayHeight = 15;
    static constexpr int kSeparatorHeight = 1;
    static constexpr int kMinCellWidth = 20;
    static constexpr int kMinCellHeight = 12;
    enum Arrow { kNoArrow = -1, kPreviousArrow = 0, kNextArrow = 1 };

    CMonthCalCtrlEx();

    // Shows the local date of the time, with its time of day. A time that has no local date (negative or
    // beyond the calendar's range) leaves the calendar as it is.
    void ShowTime(int64_t time);
    void ClearMarkedDates();
    // Marks the day of the date (its time of day does not matter); a day already marked stays one entry.
    void MarkDate(const QDateTime& date);
    // Fills the cells with the month of the date and selects its day; an invalid date changes nothing.
    void ShowMonth(const QDateTime& date);

    // The same day in the previous or next month, at most that month's last day, at 00:00:00.
    static QDateTime MoveMonth(Arrow arrow, const QDateTime& date);
    // The cell of the grid at a point of the client area, -1 for none.
    int HitTest(QPoint point) const;
    QRect CellRect(int cell) const;
    // The arrow at a point of the client area.
    Arrow ArrowAt(QPoint point) const;
    QPolygon ArrowTriangle(Arrow arrow) const;

    // Runs when a day is pressed; the main window's record browser forgets its hour and the day's tables then.
    std::function<void()> onDayPressed;

    // The mouse, as the control's widget reports it.
    void OnLButtonDown(QPoint point, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void OnMouseMove(QPoint point, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers);
    void OnMouseLeave();
    void OnLButtonUp();
    void OnSize(int width, int height);
    void OnYearSelected();
    void OnMonthSelected();
    void Paint(QPainter& painter);

    QWidget* CreateControlWidget(const platform::ControlTemplate& control, QWidget* parent) override;

    std::array<CalendarCell, kCellCount> cells;
    int cellWidth = kMinCellWidth;
    int cellHeight = kMinCellHeight;
    QFont font;
    int hoveredArrow = kNoArrow;
    int listedYear = 0;  // the year the year list was last filled around
    int selectedCell = -1;
    int pressedCell = -1;
    QDateTime currentDate;  // the day shown and picked
    QPointer<QComboBox> monthCombo;
    QPointer<QComboBox> yearCombo;
    bool buttonDown = false;  // the last mouse message had the left button alone down, with no Shift or Ctrl
    std::vector<QDateTime> markedDates;

private:
    void Initialise(QWidget* widget);
    void FillYearList();
    void SelectListedMonth();
    void PickFromLists(int year, int month);
    void SetPressedCell(int cell);
    void DrawCell(QPainter& painter, int cell) const;
    void DrawArrow(QPainter& painter, Arrow arrow) const;
    void InvalidateCell(int cell);
    void InvalidateArrow(int arrow);
    bool IsMarked(const QDate& day) const;
};
