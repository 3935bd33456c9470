// The tool panel (resource 235): the row of tool buttons along the bottom of the main window.
#pragma once

#include "app/controls/vx_skin_dialog.h"

class CCtrlPanel : public CVxSkinDialog {
public:
    static constexpr int kTemplateId = 235;
    explicit CCtrlPanel(platform::Window* parent) : CVxSkinDialog(kTemplateId, parent) {}
};
