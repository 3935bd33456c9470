// Not written yet: the record browser. The operations below do nothing, so that the window and its panels build and run.
#include "ui/main/main_dlg.h"

void CMainDlg::SelectTime(int64_t) {}
bool CMainDlg::ShowDayRecords(const QDateTime&) { return false; }
bool CMainDlg::MarkRecordedDays() { return false; }
void CMainDlg::ClearGridFocus() {}
void CMainDlg::ClearBrowserTables() {}
void CMainDlg::ColourHourGrids() {}
void CMainDlg::ColourMinuteGrids() {}
void CMainDlg::HighlightTime(int64_t) {}
void CMainDlg::MarkRecordOnDay(int, const QDateTime&, const QDateTime&, const QDateTime&, const QDateTime&) {}
void CMainDlg::SeekToGridTime(const QDateTime&) {}
void CMainDlg::SetUpHourGrid0() {}
void CMainDlg::SetUpHourGrid12() {}
void CMainDlg::SetUpMinuteGrid0() {}
void CMainDlg::SetUpMinuteGrid30() {}
void CMainDlg::OnCalendarSelect() {}
void CMainDlg::OnHourGridClick(int) {}
void CMainDlg::OnMinuteGridClick(int) {}
void CMainDlg::OnMouseWheel(int, QPoint) {}
void CMainDlg::OnIoPanelButton() {}
