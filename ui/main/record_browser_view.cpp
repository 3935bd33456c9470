/*
 * Keeps the calendar, the hour grids and the minute grids showing the same day of the source's
 * recordings. A chosen day rebuilds the tables through ShowDayRecords, which then repaints all
 * four grids. The minute grids show the hour in curHour, so that has to be set before they are
 * coloured. Clicks on the grids only change the chosen hour or minute and leave the tables alone.
 */
#include "ui/main/record_browser_view.h"

namespace rb = recordbrowser;

RecordBrowserView::RecordBrowserView(const BrowserRecords& source, Options options)
    : source_(source), options_(std::move(options)) {}

void RecordBrowserView::Bind(platform::Dialog& dialog) {
    dialog.Bind(kMonthCalendar, monthCalendar);
    // The order within a pair matters: index 0 holds the lower half of the hours or minutes, and
    // colouring and clicks work out values from it.
    dialog.Bind(kHourGrid0, hourGrids[0]);
    dialog.Bind(kHourGrid12, hourGrids[1]);
    dialog.Bind(kMinuteGrid0, minuteGrids[0]);
    dialog.Bind(kMinuteGrid30, minuteGrids[1]);
}

void RecordBrowserView::SetUpGrids() {
    for (CGridCtrl& grid : minuteGrids) rb::SetUpGrid(grid, rb::kMinutesPerGrid);
    for (CGridCtrl& grid : hourGrids) rb::SetUpGrid(grid, rb::kHoursPerGrid);
    // Setting up painted every cell grey, so the states already in the tables are painted again.
    ColourHourGrids();
    ColourMinuteGrids();
}

void RecordBrowserView::ShowCalendarDay() {
    ClearGridFocus();
    monthCalendar.ClearMarkedDates();
    browserDay = monthCalendar.currentDate;
    ShowDayRecords(browserDay);
    MarkRecordedDays();
}

// The time must already include the zone, since none is added here. A time of 0 changes nothing.
void RecordBrowserView::SelectTime(int64_t time) {
    if (time == 0) return;
    ShowCalendarDay();
    browserDay = rb::LocalDateTime(time);
    ShowDayRecords(browserDay);
    // Moves the calendar's currentDate to the new day. HighlightTime reads the day back from
    // there, so this has to come before it.
    monthCalendar.ShowTime(time);
    ShowDayRecords(browserDay);
    MarkRecordedDays();

    const QDateTime local = rb::LocalDateTime(time);
    // Set before HighlightTime, whose repaint shows the minutes of curHour. With -1 the minute
    // grids turn grey and no minute can be highlighted.
    curHour = local.isValid() ? local.time().hour() : -1;
    curMinute = local.isValid() ? local.time().minute() : -1;
    HighlightTime(time);
}

// Repaints the calendar's day first, because only green cells take the highlight. It sets neither
// the calendar's day nor curHour, so both must already match the time.
void RecordBrowserView::HighlightTime(int64_t time) {
    ShowCalendarDay();
    const QDateTime local = rb::LocalDateTime(time);
    if (!local.isValid()) return;
    curMinute = local.time().minute();
    rb::HighlightValue(minuteGrids, curMinute, rb::kMinutesPerGrid);
    rb::HighlightValue(hourGrids, local.time().hour(), rb::kHoursPerGrid);
}

bool RecordBrowserView::ShowDayRecords(const QDateTime& day) {
    // The tables hold one day only, so what the previous day left is cleared first. An invalid day
    // then yields no spans and leaves every cell grey.
    ClearTables();
    rb::ForEachRecordOfDay(source_.BrowsedRecords(), source_.TimeZoneSeconds(), options_.longest, day,
                           [this](int k, const QDateTime& start, const QDateTime& end, const QDateTime& dayStart,
                                  const QDateTime& dayEnd) { MarkRecordOnDay(k, start, end, dayStart, dayEnd); });
    ColourHourGrids();
    ColourMinuteGrids();
    return true;
}

void RecordBrowserView::MarkRecordOnDay(int record, const QDateTime& start, const QDateTime& end,
                                        const QDateTime& dayStart, const QDateTime& dayEnd) {
    const auto span = rb::SpanOnDay(start, end, dayStart, dayEnd);
    if (!span) return;
    // The record value is the index into the browsed records, so minuteRecord is meaningful only
    // while that list keeps its order.
    rb::MarkSpan(*span, minuteState, hourState, minuteRecord, record);
    if (options_.minuteMarked) rb::ForEachMinuteOf(*span, options_.minuteMarked);
}

bool RecordBrowserView::MarkRecordedDays() {
    rb::MarkRecordedDays(monthCalendar, source_.BrowsedRecords(), source_.TimeZoneSeconds());
    return true;
}

void RecordBrowserView::ClearTables() {
    // 0 is a valid record index, so -1 stands for a minute without a recording.
    for (auto& hour : minuteRecord) hour.fill(-1);
    for (auto& hour : minuteState) hour.fill(rb::kNoRecording);
    hourState.fill(rb::kNoRecording);
}

void RecordBrowserView::ClearGridFocus() {
    rb::ClearFocus(hourGrids);
    rb::ClearFocus(minuteGrids);
}

void RecordBrowserView::ColourHourGrids() { rb::ColourHourGrids(hourGrids, hourState); }

void RecordBrowserView::ColourMinuteGrids() { rb::ColourMinuteGrids(minuteGrids, minuteState, curHour); }

void RecordBrowserView::OnCalendarSelect() {
    ClearGridFocus();
    browserDay = monthCalendar.currentDate;
    // curHour is not changed here, so the minute grids show that same hour on the new day.
    ShowDayRecords(browserDay);
}

void RecordBrowserView::OnHourGridClick(int gridId) {
    const int index = gridId == kHourGrid0 ? 0 : 1;
    rb::ClearOtherGrid(hourGrids, index);
    const int column = hourGrids[size_t(index)].GetMarkedCell().col;
    if (column < 0) return;
    // The focused minute belonged to the hour shown before.
    rb::ClearFocus(minuteGrids);
    // Column 3 of the second grid is hour 3 + 1 * 12 = 15.
    curHour = column + index * rb::kHoursPerGrid;
    ColourMinuteGrids();
}

void RecordBrowserView::OnMinuteGridClick(int gridId) {
    const int index = gridId == kMinuteGrid0 ? 0 : 1;
    rb::ClearOtherGrid(minuteGrids, index);
    browserDay = monthCalendar.currentDate;
    const CCellID cell = minuteGrids[size_t(index)].GetMarkedCell();
    if (cell.col < 0) return;
    // Stored before the handler runs, and also for a grey cell, though only a green one calls the
    // handler. Column 5 of the second grid is minute 35.
    curMinute = cell.col + index * rb::kMinutesPerGrid;
    if (rb::IsGreen(minuteGrids[size_t(index)], cell) && options_.minuteChosen) options_.minuteChosen(browserDay);
}
