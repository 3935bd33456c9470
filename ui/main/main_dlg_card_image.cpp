// Not written yet: the card image writer. The operations below do nothing, so that the window and its panels build and run.
#include "ui/main/main_dlg.h"

bool CMainDlg::WriteCardImage(const std::string&, int, int) { return false; }
