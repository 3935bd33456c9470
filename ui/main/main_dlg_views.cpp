// Not written yet: the channel view modes and the presence check. The operations below do nothing, so that the window and its panels build and run.
#include "ui/main/main_dlg.h"

void CMainDlg::SetViewMode(int) {}
void CMainDlg::PrepareViewMode(int) {}
std::array<QRect, 2> CMainDlg::ComputeChannelRects() { return {}; }
void CMainDlg::OnSingleChannelMode() {}
void CMainDlg::ChannelPresenceThread() {}
void CMainDlg::OnLButtonDblClk(QPoint) {}
void CMainDlg::OnQueryOpen() {}
void CMainDlg::OnMouseMove(QPoint, Qt::MouseButtons) {}
