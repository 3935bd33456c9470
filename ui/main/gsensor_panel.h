// The G-sensor panel (resource 103): a larger copy of the G-sensor strip with its own position slider, mark bar
// and "Mark Save" button. Its strip, sliders and mark bar are the ones its owner's are chained to.
#pragma once

#include <QImage>
#include <QPainter>
#include <cstdint>

#include "app/controls/vx_skin_button.h"
#include "app/controls/vx_skin_dialog.h"
#include "app/controls/vx_skin_sld_button.h"
#include "ui/main/control_bar_owner.h"
#include "ui/main/gsensor_bar.h"

class GsensorPanel : public CVxSkinDialog {
public:
    static constexpr int kTemplateId = 103;
    enum Control { kMarkBar = 1575, kPositionSlider = 1045, kClose = 1029, kLocked = 1762, kUnlocked = 1763,
                   kMarkSave = 1790 };
    static constexpr int kShown = 5;
    static constexpr int kHidden = 0;

    GsensorPanel(platform::Window* parent, PlaybackSliderOwner& owner);

    // -1 toggles, 0 hides, any other value shows; a locked panel always stays shown, and while it is the
    // control bar's position slider and mark bar are hidden.
    void Toggle(int state);

    bool OnInitDialog() override;
    // The background, then the strip over it.
    void OnPaint(QPainter& painter) override;
    void OnLButtonDown(QPoint point) override;
    // A click on the strip while playing seeks to the time under it.
    void OnLButtonUp(QPoint point) override;

    intptr_t OnSliderPress(int sliderId);
    intptr_t OnSliderRelease(int sliderId, int value);
    intptr_t OnSliderDrag(int sliderId, int value);
    void OnClose();
    // The window manager's close (and Escape) hide the panel as its Close button does, so that the next G-sensor
    // click shows it again.
    void OnCancel() override { OnClose(); }
    void OnLock();
    void OnUnlock();
    void OnMarkSave();

    // The time in seconds under x on the panel, within the owner's position slider range.
    int32_t TimeAt(int x) const;

private:
    PlaybackSliderOwner& owner_;

public:
    GsensorBar strip;  // the strip the owner's strip is chained to
    CVxSkinSldButton positionSlider;
    CVxSkinSldButton2 markBar;
    CVxSkinButton closeButton;
    CVxSkinButton lockedButton;
    CVxSkinButton unlockedButton;
    CVxSkinButton markSaveButton;
    int visibleState = kHidden;
    bool locked = false;
    // Around the strip inside the client area; the left one is the strip's x offset.
    int marginTop = 0;
    int marginBottom = 0;
    int marginLeft = 0;
    int marginRight = 0;

};
