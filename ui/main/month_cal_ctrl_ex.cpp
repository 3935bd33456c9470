/*
 * Draws a one-month calendar with day cells, arrows and year and month lists, and turns mouse
 * input into a selected date. A child widget forwards its Qt events to the control, which holds
 * the state and paints from it. A new date takes effect in ShowMonth, which refills the cells and
 * updates the selected cell, currentDate and both lists. The parent is notified of picks made by
 * the user, not of a date set through ShowTime. Marked days live in a list of their own, so they
 * survive a change of month.
 */
#include "ui/main/month_cal_ctrl_ex.h"

#include <QApplication>
#include <QComboBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <cstdlib>

namespace {

const QColor kBackground(48, 48, 48);
const QColor kTitleBand(25, 25, 25);
const QColor kWeekdayBand(48, 48, 48);
const QColor kSeparator(255, 255, 255);
const QColor kArrowFill(228, 151, 30);
const QColor kArrowOutline(1, 6, 56);
const QColor kArrowHoveredOutline(255, 255, 255);
const QColor kNeighbourMonthText(133, 184, 179);
const QColor kSelectedDisc(255, 255, 0);
const QColor kSelectedText(255, 0, 0);
const QColor kMarkSquare(255, 0, 0);

struct Weekday {
    const char* name;
    QColor colour;
};
// The names stand as the recorder's users know them, untranslated.
const Weekday kWeekdays[] = {
    {"Sun", QColor(255, 0, 0)},       {"Mon", QColor(255, 255, 255)}, {"Tue", QColor(255, 255, 255)},
    {"Wen", QColor(255, 255, 255)},   {"Thu", QColor(255, 255, 255)}, {"Fri", QColor(255, 255, 255)},
    {"Sat", QColor(0, 0, 255)},
};

// HitTest and CellRect both measure from here, so a click lands on the cell that is drawn under
// it.
constexpr int kGridTop = CMonthCalCtrlEx::kTitleHeight + CMonthCalCtrlEx::kSeparatorHeight +
                         CMonthCalCtrlEx::kWeekdayHeight + CMonthCalCtrlEx::kMargin;
constexpr int kListTop = 4;
constexpr int kListHeight = 20;
constexpr int kYearListWidth = 70;
constexpr int kMonthListWidth = 50;
// Also the index of the current year in its list, since that many years come before it.
constexpr int kYearsEitherSide = 5;

// The day cells before a month's 1st: a month beginning on a Sunday gets a whole row of the previous month.
int LeadingCells(const QDate& first) { return first.dayOfWeek(); }

// Dates are the same when both are invalid, or both valid and less than half a second apart.
bool SameMoment(const QDateTime& a, const QDateTime& b) {
    if (a.isValid() != b.isValid()) return false;
    return !a.isValid() || std::abs(a.msecsTo(b)) < 500;
}

// Cell dates carry no time of day, so they compare equal to other dates built here for the same
// day.
QDateTime StartOfDay(const QDate& day) { return QDateTime(day, QTime(0, 0)); }

// The day in that month, at most its last day, at 00:00:00.
QDateTime ClampedDay(int year, int month, int day) {
    // Day 31 asked of February 2023 becomes the 28th. A year or month of 0, as unreadable list
    // text would give, makes the 1st invalid and returns an invalid date.
    const QDate first(year, month, 1);
    if (!first.isValid()) return {};
    return StartOfDay(QDate(year, month, std::min(day, first.daysInMonth())));
}

// Holds no calendar state. The owner is a plain pointer that every event uses, so it has to
// outlive the widget's events.
class CalendarWidget final : public QWidget {
public:
    CalendarWidget(CMonthCalCtrlEx* owner, QWidget* parent) : QWidget(parent), owner_(owner) {
        // Without tracking, Qt sends moves only while a button is held, and the arrows would not
        // light up under a hovering pointer.
        setMouseTracking(true);
        // Paint fills the whole client area, so Qt need not erase it first.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        owner_->Paint(painter);
    }
    void resizeEvent(QResizeEvent*) override { owner_->OnSize(width(), height()); }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            owner_->OnLButtonDown(event->position().toPoint(), event->buttons(), event->modifiers());
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        owner_->OnMouseMove(event->position().toPoint(), event->buttons(), event->modifiers());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) owner_->OnLButtonUp();
    }
    void leaveEvent(QEvent*) override { owner_->OnMouseLeave(); }

