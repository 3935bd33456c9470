// Not written yet: the dialog's two modes. The operation below does nothing, so that the windows that call it
// build and run.
#include "ui/storage/disk_dlg.h"

void CDiskDlg::ShowMode(int) {}
