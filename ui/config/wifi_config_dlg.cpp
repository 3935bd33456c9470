/*
 * Loads a recorder's network name and key from the key database of a chosen card into the settings
 * record, shows that record in the controls and writes the two keys back. Choosing a drive runs
 * LoadSettings, which sets card_, reads the card, fills the controls and enables the fields. Each
 * way of saving goes through Save, which takes the controls into the record, checks the key's
 * length and has the owner run WriteCardWifiKeys on the card. The remaining Wi-Fi values are
 * edited in the record and never reach that database. The record pointer may be null; loading and
 * saving then return false.
 */
#include "ui/config/wifi_config_dlg.h"

#include <span>
#include <system_error>

#include "app/app_environment.h"
#include "app/controls/translate.h"
#include "app/settings/card_files.h"
#include "app/settings/key_database.h"
#include "platform/core/card_entry.h"
#include "platform/core/device_events.h"
#include "platform/qt/user_prompts.h"
#include "ui/config/base_config_values.h"

namespace {

constexpr const char* kDatabaseName = "vantor.ini";
constexpr const char* kTemplateSsid = "SSID";

// Each id here becomes a key of edits_ in the constructor. The code looks edits up with at(),
// which throws for an id that was not bound.
const int kEditIds[] = {1867, 1868, 1871, 1870, 1872, 1873, 1874};
const int kButtonIds[] = {1877, 1879, 1881, 1883, 1885, 1078};
// Enabled once a drive's values are shown.
const int kFieldIds[] = {1867, 1868, 1871, 1877, 1879, 1881, 1883, 1885, 1078};
// Kept apart from kFieldIds because these four follow the static address check box, not the choice
// of a drive.
const int kStaticFieldIds[] = {1870, 1872, 1873, 1874};
// Hidden together when the configuration turns the authentication choice off. The list takes in
// the server address edit, 1867, as well as the radio buttons.
const int kAuthChoiceIds[] = {1877, 1879, 1881, 1883, 1885, 1890, 1889, 1891, 1867};
const int kStaticLabelIds[] = {1107, 1108, 1110, 1109};
// The page template's three user groups, never used.
const int kUserGroupIds[] = {1170, 1168, 1169, 1167, 1171, 1172, 1173, 1038, 1039, 1875, 1876, 1878, 1880};

// Pairs a radio button with the exact text that the record holds for it. The tables serve both
// directions: RecordToControls looks for the text, ControlsToRecord for the checked button.
struct Choice {
    int radio;
    const char* text;
};
const Choice kAuthModes[] = {{1877, "OPEN"}, {1879, "WPAPSK"}, {1881, "WPA2PSK"}};
const Choice kEncryptions[] = {{1883, "TKIP"}, {1885, "AES"}};

// The card text of a key element, or the key's template default when it cannot be read.
std::string ReadKeyOrDefault(KeyDatabase& db, int key) {
    std::string bytes;
    // A result of 0 means the key could not be read. The key number doubles as its index in the
    // template, so the two must stay in the same order.
    if (ReadKeyText(db, key, 0, bytes) == 0) return KeyTemplate()[size_t(key)].defaultText;
    return TextUpToZero(bytes);
}

}  // namespace

CWiFiConfigDlg::CWiFiConfigDlg(int templateId, platform::Window* parent, ConfigHost& host)
    : CSubtabDialog(templateId, parent), owner_(host) {
    Bind(kDriveList, driveList);
    // operator[] creates the map entry that is bound. A std::map does not move its elements, so
    // entries bound earlier stay where they are while later ones are added.
    for (int id : kEditIds) Bind(id, edits_[id]);
    for (int id : kButtonIds) Bind(id, buttons_[id]);
    HandleNotify(kDriveList, platform::notify::kSelChange, [this] { OnSelchangeDrive(); });
    HandleCommand(kSaveButton, [this] { OnSaveButton(); });
    HandleCommand(kStaticIpCheck, [this] { OnStaticIp(); });
}

