// A record browser: a month calendar with the recorded days marked, the hour grids of the day shown and the
// minute grids of the chosen hour, green where a recording runs, and the chosen day, hour and minute. The main
// window shows one below its channels and the calendar panel another. User-interface thread only.
#pragma once

#include <QDateTime>
#include <cstdint>
#include <functional>

#include "platform/qt/dialog.h"
#include "ui/main/browser_owner.h"
#include "ui/main/grid_ctrl.h"
#include "ui/main/month_cal_ctrl_ex.h"
#include "ui/main/record_browser.h"

class RecordBrowserView {
public:
    // The controls' ids in every template that holds a browser.
    enum Control { kMonthCalendar = 1000, kHourGrid0 = 1501, kHourGrid12 = 1502, kMinuteGrid0 = 1503,
                   kMinuteGrid30 = 1504 };
    struct Options {
        // The longest recording (seconds) the grids show.
        int longest = recordbrowser::kLongestInGrids;
        // Each minute the grids mark recorded, besides the view's own record table.
        std::function<void(int hour, int minute)> minuteMarked;
        // A green minute chosen in the grids, on the calendar's day (invalid when the calendar has none).
        std::function<void(const QDateTime& day)> minuteChosen;
    };

    RecordBrowserView(const BrowserRecords& source, Options options);

    // The calendar and the four grids as the dialog's controls of their ids; before the dialog is created.
    void Bind(platform::Dialog& dialog);
    // Each grid one row of grey cells that fill its width, then coloured from the tables.
    void SetUpGrids();

    // To a time (seconds, zone added): first the calendar's own day afresh, then the day, hour and minute of the
    // time, highlighted. Nothing for time 0.
    void SelectTime(int64_t time);
    // The calendar's own day afresh, and the minute and hour cells of the time highlighted when green; the minute
    // is taken as the chosen one either way.
    void HighlightTime(int64_t time);
    // The calendar's own day afresh: no cell focused, the recorded days marked again.
    void ShowCalendarDay();
    // The tables and grids of the day's recordings.
    bool ShowDayRecords(const QDateTime& day);
    bool MarkRecordedDays();
    void ClearTables();
    void ClearGridFocus();
    void ColourHourGrids();
    void ColourMinuteGrids();

    // The calendar's pick: its day's recordings are shown.
    void OnCalendarSelect();
    void OnHourGridClick(int gridId);
    void OnMinuteGridClick(int gridId);

    CMonthCalCtrlEx monthCalendar;
    recordbrowser::GridPair hourGrids;    // 1501 hours 0-11, 1502 hours 12-23
    recordbrowser::GridPair minuteGrids;  // 1503 minutes 0-29, 1504 minutes 30-59
    recordbrowser::MinuteTable minuteRecord{};  // the listed recording of each minute of the day, -1 none
    recordbrowser::MinuteTable minuteState{};
    recordbrowser::HourTable hourState{};
    QDateTime browserDay;
    int curHour = -1;
    int curMinute = -1;

private:
    void MarkRecordOnDay(int record, const QDateTime& start, const QDateTime& end, const QDateTime& dayStart,
                         const QDateTime& dayEnd);

    const BrowserRecords& source_;
    const Options options_;
};
