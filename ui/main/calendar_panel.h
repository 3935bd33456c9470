// The calendar panel (resource 1704): the record browser's month calendar and hour and minute grids in a window
// of their own. It reads the main window's record list and record table and steers its playback; the main window
// keeps it in step with its own browser.
#pragma once

#include <QDateTime>
#include <cstdint>

#include "app/controls/vx_skin_button.h"
#include "app/controls/vx_skin_dialog.h"
#include "ui/main/grid_ctrl.h"
#include "ui/main/month_cal_ctrl_ex.h"
#include "ui/main/record_browser.h"

class CMainDlg;

class CalendarPanel : public CVxSkinDialog {
public:
    static constexpr int kTemplateId = 1704;
    enum Control {
        kMonthCalendar = 1000, kClose = 1029, kHourGrid0 = 1501, kHourGrid12 = 1502, kMinuteGrid0 = 1503,
        kMinuteGrid30 = 1504, kLockedButton = 1762, kUnlockedButton = 1763,
    };
    static constexpr int kBackgroundBitmap = 1785;
    explicit CalendarPanel(CMainDlg* owner);

    bool OnInitDialog() override;
    void OnPaint(QPainter& painter) override;
    void OnSize(int type, int width, int height) override;
    // Shows a hidden panel and hides a shown one, by the panel's own record of its state.
    void ToggleShow();
    void OnClose();

    void SelectTime(int64_t time);
    bool ShowDayRecords(const QDateTime& day);
    bool MarkRecordedDays();
    void ClearTables();
    void ClearGridFocus();
    void ColourHourGrids();
    void ColourMinuteGrids();
    void HighlightTime(int64_t time);
    void MarkRecordOnDay(const QDateTime& start, const QDateTime& end, const QDateTime& dayStart,
                         const QDateTime& dayEnd);
    void SeekToGridTime(const QDateTime& day);
    // A day, month or year picked in the panel's calendar: that day's recordings are shown.
    void OnDateSelect();
    void OnHourGridClick(int gridId);
    void OnMinuteGridClick(int gridId);

    CMainDlg* owner;
    int showState = 5;  // 5 shown, 0 hidden
    bool locked = false;
    // The lock buttons are made hidden and nothing shows them.
    CVxSkinButton lockedButton;
    CVxSkinButton unlockedButton;
    CVxSkinButton closeButton;
    CMonthCalCtrlEx monthCalendar;
    recordbrowser::GridPair hourGrids;    // 1501 hours 0-11, 1502 hours 12-23
    recordbrowser::GridPair minuteGrids;  // 1503 minutes 0-29, 1504 minutes 30-59
    QDateTime browserDay;
    int curHour = -1;
    int curMinute = -1;
    recordbrowser::MinuteTable minuteState{};
    recordbrowser::HourTable hourState{};

private:
    void LayOutControls();
};
