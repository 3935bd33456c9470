// The panel's record browser: the main window's, on the panel's own calendar, grids and tables. It shows only
// recordings of up to an hour, raises no refresh request for the main window's timer, and marks 1 in the main
// window's record table for each minute it shows recorded.
#include "ui/main/calendar_panel.h"
#include "ui/main/main_dlg.h"

namespace rb = recordbrowser;

namespace {

constexpr int kRecordedInMainTable = 1;

}  // namespace

void CalendarPanel::SelectTime(int64_t time) { rb::SelectTimeOn(*this, time); }

// Rebuilds the panel's tables for one day: they are emptied first so that no earlier day shows
// through, and the grids are coloured last, once every recording is marked.
bool CalendarPanel::ShowDayRecords(const QDateTime& day) {
    ClearTables();
    rb::ForEachRecordOfDay(owner->records, owner->timeZoneSeconds, rb::kLongestInCalendar, day,
                           [this](int, const QDateTime& start, const QDateTime& end, const QDateTime& dayStart,
                                  const QDateTime& dayEnd) { MarkRecordOnDay(start, end, dayStart, dayEnd); });
    ColourHourGrids();
    ColourMinuteGrids();
    return true;
}

bool CalendarPanel::MarkRecordedDays() {
    rb::MarkRecordedDays(monthCalendar, owner->records, owner->timeZoneSeconds);
    return true;
}

void CalendarPanel::ClearTables() {
    // Resets only the panel's own tables; the owner's minuteRecord is not cleared here.
    for (auto& hour : minuteState) hour.fill(rb::kNoRecording);
    hourState.fill(rb::kNoRecording);
}

void CalendarPanel::ClearGridFocus() {
    rb::ClearFocus(hourGrids);
    rb::ClearFocus(minuteGrids);
}

void CalendarPanel::ColourHourGrids() { rb::ColourHourGrids(hourGrids, hourState); }

// The minute grids show a single hour, so they must be coloured again whenever curHour changes.
void CalendarPanel::ColourMinuteGrids() { rb::ColourMinuteGrids(minuteGrids, minuteState, curHour); }

void CalendarPanel::HighlightTime(int64_t time) { rb::HighlightTimeOn(*this, time); }

void CalendarPanel::MarkRecordOnDay(const QDateTime& start, const QDateTime& end, const QDateTime& dayStart,
                                    const QDateTime& dayEnd) {
    // A recording with no span on the day marks nothing.
    if (const auto span = rb::SpanOnDay(start, end, dayStart, dayEnd)) {
        rb::MarkSpan(*span, minuteState, hourState, owner->minuteRecord, kRecordedInMainTable);
    }
}

void CalendarPanel::SeekToGridTime(const QDateTime& day) {
    if (owner->SeekToMinute(day, curHour, curMinute)) owner->mapDlg.ClearPaths();
}

void CalendarPanel::OnDateSelect() {
    // curHour is kept, so the minute grids show the same hour of the newly chosen day.
    ClearGridFocus();
    browserDay = monthCalendar.currentDate;
    ShowDayRecords(browserDay);
}

void CalendarPanel::OnHourGridClick(int gridId) {
    const int index = gridId == kHourGrid0 ? 0 : 1;
    rb::ClearOtherGrid(hourGrids, index);
    const int column = hourGrids[size_t(index)].GetMarkedCell().col;
    // A negative column means no cell is marked; the hour and the minute grids then stay as they
    // are.
    if (column < 0) return;
    rb::ClearFocus(minuteGrids);
    // Column 3 of the second grid gives kHoursPerGrid + 3; in the first grid the column is the
    // hour itself.
    curHour = column + index * rb::kHoursPerGrid;
    ColourMinuteGrids();
}

void CalendarPanel::OnMinuteGridClick(int gridId) {
    const int index = gridId == kMinuteGrid0 ? 0 : 1;
    rb::ClearOtherGrid(minuteGrids, index);
    browserDay = monthCalendar.currentDate;
    const CCellID cell = minuteGrids[size_t(index)].GetMarkedCell();
    if (cell.col < 0) return;
    // The minute is stored even when the cell is not green, but only a green cell on a valid day
    // leads to a seek.
    curMinute = cell.col + index * rb::kMinutesPerGrid;
    if (rb::IsGreen(minuteGrids[size_t(index)], cell) && browserDay.isValid()) SeekToGridTime(browserDay);
}
