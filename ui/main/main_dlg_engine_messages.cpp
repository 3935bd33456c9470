// Not written yet: the engine's messages and the telemetry intake. The operations below do nothing, so that the window and its panels build and run.
#include "ui/main/main_dlg.h"

intptr_t CMainDlg::OnEngineVideoSize(uintptr_t, intptr_t) { return 0; }
intptr_t CMainDlg::OnEngineStreamEnd(uintptr_t, intptr_t) { return 0; }
intptr_t CMainDlg::OnTelemetry(uintptr_t, intptr_t) { return 0; }
intptr_t CMainDlg::OnPlayNextRecord(uintptr_t, intptr_t) { return 0; }
void CMainDlg::ShowCopyResult(const QString&) {}
