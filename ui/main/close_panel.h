// The window-button strip (resource 102): close, full screen and minimise stacked at its owner's top right
// corner.
#pragma once

#include <array>

#include "app/controls/vx_skin_button.h"
#include "app/controls/vx_skin_dialog.h"
#include "ui/main/tool_panel_owner.h"

class CClosePanel : public CVxSkinDialog {
public:
    static constexpr int kTemplateId = 102;
    enum Control { kClose = 1029, kFullScreen = 1776, kMenu = 1744 };
    CClosePanel(platform::Window* parent, WindowButtonsOwner& owner);

    // Lays the buttons out with their skins and tooltips and trims the window to its inset region.
    bool OnInitDialog() override;

private:
    WindowButtonsOwner& owner_;
    std::array<CVxSkinButton, 3> buttons_;
};
