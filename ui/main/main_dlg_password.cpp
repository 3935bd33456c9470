// Not written yet: the playback password check. The operations below do nothing, so that the window and its panels build and run.
#include "ui/main/main_dlg.h"

bool CMainDlg::CheckPlaybackPassword() { return false; }
