// Not written yet: the dialog's two modes and the Backup command. The operations below do nothing, so that the
// windows that call them build and run.
#include "ui/storage/disk_dlg.h"

void CDiskDlg::ShowMode(int) {}
void CDiskDlg::OnBackup() {}
void CDiskDlg::HideChannelControls() {}
