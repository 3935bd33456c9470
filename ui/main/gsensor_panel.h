// The G-sensor panel (resource 103): a larger copy of the G-sensor strip with its own position slider, mark bar
// and "Mark Save" button.
#pragma once

#include "app/controls/vx_skin_dialog.h"
#include "app/controls/vx_skin_sld_button.h"
#include "ui/main/gsensor_bar.h"

class GsensorPanel : public CVxSkinDialog {
public:
    static constexpr int kTemplateId = 103;
    explicit GsensorPanel(platform::Window* parent) : CVxSkinDialog(kTemplateId, parent) {
        Bind(1045, positionSlider);
        Bind(1575, markBar);
    }

    // -1 toggles, 0 hides, any other value shows; a locked panel always stays shown.
    void Toggle(int state);

    GsensorBar strip;  // the strip the main window's strip is chained to
    CVxSkinSldButton positionSlider;
    CVxSkinSldButton2 markBar;
    int visibleState = 5;  // 5 shown, 0 hidden
    bool locked = false;
    bool docked = false;
};
