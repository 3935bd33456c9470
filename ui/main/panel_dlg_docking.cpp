// Not written yet: docking and full screen. The operations below do nothing, so that the windows that call them
// build and run.
#include "ui/main/panel_dlg.h"

void CPanelDlg::Dock() {}
void CPanelDlg::ToggleFullScreen() {}
