/*
 * Carries changes in the record listing and the chosen time over to the list, the engine, the main
 * window's calendar and the calendar panel, and also sets which commands are usable and keeps the
 * marked range within its bar.
 */
#include <algorithm>

#include "ui/main/main_dlg.h"

// Rows go in by record index, so row n shows records[n]; SelectRecord relies on that match.
void CMainDlg::OnRecordsChanged() {
    recordList.DeleteAllItems();
    for (size_t row = 0; row < records.size(); ++row) {
        const RecordListing::RowTexts& texts = records.Texts(row);
        recordList.InsertRow(int(row),
                             {QString::fromStdString(texts.start), QString::fromStdString(texts.end),
                              QString::fromStdString(texts.duration)},
                             0);
    }
    if (engine) engine->SetListedStartTimes(records.StartTimes());
    ResetRecordBrowser();
}

// The time is used as given, so callers add the zone and summer-time shift first, as SelectRecord
// does.
void CMainDlg::FollowListTime(int64_t time) {
    SelectTime(time);
    if (calendarPanel.IsCreated()) calendarPanel.browser.SelectTime(time);
    play.browserRefresh = {true, true};
}

void CMainDlg::ResetRecordBrowser() {
    browser.ShowCalendarDay();
    ShowDayInPanel(browser.browserDay);
}

void CMainDlg::EnableCommands(bool readOnly) {
    Enable(true);
    static constexpr int kCommands[] = {kPrevFile, kPrevFrame,     kBackwardPlay, kPause,    kStop,   kPlay,
                                        kNextFile, kNextFrame,     1564,          kBackupShortcut,    kPositionSlider,
                                        kBackup,   kConfiguration, kPlayback,     kSource,   kSnapShot, kFormat,
                                        kRecordList};
    for (int id : kCommands) Item(id).Enable(true);
    // This has to follow the loop, which enables these two along with the rest.
    if (readOnly) {
        Item(kConfiguration).Enable(false);
        Item(kFormat).Enable(false);
    }
}

void CMainDlg::RedrawGsensorPanel() {
    if (gsensorPanel.IsCreated()) gsensorPanel.Invalidate();
}

// On a bar from 100 to 200, a thumb at 250 moves to 200, while one at 150 is left untouched.
std::pair<int64_t, int64_t> CMainDlg::ClampMarkedRange() {
    for (int thumb = 0; thumb < 2; ++thumb) {
        const int value = std::clamp(markBar.thumbValue[size_t(thumb)], markBar.minimum, markBar.maximum);
        if (value != markBar.thumbValue[size_t(thumb)]) markBar.SetThumbPos(thumb, value);
    }
    return {markBar.thumbValue[0], markBar.thumbValue[1]};
}
