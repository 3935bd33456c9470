// The compass panel (resource 108): a needle turned by the heading over a dial, with the position below it.
#pragma once

#include "app/controls/vx_skin_dialog.h"

class CompassPanel : public CVxSkinDialog {
public:
    static constexpr int kTemplateId = 108;
    explicit CompassPanel(platform::Window* parent) : CVxSkinDialog(kTemplateId, parent) {}

    // Shows a hidden panel and hides a shown one, by the panel's own record of its state.
    void Toggle(int unused = 0);

    int shownState = 5;  // 5 shown, 0 hidden
};
