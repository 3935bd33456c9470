// The 3G page (resource 1869): the recorder's mobile-network settings in "net3g.ncf" of the chosen drive's root
// (network mode), or a change of the recorder's system password written as the password form of that file and
// "code.dat" (password mode). The two radio buttons at the top of its two groups choose the mode.
#pragma once

#include <map>
#include <string>

#include "platform/qt/standard_controls.h"
#include "ui/config/config_host.h"
#include "ui/config/subtab_dialog.h"

class CMy3GConfigDlg : public CSubtabDialog {
public:
    static constexpr int kTemplateId = 1869;
    enum Control {
        kNetworkRadio = 1025, kPasswordRadio = 1027, kUserNameEdit = 2109, kPasswordEdit = 1092,
        kServerAddressEdit = 1002, kServerPortEdit = 1003, kApnEdit = 1004, kDialUpEdit = 1016,
        kSwitchCheck = 1017, kDevicePasswordEdit = 1019, kOldPasswordEdit = 1023, kNewPasswordEdit = 1024,
        kConfirmPasswordEdit = 1026, kSaveButton = 1005, kDriveList = 1801, kOtherDriveList = 1014,
    };

    CMy3GConfigDlg(int templateId, platform::Window* parent, ConfigHost& host);

    bool OnInitDialog() override;
    // Network mode writes "net3g.ncf"; password mode the password files. False, with a message where the user
    // can mend it, when nothing was saved.
    bool SaveSettings() override;
    bool LoadSettings() override;
    void RecordToControls(SettingsRecord* record) override;
    void ControlsToRecord() override;

    // The settings dialog's refill: every drive into the page's list.
    void FillDriveList() override;
    void SelectDrive(const std::string& rootText) override;
    // Loads the chosen drive's "net3g.ncf" and returns to network mode.
    void OnSelchangeDrive() override;

    // The page's own Save and OK: SaveSettings, with a failed save reported as the settings dialog's Save reports
    // it; refused input is told of by its own message alone.
    bool SaveFromPage();
    void OnOK() override;
    // The page's own refill: removable drives into its list, the others into the hidden one; the fields reset.
    void OnDropdownDrive();
    void OnPasswordMode();
    // The save buttons follow whether the new and the confirming password are of one length.
    void OnPasswordFieldChange();
    // The dial-up number keeps only digits, "#" and "*".
    void OnDialUpChange();

    platform::ComboBox driveList;
    platform::ComboBox otherDriveList;
    platform::Button switchCheck;
    platform::Button networkRadio;
    platform::Button passwordRadio;

private:
    enum class SaveOutcome { Saved, Refused, Failed };  // Refused: the user was told what to mend

    SaveOutcome Save();

    ConfigHost& owner_;
    void EnableNetworkControls(bool enable);
    void EnablePasswordFields(bool enable);
    void ShowStatus(const QString& status);
    QString EditText(int id) { return edits_.at(id).Text(); }

    std::map<int, platform::Edit> edits_;
};
