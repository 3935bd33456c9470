// Not written yet: the map window. The operations below do nothing, so that the windows that call them build
// and run.
#include "ui/main/edge_browser_app_dlg.h"

void CEdgeBrowserAppDlg::DockMapWindow() {}
void CEdgeBrowserAppDlg::FloatMapWindow() {}
bool CEdgeBrowserAppDlg::AddRouteFix(const std::string&, int) { return false; }
void CEdgeBrowserAppDlg::ResetMap() {}
void CEdgeBrowserAppDlg::ResetRoute() {}
void CEdgeBrowserAppDlg::StartRoutePlayback(int) {}
