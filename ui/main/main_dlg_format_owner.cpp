#include "engine/card/card_geometry.h"
#include "ui/main/main_dlg.h"

bool CMainDlg::ShowsBackupFile() const { return diskDlg.sourceKind == CDiskDlg::kBackupFile; }

void CMainDlg::SetCardType(int cardType) {
    layoutIndex = cardType;
    if (engine) engine->source.layoutIndex = cardType;
    engine::LayoutIndex = cardType;
}