bool CWiFiConfigDlg::OnInitDialog() {
    CSubtabDialog::OnInitDialog();
    // Only the stand-alone dialog is a window of its own; as a page inside the settings dialog it
    // gets no icon.
    if (Widget()->isWindow()) Widget()->setWindowIcon(owner_.Icon());
    if (settings) {
        edits_.at(kSsidEdit).SetText(QString::fromStdString(settings->wifi.ssid));
        edits_.at(kPasswordEdit).SetText(QString::fromStdString(settings->wifi.password));
    }
    edits_.at(kSsidEdit).SetLimitText(kSsidBytes);
    edits_.at(kPasswordEdit).SetLimitText(kPasswordMaxChars);
    FillDriveList();
    // Starting choices, open and TKIP, which hold until a record is shown whose texts name other
    // buttons.
    CheckRadioButton(kOpenRadio, kWpa2PskRadio, kOpenRadio);
    CheckRadioButton(kTkipRadio, kAesRadio, kTkipRadio);
    Item(platform::kIdOk).Enable(false);
    Item(kSaveButton).Enable(false);
    // With the choice turned off the buttons are hidden but still checked, here as WPA2PSK with
    // AES, because ControlsToRecord reads them whether they are visible or not.
    if (ReadConfigInt("Config", "WiFi_UsesAuth", 1) == 0) {
        for (int id : kAuthChoiceIds) Item(id).Show(false);
        CheckRadioButton(kOpenRadio, kWpa2PskRadio, kWpa2PskRadio);
        CheckRadioButton(kTkipRadio, kAesRadio, kAesRadio);
    }
    if (ReadConfigInt("Config", "WiFi_UsesStaticIp", 0) == 0) {
        for (int id : kStaticFieldIds) Item(id).Show(false);
        Item(kStaticIpCheck).Show(false);
        for (int id : kStaticLabelIds) Item(id).SetText({});
    }
    for (int id : kUserGroupIds) Item(id).Show(false);
    Item(kSaveButton).SetText(TranslateText("Save"));
    // Nothing can be edited until a drive is chosen and LoadSettings has filled the controls.
    EnableFields(false);
    EnableStaticFields(false);
    return true;
}

void CWiFiConfigDlg::EnableFields(bool enable) {
    for (int id : kFieldIds) Item(id).Enable(enable);
}

void CWiFiConfigDlg::EnableStaticFields(bool enable) {
    for (int id : kStaticFieldIds) Item(id).Enable(enable);
}

void CWiFiConfigDlg::FillDriveList() { FillDrives(driveList, owner_.ReadDisks()); }

void CWiFiConfigDlg::SelectDrive(const std::string& rootText) { SelectDriveByText(driveList, rootText); }

void CWiFiConfigDlg::OnSelchangeDrive() {
    // An empty selection leaves OK and Save as they were; LoadSettings then returns without
    // touching the record.
    if (!SelectedDrive(driveList).empty()) {
        Item(platform::kIdOk).Enable(true);
        Item(kSaveButton).Enable(true);
    }
    LoadSettings();
}

std::optional<std::filesystem::path> CWiFiConfigDlg::DatabasePath(const std::filesystem::path& root,
                                                                  bool makeFolder) {
    if (root.empty()) return std::nullopt;
    // Reading only looks the folder up, so loading from a card never creates one; saving passes
    // makeFolder to have it made. Without a folder the result is nullopt.
    const std::optional<std::filesystem::path> folder =
        makeFolder ? cardfiles::EnsureFolder(root, "setting") : platform::CardEntry(root, "setting");
    return folder ? platform::CardEntry(*folder, kDatabaseName) : std::nullopt;
}

bool CWiFiConfigDlg::LoadSettings() {
    // Without a drive there is nothing to load: the record keeps what the other pages loaded.
    const std::string drive = SelectedDrive(driveList);
    if (!settings || drive.empty()) return false;
    // card_ must be set first, since ReadCardWifiKeys takes its path from it and Save later writes
    // to the same card.
    card_ = platform::CardFolder(drive);
    ReadCardWifiKeys();
    RecordToControls(settings);
    // Leaves the four static address edits alone: RecordToControls has just enabled or disabled
    // them from the record.
    EnableFields(true);
    return true;
}

