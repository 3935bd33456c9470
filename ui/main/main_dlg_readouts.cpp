// Not written yet: painting over the skin and the speed read-outs. The operations below do nothing, so that the window and its panels build and run.
#include "ui/main/main_dlg.h"

void CMainDlg::OnPaint(QPainter&) {}
void CMainDlg::RedrawOverlay() {}
void CMainDlg::RefreshPanels() {}
void CMainDlg::DrawSpeedReadout() {}
