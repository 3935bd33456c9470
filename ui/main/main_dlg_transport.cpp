// Not written yet: the transport commands. The operations below do nothing, so that the window and its panels build and run.
#include "ui/main/main_dlg.h"

void CMainDlg::OnPrevFile() {}
void CMainDlg::OnPrevFrame() {}
void CMainDlg::OnBackwardPlay() {}
void CMainDlg::TogglePause() {}
void CMainDlg::StopPlayback() {}
void CMainDlg::OnPlay() {}
void CMainDlg::OnNextFrame() {}
void CMainDlg::OnNextFile() {}
void CMainDlg::OnBackupButton() {}
void CMainDlg::OnConfiguration() {}
void CMainDlg::OnPlaybackButton() {}
void CMainDlg::OnSpeedDown() {}
void CMainDlg::OnSpeedUp() {}
void CMainDlg::OnSourceButton() {}
void CMainDlg::OnCarType() {}
void CMainDlg::OnVolumeDown() {}
void CMainDlg::OnVolumeUp() {}
void CMainDlg::OnMarkIn() {}
void CMainDlg::OnMarkOut() {}
void CMainDlg::StopAndReset() {}
void CMainDlg::DrawVolumeBar() {}
void CMainDlg::FrameStepRepeatThread() {}
