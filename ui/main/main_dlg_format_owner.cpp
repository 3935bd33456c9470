/*
 * Tests the disk dialog's source, and gives card state, engine and global one layout number.
 */
#include "engine/card/card_geometry.h"
#include "ui/main/main_dlg.h"

bool CMainDlg::ShowsBackupFile() const { return diskDlg.sourceKind == CDiskDlg::kBackupFile; }

void CMainDlg::SetCardType(int cardType) {
    card.layoutIndex = cardType;
    if (engine) engine->SetCardLayout(cardType);
    engine::LayoutIndex = cardType;
}
