#include "ui/main/main_dlg.h"

namespace {

constexpr uint32_t kBeforeBackupMs = 100;

}  // namespace

void CMainDlg::BackUpPlayingRecording() {
    // Taken before the stop, which forgets the picture shown and with it the playing recording.
    const int playing = PlayingRecordIndex();
    StopPlayback();
    platform::SleepMs(kBeforeBackupMs);
    diskDlg.ShowMode(1);
    diskDlg.Show(true);
    SelectSourceListRow(playing);
    diskDlg.OnBackup();
}

void CMainDlg::OnGsensorButton() {
    gsensorPanel.Toggle(-1);
    PlaceClosePanel();
}

void CMainDlg::OnCompassButton() {
    if (compassPanel.IsCreated()) compassPanel.Toggle();
    PlaceClosePanel();
}

void CMainDlg::OnCalendarButton() {
    calendarPanel.ToggleShow();
    PlaceClosePanel();
}
