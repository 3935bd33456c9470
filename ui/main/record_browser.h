// The pieces of a record browser (record_browser_view.h): the day tables of recorded hours and minutes, the
// colouring and set-up of the four one-row grids, the focus highlight, the marked days of the month calendar and
// the time of a chosen minute. User-interface thread only.
#pragma once

#include <QColor>
#include <QDateTime>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "ui/main/grid_ctrl.h"
#include "ui/main/month_cal_ctrl_ex.h"
#include "ui/storage/core/record_list_entry.h"

namespace recordbrowser {

using MinuteTable = std::array<std::array<int, 60>, 24>;
using HourTable = std::array<int, 24>;
using GridPair = std::array<CGridCtrl, 2>;

inline constexpr int kNoRecording = 0;
inline constexpr int kRecorded = 2;
inline const QColor kGrey(0x68, 0x68, 0x68);
inline const QColor kGreen(0x00, 0xFF, 0x00);
// A cell outside every grid: focusing it highlights nothing.
inline constexpr CCellID kNoCell{99, 99};

inline constexpr int kHoursPerGrid = 12;
inline constexpr int kMinutesPerGrid = 30;

// The longest recording the grids show, and the longest whose days the month calendar marks.
inline constexpr int kLongestInGrids = 4800;
inline constexpr int kLongestInCalendar = 3600;

// The local date and time of a time in seconds since 1970 (zone already added); invalid when it has none.
QDateTime LocalDateTime(int64_t time);

// The minutes of a day that a recording covers, inclusive.
struct MinuteSpan {
    int firstHour = 0;
    int firstMinute = 0;
    int lastHour = 0;
    int lastMinute = 0;
};
// The span of start..end on the day from dayStart (00:00:00) to dayEnd (23:59:59); none when any of them is
// invalid, start is after end, or the recording lies wholly before or after the day.
std::optional<MinuteSpan> SpanOnDay(const QDateTime& start, const QDateTime& end, const QDateTime& dayStart,
                                    const QDateTime& dayEnd);
// Calls visit(hour, minute) for each minute of the span, in order.
template <typename Visit>
void ForEachMinuteOf(const MinuteSpan& span, Visit&& visit) {
    for (int h = span.firstHour; h <= span.lastHour; ++h) {
        const int last = h == span.lastHour ? span.lastMinute : 59;
        for (int m = h == span.firstHour ? span.firstMinute : 0; m <= last; ++m) visit(h, m);
    }
}
// Marks every minute and hour of the span recorded (a state above that is kept) and writes the record value
// into each of its minutes.
void MarkSpan(const MinuteSpan& span, MinuteTable& minuteState, HourTable& hourState, MinuteTable& minuteRecord,
              int recordValue);
// Calls mark(index, start, end, dayStart, dayEnd) for each recording of 0 to `longest` seconds, with local
// date-times of its times plus the zone.
template <typename Mark>
void ForEachRecordOfDay(const std::vector<RecordListEntry>& records, int timeZoneSeconds, int longest,
                        const QDateTime& day, Mark mark) {
    const QDateTime dayStart(day.date(), QTime(0, 0));
    const QDateTime dayEnd(day.date(), QTime(23, 59, 59));
    for (size_t k = 0; k < records.size(); ++k) {
        const int64_t duration = int64_t{records[k].endTime} - records[k].startTime;
        if (duration < 0 || duration > longest) continue;
        mark(int(k), LocalDateTime(int64_t{records[k].startTime} + timeZoneSeconds),
             LocalDateTime(int64_t{records[k].endTime} + timeZoneSeconds), dayStart, dayEnd);
    }
}

// Forgets the calendar's marks and marks every day that a recording of up to an hour touches.
void MarkRecordedDays(CMonthCalCtrlEx& calendar, const std::vector<RecordListEntry>& records, int timeZoneSeconds);

// The cells coloured from the states: hours 0-11 and 12-23, or the minutes 0-29 and 30-59 of the hour (all grey
// for hour -1).
void ColourHourGrids(GridPair& grids, const HourTable& hourState);
void ColourMinuteGrids(GridPair& grids, const MinuteTable& minuteState, int hour);
// Makes the grid one row of `columns` cells that fill its client area exactly, each grey; the owner colours them.
void SetUpGrid(CGridCtrl& grid, int columns);
// No cell of the grids is focused or marked.
void ClearFocus(GridPair& grids);
// The cell of a value (an hour or a minute) split over a pair of grids of `perGrid` columns becomes the focus
// and marked cell when it exists and is green.
void HighlightValue(GridPair& grids, int value, int perGrid);
// Only the clicked grid of the pair keeps a focus and marked cell.
void ClearOtherGrid(GridPair& grids, int clicked);
bool IsGreen(const CGridCtrl& grid, CCellID cell);

// The stored time of a minute of a day: its local time (the system decides summer time) less the zone.
std::optional<int32_t> GridMinuteTime(const QDateTime& day, int hour, int minute, int timeZoneSeconds);

}  // namespace recordbrowser