private:
    CMonthCalCtrlEx* owner_;
};

// Only the left button, with neither Shift nor Ctrl: other presses pick no day.
bool LeftButtonAlone(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    return buttons == Qt::LeftButton && !(modifiers & (Qt::ShiftModifier | Qt::ControlModifier));
}

}  // namespace

CMonthCalCtrlEx::CMonthCalCtrlEx() : currentDate(QDateTime::currentDateTime()) {
    font.setPointSize(9);
    // Gives the cells a valid date until ShowMonth fills them.
    for (CalendarCell& cell : cells) cell.date = StartOfDay(QDate(1970, 1, 1));
}

void CMonthCalCtrlEx::ShowTime(int64_t time) {
    // Negative times leave the calendar as it is; others are seconds since the epoch, shown as
    // local time.
    if (time < 0) return;
    const QDateTime local = QDateTime::fromSecsSinceEpoch(time, Qt::LocalTime);
    if (local.isValid()) ShowMonth(local);
}

void CMonthCalCtrlEx::ClearMarkedDates() {
    markedDates.clear();
    // Painting reads the flag in the cell, not the list, so both have to be cleared.
    for (CalendarCell& cell : cells) cell.marked = false;
    Invalidate();
}

void CMonthCalCtrlEx::MarkDate(const QDateTime& date) {
    // One entry per day is enough: a second time on a marked day is dropped.
    if (!date.isValid() || IsMarked(date.date())) return;
    markedDates.push_back(date);
    for (int i = 0; i < kCellCount; ++i) {
        // A day outside the shown grid matches no cell; its mark appears when ShowMonth next fills
        // a grid that contains it.
        if (cells[i].date.date() == date.date() && !cells[i].marked) {
            cells[i].marked = true;
            InvalidateCell(i);
        }
    }
}

bool CMonthCalCtrlEx::IsMarked(const QDate& day) const {
    return std::any_of(markedDates.begin(), markedDates.end(),
                       [&](const QDateTime& marked) { return marked.date() == day; });
}

void CMonthCalCtrlEx::ShowMonth(const QDateTime& date) {
    // The cell of an invalid date would lie outside the grid, where the arrows read the selected cell's date.
    if (!date.isValid()) return;
    // For 15 March 2023 the 1st is a Wednesday, so three cells lead, cell 0 is Sunday 26 February
    // and the selected cell is 3 + 15 - 1 = 17, again in the Wednesday column.
    const QDate first(date.date().year(), date.date().month(), 1);
    const int leading = LeadingCells(first);
    for (int i = 0; i < kCellCount; ++i) {
        const QDate day = first.addDays(i - leading);
        CalendarCell& cell = cells[i];
        cell.text = QString::number(day.day());
        cell.date = StartOfDay(day);
        cell.monthOffset = static_cast<int16_t>(i < leading ? -1 : day.month() == first.month() ? 0 : 1);
        cell.marked = IsMarked(day);
    }
    selectedCell = leading + date.date().day() - 1;
    // Has to be set before the two lists are brought into line, as both read it. It keeps the time
    // of day it was given, unlike the cells.
    currentDate = date;
    FillYearList();
    SelectListedMonth();
    Invalidate();
}

QDateTime CMonthCalCtrlEx::MoveMonth(Arrow arrow, const QDateTime& date) {
    // Qt carries the step over a year's end, so January goes back to December of the year before.
    // The day is cut to the new month's length and not remembered: 31 March goes back to 28
    // February 2023, and forward again to 28 March.
    const QDate month = date.date().addMonths(arrow == kPreviousArrow ? -1 : 1);
    return ClampedDay(month.year(), month.month(), date.date().day());
}

