// The Wi-Fi page (resource 1870 in the settings dialog) and the "Wi-Fi-Config" dialog of the main window's Wi-Fi
// command (resource 1865): the recorder's network name and key, kept in the key database "setting/vantor.ini" of
// a card chosen on the page itself, and the Wi-Fi part of the settings record (server address, authentication,
// encryption, static address), which the page edits in the record only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "platform/qt/standard_controls.h"
#include "ui/config/config_host.h"
#include "ui/config/subtab_dialog.h"

class CWiFiConfigDlg : public CSubtabDialog {
public:
    static constexpr int kPageTemplateId = 1870;
    static constexpr int kDialogTemplateId = 1865;
    enum Control {
        kDriveList = 1869, kServerIpEdit = 1867, kSsidEdit = 1868, kPasswordEdit = 1871, kOpenRadio = 1877,
        kWpaPskRadio = 1879, kWpa2PskRadio = 1881, kTkipRadio = 1883, kAesRadio = 1885, kStaticIpCheck = 1078,
        kStaticIpEdit = 1870, kSubnetMaskEdit = 1872, kGatewayEdit = 1873, kDnsEdit = 1874, kSaveButton = 1886,
    };
    static constexpr int kSsidBytes = 32;
    static constexpr int kPasswordBytes = 64;
    static constexpr int kPasswordMaxChars = 63;
    static constexpr int kPasswordMinChars = 8;

    // Set settings before creating the window: the page shows that record.
    CWiFiConfigDlg(int templateId, platform::Window* parent, ConfigHost& host);

    bool OnInitDialog() override;
    // Writes the network name and key into the card's key database; a database is made only where none is.
    bool SaveSettings() override;
    bool LoadSettings() override;
    void RecordToControls(SettingsRecord* record) override;
    void ControlsToRecord() override;

    // Removable volumes and volumes of USB disks; never a disk that holds the system.
    void FillDriveList() override;
    void SelectDrive(const std::string& rootText) override;
    void OnSelchangeDrive() override;

    // The page's own Save and OK, which tell of keys that could not be written.
    void OnSaveButton();
    void OnOK() override;
    void OnStaticIp();
    // A device notice that the main window passes on (after its settling wait): an arrival refills the drive list.
    void OnDeviceChange(uintptr_t event);

    // The card's network name and key into the record (its defaults when the card has no readable database).
    void ReadCardWifiKeys();
    // The record's network name and key into the key database at path, made when missing.
    bool WriteCardWifiKeys(const std::filesystem::path& path);

    platform::ComboBox driveList;

private:
    ConfigHost& owner_;
    // SaveSettings; keys that could not be written are told of only where `tellWriteFailed`.
    bool Save(bool tellWriteFailed);
    // The "setting/vantor.ini" of a card's root; nullopt without a root.
    std::optional<std::filesystem::path> DatabasePath(const std::filesystem::path& root, bool makeFolder);
    void EnableFields(bool enable);
    void EnableStaticFields(bool enable);
    QString EditText(int id) { return edits_.at(id).Text(); }

    std::map<int, platform::Edit> edits_;
    std::map<int, platform::Button> buttons_;
};
