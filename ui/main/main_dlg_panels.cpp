#include "ui/main/main_dlg.h"

void CMainDlg::OnGsensorButton() {
    gsensorPanel.Toggle(-1);
    PlaceClosePanel();
}

void CMainDlg::OnCompassButton() {
    if (compassPanel.IsCreated()) compassPanel.Toggle();
    PlaceClosePanel();
}

void CMainDlg::OnCalendarButton() {
    calendarPanel.ToggleShow();
    PlaceClosePanel();
}