void CMonthCalCtrlEx::FillYearList() {
    // The list is rebuilt only when the year changes, which puts the new year back in the middle:
    // 2023 lists 2018 to 2028.
    if (!yearCombo || currentDate.date().year() == listedYear) return;
    const int year = currentDate.date().year();
    yearCombo->clear();
    for (int listed = year - kYearsEitherSide; listed <= year + kYearsEitherSide; ++listed) {
        yearCombo->addItem(QString::number(listed));
    }
    yearCombo->setCurrentIndex(kYearsEitherSide);
    listedYear = year;
}

void CMonthCalCtrlEx::SelectListedMonth() {
    const int index = currentDate.date().month() - 1;
    if (monthCombo && monthCombo->currentIndex() != index) monthCombo->setCurrentIndex(index);
}

QWidget* CMonthCalCtrlEx::CreateControlWidget(const platform::ControlTemplate&, QWidget* parent) {
    auto* widget = new CalendarWidget(this, parent);
    Initialise(widget);
    return widget;
}

void CMonthCalCtrlEx::Initialise(QWidget* widget) {
    // This runs before the new lists exist, so they are filled separately below.
    ShowMonth(QDateTime::currentDateTime());

    auto makeList = [&] {
        auto* list = new QComboBox(widget);
        list->setFont(font);
        list->setMaxVisibleItems(12);
        return list;
    };
    yearCombo = makeList();
    monthCombo = makeList();
    // No valid date has the year 0, so the fresh, empty list is sure to be filled even if the same
    // year was listed before.
    listedYear = 0;
    FillYearList();
    for (int month = 1; month <= 12; ++month) monthCombo->addItem(QString::number(month));
    SelectListedMonth();
    // Qt emits activated only for a choice by the user, so the index changes made by ShowMonth do
    // not come back here as picks. With the widget as context, the connections end with it.
    QObject::connect(yearCombo, &QComboBox::activated, widget, [this] { OnYearSelected(); });
    QObject::connect(monthCombo, &QComboBox::activated, widget, [this] { OnMonthSelected(); });
    OnSize(widget->width(), widget->height());
}

void CMonthCalCtrlEx::OnSize(int width, int height) {
    // HitTest divides by both cell sizes, so the minimums must stay above zero.
    cellWidth = std::max(kMinCellWidth, (width - 2 * kMargin) / kColumns);
    cellHeight = std::max(kMinCellHeight, (height - kTitleHeight - kSeparatorHeight - kWeekdayHeight) / kRows);
    // At a width of 240 the year list spans 50 to 119 and the month list starts at 140.
    if (yearCombo) yearCombo->setGeometry(width / 2 - kYearListWidth, kListTop, kYearListWidth, kListHeight);
    if (monthCombo) monthCombo->setGeometry(width / 2 + 20, kListTop, kMonthListWidth, kListHeight);
}

int CMonthCalCtrlEx::HitTest(QPoint point) const {
    const int x = point.x() - kMargin;
    const int y = point.y() - kGridTop;
    // Checked before dividing: integer division rounds towards zero, so a point just left of or
    // above the grid would otherwise count as column or row 0.
    if (x < 0 || y < 0) return -1;
    const int column = x / cellWidth;
    const int row = y / cellHeight;
    if (row >= kRows || column >= kColumns) return -1;
    return row * kColumns + column;
}

// The inverse of HitTest; the two must keep the same margin, top and cell size.
QRect CMonthCalCtrlEx::CellRect(int cell) const {
    return QRect((cell % kColumns) * cellWidth + kMargin, (cell / kColumns) * cellHeight + kGridTop, cellWidth,
                 cellHeight);
}

