#include "ui/main/main_dlg.h"

void CMainDlg::FollowListTime(int64_t time) {
    SelectTime(time);
    if (calendarPanel.IsCreated()) calendarPanel.SelectTime(time);
    browserRefresh = {1, 1};
}

void CMainDlg::ResetRecordBrowser() {
    ClearGridFocus();
    monthCalendar.ClearMarkedDates();
    browserDay = monthCalendar.currentDate;
    ShowDayRecords(browserDay);
    MarkRecordedDays();
}

void CMainDlg::EnableCommands(bool readOnly) {
    Enable(true);
    static constexpr int kCommands[] = {kPrevFile, kPrevFrame,     kBackwardPlay, kPause,    kStop,   kPlay,
                                        kNextFile, kNextFrame,     1564,          kBackupShortcut,    kPositionSlider,
                                        kBackup,   kConfiguration, kPlayback,     kSource,   kSnapShot, kFormat,
                                        kRecordList};
    for (int id : kCommands) Item(id).Enable(true);
    if (readOnly) {
        Item(kConfiguration).Enable(false);
        Item(kFormat).Enable(false);
    }
}

void CMainDlg::RedrawGsensorPanel() {
    if (gsensorPanel.IsCreated()) gsensorPanel.Invalidate();
}