void CWiFiConfigDlg::ReadCardWifiKeys() {
    const std::optional<std::filesystem::path> path = DatabasePath(card_.Root(), false);
    if (!settings || !path) return;
    KeyDatabase db;
    if (OpenKeyDatabase(db, *path) == 0) {
        // The handle is closed after a failed open too. LoadDefaults then resets the whole
        // settings record, not just its Wi-Fi part, whereas a missing path returns earlier with
        // the record unchanged.
        CloseKeyDatabase(db);
        settings->LoadDefaults();
        return;
    }
    WifiSettings& wifi = settings->wifi;
    std::string ssid = ReadKeyOrDefault(db, VtWlanSsid);
    std::string password = ReadKeyOrDefault(db, VtWlanWpaPsk);
    CloseKeyDatabase(db);
    // The recorder's factory values are shown as the values this program hands out.
    wifi.ssid = ssid == kTemplateSsid ? GetConfigString("Config", "WIFI_SSID", "rvq_mela")
                                      : FromCardText(ssid).toStdString();
    wifi.password = password == FactoryWifiPassword()
                        ? GetConfigString("Config", "WIFI_PWD", "Tq4wLz9PbXe2MhVa7RcKu3NjYd6GsFo1")
                        : FromCardText(password).toStdString();
    // These three come from the program's configuration, not from the card, so every successful
    // load replaces what the record held. The static address values are not touched.
    wifi.serverIp = GetConfigString("Config", "ServerIP", "");
    wifi.authMode = GetConfigString("Config", "AuthMode", "WPA2PSK");
    wifi.encrypt = GetConfigString("Config", "Encrypt", "AES");
}

void CWiFiConfigDlg::RecordToControls(SettingsRecord* record) {
    if (!record) return;
    const WifiSettings& wifi = record->wifi;
    const std::pair<int, const std::string*> texts[] = {
        {kServerIpEdit, &wifi.serverIp}, {kSsidEdit, &wifi.ssid},          {kPasswordEdit, &wifi.password},
        {kStaticIpEdit, &wifi.staticIp}, {kSubnetMaskEdit, &wifi.subnetMask}, {kGatewayEdit, &wifi.gateway},
        {kDnsEdit, &wifi.dns}};
    for (const auto& [id, text] : texts) edits_.at(id).SetText(QString::fromStdString(*text));
    // A text that names no choice exactly leaves the buttons as they are.
    for (const auto& [choices, text] : {std::pair{std::span<const Choice>(kAuthModes), &wifi.authMode},
                                        std::pair{std::span<const Choice>(kEncryptions), &wifi.encrypt}}) {
        for (const Choice& choice : choices) {
            if (*text != choice.text) continue;
            // Sets every button of the group, so exactly one ends up checked: "WPA2PSK" checks
            // 1881 and clears 1877 and 1879.
            for (const Choice& other : choices) buttons_.at(other.radio).SetCheck(other.radio == choice.radio);
        }
    }
    // Only the value 1 counts as on; any other number shows the box unchecked and the address
    // edits disabled.
    const bool staticIp = wifi.useStaticIp == 1;
    buttons_.at(kStaticIpCheck).SetCheck(staticIp);
    EnableStaticFields(staticIp);
}

void CWiFiConfigDlg::ControlsToRecord() {
    if (!settings) return;
    WifiSettings& wifi = settings->wifi;
    wifi.serverIp = EditText(kServerIpEdit).toStdString();
    wifi.ssid = EditText(kSsidEdit).toStdString();
    wifi.password = EditText(kPasswordEdit).toStdString();
    // No button checked leaves the record's text.
    for (const auto& [choices, text] : {std::pair{std::span<const Choice>(kAuthModes), &wifi.authMode},
                                        std::pair{std::span<const Choice>(kEncryptions), &wifi.encrypt}}) {
        for (const Choice& choice : choices) {
            // The first checked button in table order decides the text.
            if (!buttons_.at(choice.radio).GetCheck()) continue;
            *text = choice.text;
            break;
        }
    }
    wifi.staticIp = EditText(kStaticIpEdit).toStdString();
    wifi.subnetMask = EditText(kSubnetMaskEdit).toStdString();
    wifi.gateway = EditText(kGatewayEdit).toStdString();
    wifi.dns = EditText(kDnsEdit).toStdString();
}