QPolygon CMonthCalCtrlEx::ArrowTriangle(Arrow arrow) const {
    const QRect client = ClientRect();
    const int top = client.top();
    if (arrow == kPreviousArrow) {
        const int left = client.left();
        return QPolygon({QPoint(left + 24, top + 7), QPoint(left + 24, top + 21), QPoint(left + 10, top + 14)});
    }
    // Left plus width, not QRect::right(), which is one less; this way the arrows mirror each
    // other. At a width of 200 the base stands at 176 and the tip at 190.
    const int right = client.left() + client.width();
    return QPolygon({QPoint(right - 24, top + 7), QPoint(right - 24, top + 21), QPoint(right - 10, top + 14)});
}

CMonthCalCtrlEx::Arrow CMonthCalCtrlEx::ArrowAt(QPoint point) const {
    if (ArrowTriangle(kNextArrow).containsPoint(point, Qt::OddEvenFill)) return kNextArrow;
    if (ArrowTriangle(kPreviousArrow).containsPoint(point, Qt::OddEvenFill)) return kPreviousArrow;
    return kNoArrow;
}

void CMonthCalCtrlEx::OnLButtonDown(QPoint point, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    buttonDown = LeftButtonAlone(buttons, modifiers);
    const int cell = HitTest(point);
    // A press outside the grid while no cell is pressed compares -1 with -1 and ends here. Nothing
    // is picked before the button is released.
    if (cell == pressedCell || !buttonDown) return;
    if (onDayPressed) onDayPressed();
    SetPressedCell(cell);
}

void CMonthCalCtrlEx::OnMouseMove(QPoint point, Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers) {
    buttonDown = LeftButtonAlone(buttons, modifiers);
    const Arrow arrow = ArrowAt(point);
    if (arrow != hoveredArrow) {
        // The old and the new arrow both need repainting, one to lose the bright outline and one
        // to gain it.
        InvalidateArrow(hoveredArrow);
        hoveredArrow = arrow;
        InvalidateArrow(arrow);
    }
    const int cell = HitTest(point);
    // While the button is held the pressed cell follows the pointer. Outside the grid it becomes
    // -1, so a release there picks no day.
    if (cell != pressedCell && buttonDown) SetPressedCell(cell);
}

// With no pressed cell, a release after the pointer has left picks no day.
void CMonthCalCtrlEx::OnMouseLeave() { SetPressedCell(-1); }

void CMonthCalCtrlEx::SetPressedCell(int cell) {
    InvalidateCell(pressedCell);
    pressedCell = cell;
    InvalidateCell(cell);
}

void CMonthCalCtrlEx::OnLButtonUp() {
    if (hoveredArrow != kNoArrow) {
        // The step starts from the selected cell, which also drops any time of day from
        // currentDate.
        currentDate = cells[selectedCell].date;
        const QDateTime moved = MoveMonth(static_cast<Arrow>(hoveredArrow), currentDate);
        if (!SameMoment(moved, currentDate)) {
            ShowMonth(moved);
            NotifyParent(NM_CALENDAR_PICK);
        }
    }
    if (pressedCell >= 0) {
        // The old selection is repainted here because ShowMonth, which repaints everything, is
        // skipped when the date stays the same.
        InvalidateCell(selectedCell);
        selectedCell = pressedCell;
        pressedCell = -1;
        InvalidateCell(selectedCell);
        // The copy is needed: ShowMonth takes its date by reference and overwrites the cells while
        // still using it.
        const QDateTime picked = cells[selectedCell].date;
        // A day of a neighbouring month switches the grid to that month, where ShowMonth works out
        // the selected cell anew.
        if (!SameMoment(picked, currentDate)) ShowMonth(picked);
        // Sent even when the day was already selected, so clicking it again still reaches the
        // parent.
        NotifyParent(NM_CALENDAR_PICK);
    }
}

void CMonthCalCtrlEx::OnYearSelected() {
    if (yearCombo) PickFromLists(yearCombo->currentText().toInt(), currentDate.date().month());
}

