// Not written yet: opening sources and recordings, device arrival and the format command. The operations below do nothing, so that the window and its panels build and run.
#include "ui/main/main_dlg.h"

bool CMainDlg::OpenSourcePath(const std::string&) { return false; }
bool CMainDlg::SelectRecord(int) { return false; }
bool CMainDlg::OpenRecord(int) { return false; }
bool CMainDlg::StartRecordPlayback(engine::IndexRecord*, int32_t, int32_t) { return false; }
void CMainDlg::CloseSource() {}
bool CMainDlg::OnDeviceChange(uint32_t, uintptr_t) { return false; }
void CMainDlg::OnFormat() {}
std::string CMainDlg::DriveRootText(uint32_t) { return {}; }
