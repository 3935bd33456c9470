/*
 * Turns a list of recordings into tables for one day and shows them in paired grids and as
 * calendar marks. SpanOnDay clips a recording to the day, MarkSpan writes the clipped span into
 * the tables, and the colouring functions paint the grids from them. HighlightValue and IsGreen
 * read the painted colours back, so colouring has to come before highlighting. Nothing is kept
 * between calls: tables, grids and calendar belong to the caller.
 */
#include "ui/main/record_browser.h"

#include <ctime>

namespace recordbrowser {

QDateTime LocalDateTime(int64_t time) { return QDateTime::fromSecsSinceEpoch(time, Qt::LocalTime); }

std::optional<MinuteSpan> SpanOnDay(const QDateTime& start, const QDateTime& end, const QDateTime& dayStart,
                                    const QDateTime& dayEnd) {
    if (!start.isValid() || !end.isValid() || !dayStart.isValid() || !dayEnd.isValid()) return std::nullopt;
    if (start > end || start > dayEnd || end < dayStart) return std::nullopt;
    // Starts as the whole day, and each end is narrowed only where the recording starts or stops
    // inside it. A recording from 23:50 to 00:10 gives 23:50-23:59 on its first day and
    // 00:00-00:10 on the next.
    MinuteSpan span{0, 0, 23, 59};
    if (start > dayStart) span = {start.time().hour(), start.time().minute(), 23, 59};
    if (end < dayEnd) {
        span.lastHour = end.time().hour();
        span.lastMinute = end.time().minute();
    }
    return span;
}

void MarkSpan(const MinuteSpan& span, MinuteTable& minuteState, HourTable& hourState, MinuteTable& minuteRecord,
              int recordValue) {
    for (int h = span.firstHour; h <= span.lastHour; ++h) {
        if (hourState[size_t(h)] <= kRecorded) hourState[size_t(h)] = kRecorded;
    }
    ForEachMinuteOf(span, [&](int h, int m) {
        // Where recordings share a minute, the one marked last keeps it.
        minuteRecord[size_t(h)][size_t(m)] = recordValue;
        if (minuteState[size_t(h)][size_t(m)] <= kRecorded) minuteState[size_t(h)][size_t(m)] = kRecorded;
    });
}

void MarkRecordedDays(CMonthCalCtrlEx& calendar, const std::vector<RecordListEntry>& records, int timeZoneSeconds) {
    calendar.ClearMarkedDates();
    for (const RecordListEntry& entry : records) {
        // Widened to 64 bits before subtracting, so that extreme times cannot overflow and slip
        // past the range check.
        const int64_t duration = int64_t{entry.endTime} - entry.startTime;
        if (duration < 0 || duration > kLongestInCalendar) continue;
        const QDateTime first = LocalDateTime(int64_t{entry.startTime} + timeZoneSeconds);
        const QDateTime last = LocalDateTime(int64_t{entry.endTime} + timeZoneSeconds);
        if (!first.isValid() || !last.isValid()) continue;
        // Steps by calendar day rather than by 24 hours, so a recording from 23:50 to 00:10 marks
        // both days.
        for (QDate day = first.date(); day <= last.date(); day = day.addDays(1)) {
            calendar.MarkDate(QDateTime(day, QTime(0, 0)));
        }
    }
}

namespace {

const QColor& StateColour(int state) { return state == kRecorded ? kGreen : kGrey; }

// Colours each cell of a grid of the pair from the state of its value (grid index x columns + column).
template <typename StateOf>
void ColourPair(GridPair& grids, StateOf stateOf) {
    for (size_t g = 0; g < grids.size(); ++g) {
        CGridCtrl& grid = grids[g];
        const int columns = grid.GetColumnCount();
        // The second grid carries on where the first ends: with 30 columns each, its column 5
        // takes the state of value 35.
        for (int c = 0; c < columns; ++c) grid.SetItemBkColour(0, c, StateColour(stateOf(int(g) * columns + c)));
        grid.Invalidate();
    }
}

}  // namespace

void ColourHourGrids(GridPair& grids, const HourTable& hourState) {
    // A grid column beyond hour 23 is painted grey instead of reading past the table.
    ColourPair(grids, [&](int hour) { return hour < 24 ? hourState[size_t(hour)] : kNoRecording; });
}

void ColourMinuteGrids(GridPair& grids, const MinuteTable& minuteState, int hour) {
    ColourPair(grids, [&](int minute) {
        if (hour < 0 || hour > 23 || minute > 59) return kNoRecording;
        return minuteState[size_t(hour)][size_t(minute)];
    });
}

void SetUpGrid(CGridCtrl& grid, int columns) {
    grid.DeleteAllItems();
    grid.SetGridLines(true);
    grid.SetRowCount(1);
    grid.SetColumnCount(columns);
    const QRect client = grid.ClientRect();
    grid.SetRowHeight(0, client.height() + 1);
    // With a client width of 100 and 12 columns the first edges fall at 0, 8, 16 and 25, giving
    // widths of 8, 8 and 9.
    for (int c = 0; c < columns; ++c) {
        grid.SetItemBkColour(0, c, kGrey);
        // Truncated edges, so that the widths add up to the client width.
        grid.SetColumnWidth(c, (c + 1) * client.width() / columns - c * client.width() / columns);
    }
    grid.Invalidate();
}

void ClearFocus(GridPair& grids) {
    for (CGridCtrl& grid : grids) {
        grid.SetFocusCell(kNoCell);
        grid.SetMarkedCell(kNoCell);
    }
}

bool IsGreen(const CGridCtrl& grid, CCellID cell) {
    return grid.IsValid(cell) && grid.GetItemBkColour(cell.row, cell.col) == kGreen;
}

void HighlightValue(GridPair& grids, int value, int perGrid) {
    if (value < 0) return;
    CGridCtrl& grid = grids[value >= perGrid ? 1 : 0];
    const CCellID cell{0, value >= perGrid ? value - perGrid : value};
    // The colour stands for the recorded state, so the grids must already be painted for the
    // wanted day and hour. A grey cell leaves the present focus unchanged.
    if (!IsGreen(grid, cell)) return;
    grid.SetFocusCell(cell);
    grid.SetMarkedCell(cell);
}

void ClearOtherGrid(GridPair& grids, int clicked) {
    CGridCtrl& other = grids[clicked == 0 ? 1 : 0];
    other.SetFocusCell(kNoCell);
    other.SetMarkedCell(kNoCell);
}

std::optional<int32_t> GridMinuteTime(const QDateTime& day, int hour, int minute, int timeZoneSeconds) {
    if (!day.isValid()) return std::nullopt;
    std::tm parts{};
    // std::tm counts years from 1900 and months from 0. The seconds stay 0, so the result is the
    // start of the minute.
    parts.tm_year = day.date().year() - 1900;
    parts.tm_mon = day.date().month() - 1;
    parts.tm_mday = day.date().day();
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_isdst = -1;
    const time_t local = mktime(&parts);
    if (local == time_t(-1)) return std::nullopt;
    // Takes off the zone that was added to the stored times when the recordings were placed on
    // their days.
    return int32_t(int64_t{local} - timeZoneSeconds);
}

}  // namespace recordbrowser