void CMonthCalCtrlEx::OnMonthSelected() {
    if (monthCombo) PickFromLists(currentDate.date().year(), monthCombo->currentText().toInt());
}

void CMonthCalCtrlEx::PickFromLists(int year, int month) {
    const QDateTime picked = ClampedDay(year, month, currentDate.date().day());
    // Catches list text that gave no number as well as a choice that changes nothing.
    if (!picked.isValid() || SameMoment(picked, currentDate)) return;
    ShowMonth(picked);
    NotifyParent(NM_CALENDAR_PICK);
}

void CMonthCalCtrlEx::InvalidateCell(int cell) {
    // Callers may pass -1 for no cell, and may call before the widget exists.
    if (cell >= 0 && cell < kCellCount && Widget()) Widget()->update(CellRect(cell));
}

void CMonthCalCtrlEx::InvalidateArrow(int arrow) {
    // No arrow stands for both here, so leaving or entering an arrow repaints the pair; the calls
    // go one level deep.
    if (arrow == kNoArrow) {
        InvalidateArrow(kPreviousArrow);
        InvalidateArrow(kNextArrow);
    } else if (Widget()) {
        Widget()->update(ArrowTriangle(static_cast<Arrow>(arrow)).boundingRect());
    }
}

void CMonthCalCtrlEx::Paint(QPainter& painter) {
    const QRect client = ClientRect();
    painter.fillRect(client, kBackground);
    painter.fillRect(QRect(0, 0, client.width(), kTitleHeight), kTitleBand);
    DrawArrow(painter, kPreviousArrow);
    DrawArrow(painter, kNextArrow);
    painter.fillRect(QRect(0, kTitleHeight, client.width(), kWeekdayHeight), kWeekdayBand);
    painter.fillRect(QRect(0, kTitleHeight + kWeekdayHeight, client.width(), kSeparatorHeight), kSeparator);

    painter.setFont(font);
    for (int i = 0; i < kColumns; ++i) {
        painter.setPen(kWeekdays[i].colour);
        painter.drawText(QRect(kMargin + i * cellWidth, kMargin + kTitleHeight, cellWidth, kWeekdayHeight),
                         Qt::AlignCenter | Qt::TextSingleLine, QString::fromLatin1(kWeekdays[i].name));
    }
    for (int i = 0; i < kCellCount; ++i) DrawCell(painter, i);

    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    // Drawn last so that no cell covers the frame. A one-pixel outline reaches one pixel past its
    // rectangle's size, hence the -1 to stay inside the client area.
    painter.drawRect(client.adjusted(0, 0, -1, -1));
}

void CMonthCalCtrlEx::DrawArrow(QPainter& painter, Arrow arrow) const {
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(hoveredArrow == arrow ? kArrowHoveredOutline : kArrowOutline);
    painter.setBrush(kArrowFill);
    painter.drawPolygon(ArrowTriangle(arrow));
}

void CMonthCalCtrlEx::DrawCell(QPainter& painter, int i) const {
    const CalendarCell& cell = cells[i];
    const QRect rect = CellRect(i);
    // The layers go from back to front: pressed box, mark, selection disc, then the number, which
    // has to stay readable on top.
    if (i == pressedCell && buttonDown) {
        painter.setPen(QApplication::palette().color(QPalette::Dark));
        painter.setBrush(Qt::white);
        painter.drawRect(rect.adjusted(0, 0, -1, -1));
    }
    if (cell.marked) {
        painter.setPen(kMarkSquare);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect.left() + 1, rect.top() + 1, rect.width() - 4, rect.height() - 4);
    }
    if (i == selectedCell) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(kSelectedDisc);
        painter.drawEllipse(rect.adjusted(1, 1, 0, 0));
        // Switched off again so that the squares of the cells drawn next keep sharp edges.
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    // Selection comes first, so a selected day looks the same whichever month it belongs to.
    painter.setPen(i == selectedCell ? kSelectedText : cell.monthOffset != 0 ? kNeighbourMonthText : cell.textColour);
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, cell.text);
}
