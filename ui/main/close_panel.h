// The window-button strip (resource 102): close, full screen and minimise stacked at the main window's top right
// corner.
#pragma once

#include <array>

#include "app/controls/vx_skin_button.h"
#include "app/controls/vx_skin_dialog.h"

class CMainDlg;

class CClosePanel : public CVxSkinDialog {
public:
    static constexpr int kTemplateId = 102;
    explicit CClosePanel(CMainDlg* mainWindow);

    // Lays the buttons out with their skins and tooltips and trims the window to its inset region.
    bool OnInitDialog() override;

private:
    std::array<CVxSkinButton, 3> buttons_;
};
