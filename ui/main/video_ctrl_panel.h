// The playback control bar (resource 234): the transport buttons, sound and volume, the speed read-outs, the
// position slider, the mark bar and "Mark Save".
#pragma once

#include "app/controls/bitmap_slider.h"
#include "app/controls/digi_static.h"
#include "app/controls/vx_skin_dialog.h"
#include "app/controls/vx_skin_sld_button.h"

class VideoCtrlPanel : public CVxSkinDialog {
public:
    static constexpr int kTemplateId = 234;
    explicit VideoCtrlPanel(platform::Window* parent) : CVxSkinDialog(kTemplateId, parent) {
        Bind(1045, positionSlider);
        Bind(1575, markBar);
        Bind(1601, volumeSlider);
        Bind(1140, speedDisplay);
        Bind(1703, playSpeedDisplay);
    }

    // Puts the side panels on the right-hand side of the main window and lays the window out again.
    void OnPanelsRight();

    CVxSkinSldButton positionSlider;
    CVxSkinSldButton2 markBar;
    CBitmapSlider volumeSlider;
    CDigiStatic speedDisplay;
    CDigiStatic playSpeedDisplay;
    int speedIndex = 3;             // 0..6, 3 = x1
    int speedUnitIndicator = 1712;  // its last digit picks the unit shown: 2 km/h, 0 knots, 1 miles
    bool soundOn = true;
    int savedVolumeLevel = 27;
};
