// Not written yet: the snapshot command. The operations below do nothing, so that the window and its panels build and run.
#include "ui/main/main_dlg.h"

void CMainDlg::OnSnapShot() {}
