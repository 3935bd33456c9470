#include "ui/main/close_panel.h"

#include "app/controls/translate.h"
#include "ui/main/main_dlg.h"

using platform::RectFromEdges;

namespace {

struct ButtonRow {
    int control;
    QRect rect;
    int bitmap;
    const char* tooltip;
    void (CMainDlg::*command)();
};

const ButtonRow kButtons[] = {
    {CMainDlg::kClose, RectFromEdges(0, 0, 37, 37), 136, "Close", &CMainDlg::OnCloseButton},
    {CMainDlg::kFullScreen, RectFromEdges(0, 37, 37, 74), 1777, "Max", &CMainDlg::OnFullScreen},
    {CMainDlg::kMenu, RectFromEdges(0, 74, 37, 111), 1745, "Menu", &CMainDlg::OnMinimize},
};

constexpr int kRegionInset = 4;

}  // namespace

CClosePanel::CClosePanel(CMainDlg* mainWindow) : CVxSkinDialog(kTemplateId, mainWindow) {
    for (size_t i = 0; i < buttons_.size(); ++i) {
        const ButtonRow& row = kButtons[i];
        Bind(row.control, buttons_[i]);
        // Close goes through the main window's own checks: nothing while the format tool or the settings are
        // open, a question while a backup runs.
        HandleCommand(row.control, [mainWindow, command = row.command] { (mainWindow->*command)(); });
    }
}

bool CClosePanel::OnInitDialog() {
    CVxSkinDialog::OnInitDialog();
    for (size_t i = 0; i < buttons_.size(); ++i) {
        const ButtonRow& row = kButtons[i];
        buttons_[i].Move(row.rect);
        buttons_[i].SetSkin(row.bitmap);
        buttons_[i].SetToolTip(TranslateText(row.tooltip));
    }
    const QRect client = ClientRect();
    SetRegion(client.adjusted(kRegionInset, kRegionInset, -kRegionInset, -kRegionInset));
    return true;
}
