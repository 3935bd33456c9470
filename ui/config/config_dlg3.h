// The Mobileye page (resource 109): whether a Mobileye unit is connected, and the lane departure ("LDW") and
// headway ("HW1MSG") values of its messages, kept in the card's 28-byte "setting/Mobileye.cfg".
#pragma once

#include "app/controls/label.h"
#include "ui/config/config_host.h"
#include "ui/config/subtab_dialog.h"

class CConfigDlg3 : public CSubtabDialog {
public:
    static constexpr int kTemplateId = 109;
    enum Control {
        kNotConnectRadio = 1028, kConnectRadio = 1029, kLdwTimesList = 1216, kLdwSecondList = 1217,
        kHw1TimesList = 1219, kHw1SecondList = 1218, kHeading = 1011,
    };

    CConfigDlg3(int templateId, platform::Window* parent, ConfigHost& host);

    bool OnInitDialog() override;
    bool LoadSettings() override;
    bool SaveSettings() override;
    // Shows the page's record, whatever the argument.
    void RecordToControls(SettingsRecord* record) override;
    void ControlsToRecord() override;
    // Enables both radios, and the four lists when on.
    void EnableValues(bool on);

    platform::ComboBox ldwTimes, ldwSecond, hw1Times, hw1Second;
    platform::Button notConnect, connect;

private:
    ConfigHost& owner_;
    void FillLists();

    CLabel heading_;
};
