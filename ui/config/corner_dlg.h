// The lean angle page (resource 1871): the recorder's lean-angle alarm - a switch, a critical angle and a compare
// time counted in steps of 30 - kept in keys 33 to 35 of the card's key database "setting/vantor.ini". The sliders'
// ranges and starting points come from Config.ini.
#pragma once

#include "ui/config/config_host.h"
#include "ui/config/subtab_dialog.h"

class CCornerDlg : public CSubtabDialog {
public:
    static constexpr int kTemplateId = 1871;
    enum Control {
        kPicture = 1104, kEnableCheck = 1089, kAngleSlider = 1105, kAngleEdit = 1106, kTimeSlider = 1094,
        kTimeEdit = 1101,
    };
    // The time slider counts steps of this many time units.
    static constexpr int kTimeStep = 30;

    CCornerDlg(int templateId, platform::Window* parent, ConfigHost& host);

    bool OnInitDialog() override;
    bool LoadSettings() override;
    // Writes the three keys; false when the key database cannot be opened (one that is missing is made first) or
    // a key cannot be written.
    bool SaveSettings() override;
    void ControlsToRecord() override;

    // Puts a slider at the position and shows it: the angle as it is, the time as position x 30.
    void ShowSlider(int sliderId, int position);
    void OnHScroll();
    // Both sliders are enabled exactly while "Enable" is checked.
    void OnEnable();

    platform::SliderCtrl angleSlider;
    platform::SliderCtrl timeSlider;
    platform::Button enableCheck;

private:
    ConfigHost& owner_;
    void ReadLeanAngleKeys();
    // The lean-angle keys into the key database at path, made when missing.
    bool WriteLeanAngleKeys(const std::filesystem::path& path) const;
};