void CWiFiConfigDlg::OnStaticIp() {
    if (!settings) return;
    // Flips the record's value instead of reading the check box: 0 becomes 1, 1 becomes 0, and any
    // other value becomes 1, which matches how RecordToControls showed it.
    settings->wifi.useStaticIp = settings->wifi.useStaticIp == 1 ? 0 : 1;
    EnableStaticFields(settings->wifi.useStaticIp == 1);
}

// The settings dialog's Save tells of a failed save itself.
bool CWiFiConfigDlg::SaveSettings() { return Save(false); }

bool CWiFiConfigDlg::Save(bool tellWriteFailed) {
    if (!settings) return false;
    // Runs before the length check, so the record takes over the edits even when the save is then
    // refused.
    ControlsToRecord();
    // Counts the characters of the edit, not bytes on the card: 7 are refused, 8 pass.
    if (EditText(kPasswordEdit).size() < kPasswordMinChars) {
        platform::ShowMessageBox(Widget(), TranslateText("Please Enter Min. 8 Digits."), {}, platform::mb::kOk);
        return false;
    }
    // A drive list whose selection was lost names no card to write to.
    const platform::CardFolder card = SelectedDrive(driveList).empty() ? platform::CardFolder() : card_;
    // Remembered before the write so that a change afterwards shows that the owner has already
    // reported the missing card during this save.
    const int goneTold = owner_.CardGoneTold();
    const bool written = owner_.SaveOnCard(card, [this](const std::filesystem::path& root) {
        const std::optional<std::filesystem::path> database = DatabasePath(root, true);
        // The write callback uses the path it is handed rather than the captured database path, so
        // the owner's save routine decides which file is opened. A nullopt stands for a root on
        // which no database path could be made.
        return database ? std::optional(std::vector<cardfiles::FileWrite>{{database, [this](const auto& path) {
                                                                               return WriteCardWifiKeys(path);
                                                                           }}})
                        : std::nullopt;
    });
    if (!written) {
        // A card gone was told of already: one message a save.
        if (tellWriteFailed && owner_.CardGoneTold() == goneTold) ShowSaveFailed(Widget());
        return false;
    }
    ShowSaved("WiFi Configuration");
    return true;
}

bool CWiFiConfigDlg::WriteCardWifiKeys(const std::filesystem::path& path) {
    KeyDatabase db;
    if (OpenOrCreateKeyDatabase(db, path) == 0) return false;
    const WifiSettings& wifi = settings->wifi;
    // The edit limits do not guarantee the size in card bytes, so both texts are cut again here.
    // The record keeps the uncut text.
    const QString ssid = CutToCardBytes(QString::fromStdString(wifi.ssid), kSsidBytes);
    const QString password = CutToCardBytes(QString::fromStdString(wifi.password), kPasswordBytes);
    // A failed network name skips the key, and the result is then false.
    const bool written = WriteKeyText(db, VtWlanSsid, 0, ToCardText(ssid)) &&
                         WriteKeyText(db, VtWlanWpaPsk, 0, ToCardText(password));
    // The close comes first in the condition so that it also runs after a failed write; a failed
    // close makes the save fail too.
    return CloseKeyDatabase(db) != 0 && written;
}

void CWiFiConfigDlg::OnSaveButton() {
    // Told only once the keys are on the card.
    if (Save(true))
        platform::ShowMessageBox(Widget(), TranslateText("WiFi Configuration - Saved!"), {}, platform::mb::kOk);
}

void CWiFiConfigDlg::OnOK() {
    // The base class's OnOK is reached only after a successful save; otherwise the user can
    // correct the input and try again.
    if (Save(true)) CSubtabDialog::OnOK();
}

void CWiFiConfigDlg::OnDeviceChange(uintptr_t event) {
    // Other device events, such as a removal, leave the list as it is.
    if (event == platform::kDeviceArrival) FillDriveList();
}
