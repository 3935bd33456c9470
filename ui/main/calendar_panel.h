// The calendar panel (resource 1704): the record browser's month calendar and hour and minute grids in a window
// of their own.
#pragma once

#include <QDateTime>
#include <cstdint>

#include "app/controls/vx_skin_dialog.h"
#include "ui/main/month_cal_ctrl_ex.h"

class CalendarPanel : public CVxSkinDialog {
public:
    static constexpr int kTemplateId = 1704;
    static constexpr int kMonthCalendar = 1000;
    explicit CalendarPanel(platform::Window* parent);

    // Shows a hidden panel and hides a shown one, by the panel's own record of its state.
    void ToggleShow();
    void SelectTime(int64_t time);
    bool ShowDayRecords(const QDateTime& day);
    bool MarkRecordedDays();
    void ClearTables();
    void ColourMinuteGrids();
    void HighlightTime(int64_t time);
    // A day, month or year picked in the panel's calendar: that day's recordings are shown.
    void OnDateSelect();

    CMonthCalCtrlEx monthCalendar;

    int showState = 5;  // 5 shown, 0 hidden
    bool locked = false;
    QDateTime browserDay;
    int curHour = -1;
    int curMinute = -1;
};
