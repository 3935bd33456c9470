// The vehicle input/output panel (resource 1510): one text line and the engine speed.
#pragma once

#include "app/controls/vx_skin_dialog.h"

class IOdlg : public CVxSkinDialog {
public:
    static constexpr int kTemplateId = 1510;
    explicit IOdlg(platform::Window* parent) : CVxSkinDialog(kTemplateId, parent) {}
};
