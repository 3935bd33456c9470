// Not written yet: opening a backup file and the source-kind radios. The operations below do nothing, so that
// the windows that call them build and run.
#include "ui/storage/disk_dlg.h"

bool CDiskDlg::OpenBackupFile(const std::string&) { return false; }

void CDiskDlg::OnRadioBackupFile() {}
