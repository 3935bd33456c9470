// The playback control bar (resource 234): the transport buttons, sound and volume, the speed read-outs, the
// position slider, the mark bar and "Mark Save". It keeps almost nothing of its own: its controls call its owner,
// which writes the bar's read-outs and sliders back.
#pragma once

#include <QPainter>
#include <cstdint>
#include <map>

#include "app/controls/bitmap_slider.h"
#include "app/controls/digi_static.h"
#include "app/controls/vx_skin_button.h"
#include "app/controls/vx_skin_dialog.h"
#include "app/controls/vx_skin_sld_button.h"
#include "ui/main/control_bar_owner.h"

class VideoCtrlPanel : public CVxSkinDialog {
public:
    static constexpr int kTemplateId = 234;
    enum Control {
        kKmhIndicator = 1741, kKnotsIndicator = 1742, kMilesIndicator = 1743, kSpeedDown = 1758, kSpeedUp = 1756,
        kSoundOn = 1733, kSoundOnLit = 1766, kSoundOff = 1734, kSoundOffLit = 1767, kVolumeDown = 1225,
        kVolumeUp = 1226, kMarkBar = 1575, kPositionSlider = 1045, kMarkSave = 1790, kVolumeSlider = 1601,
        kSpeedDisplay = 1140, kPlaySpeedDisplay = 1703, kPrevFile = 1020, kPrevFrame = 1021, kBackwardPlay = 1022,
        kPause = 1023, kStop = 1024, kPlay = 1025, kNextFrame = 1026, kNextFile = 1027,
    };
    static constexpr int kSoundToggle = -1;

    VideoCtrlPanel(platform::Window* parent, ControlBarOwner& owner);

    CVxSkinButton& Button(int controlId);

    bool OnInitDialog() override;
    // Shows the indicator of the speed unit that speedUnitIndicator names.
    void OnPaint(QPainter& painter) override;
    // A press on the bar's background drags the main window.
    void OnLButtonDown(QPoint point) override;
    void OnLButtonDblClk(QPoint point) override;
    // F6 shows or hides the version panel, as it does on the main window.
    bool PreTranslateKey(int key, Qt::KeyboardModifiers modifiers) override;

    // Puts the side panels on the right-hand side of the main window and lays the window out again.
    void OnPanelsRight();
    // Sound on (any mode but kSoundToggle) or switched over (kSoundToggle); off keeps the volume level to come
    // back to.
    void SetSound(int mode);
    void OnSoundButton();
    void OnSpeedUp();
    void OnSpeedDown();
    void OnVolumeDown();
    void OnVolumeUp();
    // Stops playback and backs up the recording that was playing.
    void OnMarkSave();
    intptr_t OnSliderPress(int sliderId, int value);
    intptr_t OnSliderRelease(int sliderId, int value);
    intptr_t OnVolumeSliderPos();

private:
    ControlBarOwner& owner_;

public:
    CVxSkinSldButton positionSlider;
    CVxSkinSldButton2 markBar;
    CBitmapSlider volumeSlider;
    CDigiStatic speedDisplay;
    CDigiStatic playSpeedDisplay;
    int speedIndex = 3;             // 0..6, 3 = x1
    int speedUnitIndicator = 1712;  // its last digit picks the unit shown: 2 km/h, 0 knots, 1 miles
    bool soundOn = true;
    int savedVolumeLevel = kMaxVolumeLevel;

private:
    void LayOutControls();
    void SetUpReadouts();
    void RouteCommands();

    std::map<int, CVxSkinButton> buttons_;
};
