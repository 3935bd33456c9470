// Not written yet: the play speed and the slider messages. The operations below do nothing, so that the window and its panels build and run.
#include "ui/main/main_dlg.h"

int CMainDlg::SetPlaySpeed(int) { return speedIndex; }
void CMainDlg::ResetPlaySpeed() {}
intptr_t CMainDlg::OnSliderPress(int, int) { return 0; }
intptr_t CMainDlg::OnSliderDrag(int, int) { return 0; }
intptr_t CMainDlg::OnSliderRelease(int, int) { return 0; }
void CMainDlg::SetVolumePercent(int) {}
