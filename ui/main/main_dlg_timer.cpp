// Not written yet: the timer tick. The operations below do nothing, so that the window and its panels build and run.
#include "ui/main/main_dlg.h"

void CMainDlg::OnTimer(int) {}
