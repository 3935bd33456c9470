// The camera page (resource 1867): brightness, contrast, saturation and sharpness of the recorder's camera, each
// -20 to 20, kept in section "CameraSetting" of the card's "setting/CameraSetting.cfg". Each slider's value stands
// in the read-only edit whose id is the slider's plus 8.
#pragma once

#include <array>

#include "app/controls/label.h"
#include "ui/config/config_host.h"
#include "ui/config/subtab_dialog.h"

class CCameraDlg : public CSubtabDialog {
public:
    static constexpr int kTemplateId = 1867;
    static constexpr int kFirstSlider = 1092;  // brightness, contrast, saturation, sharpness
    static constexpr int kSliderCount = 4;
    static constexpr int kValueEditOffset = 8;
    static constexpr int kTitle = 1091;

    CCameraDlg(int templateId, platform::Window* parent, ConfigHost& host);

    bool OnInitDialog() override;
    bool LoadSettings() override;
    bool SaveSettings() override;
    void ControlsToRecord() override;

    // Puts the slider at the value (it keeps within its range) and shows the value itself in its edit.
    void ShowSlider(int index, int value);
    // Every slider's position in its edit.
    void OnHScroll();

    platform::SliderCtrl& Slider(int index) { return sliders_.at(static_cast<size_t>(index)); }

private:
    ConfigHost& owner_;
    std::array<platform::SliderCtrl, kSliderCount> sliders_;
    CLabel title_;
};
