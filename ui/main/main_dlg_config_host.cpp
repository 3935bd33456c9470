/*
 * Runs the modal settings and WiFi dialogs, handing each the main window itself, and exposes the
 * card and source state kept there through small getters and setters. The setters write straight
 * into that shared state, so a later getter call sees the change at once.
 */
#include "engine/card/sto_reader.h"
#include "app/controls/translate.h"
#include "platform/qt/user_prompts.h"
#include "ui/config/tab_config_dlg.h"
#include "ui/config/wifi_config_dlg.h"
#include "ui/main/main_dlg.h"
#include "ui/storage/core/drive_routines.h"

void CMainDlg::RunSettingsDialog() {
    TabConfigDlg dialog(*this, this);
    dialog.drivePath = card.sourcePath;
    dialog.DoModal();
}

void CMainDlg::OnWiFiSettings() {
    if (!card.cardUnlocked) {
        platform::ShowMessageBox(Widget(), TranslateText("Password Protected!"), {}, platform::mb::kOk);
        return;
    }
    SettingsRecord record(this);
    CWiFiConfigDlg dialog(CWiFiConfigDlg::kDialogTemplateId, this, *this);
    dialog.settings = &record;
    // The pointer refers to a local object, so it is set only while the dialog runs; left set, it
    // would dangle after the return.
    card.wifiDlg = &dialog;
    dialog.DoModal();
    card.wifiDlg = nullptr;
}

void CMainDlg::ReadCardHeaders(const std::filesystem::path& root) {
    const std::vector<platform::DiskInfo> disks = ReadDisks();
    const platform::DiskInfo* disk = platform::DiskOfRoot(disks, root.string());
    int number = -1;
    // A root with no matching disk, a system disk or one without a valid device number is left
    // unread.
    if (!disk || disk->holdsSystem || !GetDeviceNumber(disks, root.string(), number) || number < 0) return;
    // Only the card geometry it makes current counts: the sector access that follows uses it.
    engine::IsLegacyCard(number);
}

int CMainDlg::DiskNumber() const { return card.diskNumber; }

int CMainDlg::SourceKind() const { return diskDlg.sourceKind; }

void CMainDlg::SetSourceKind(int kind) { diskDlg.sourceKind = kind; }

void CMainDlg::SetPlaybackUnlocked(bool unlocked) { card.playbackUnlocked = unlocked; }

namespace {

std::array<std::string, 2> Texts(const std::array<std::array<char, 32>, 2>& fields) {
    std::array<std::string, 2> texts;
    for (size_t i = 0; i < fields.size(); ++i) {
        // The text stops at the first NUL. A field using all 32 characters has none, so the search
        // returns the end and all 32 are taken without reading past the array.
        texts[i].assign(fields[i].data(), std::find(fields[i].begin(), fields[i].end(), '\0'));
    }
    return texts;
}

}  // namespace

std::array<std::string, 2> CMainDlg::AccountNames() const { return Texts(card.accountNames); }

std::array<std::string, 2> CMainDlg::AccountPasswords() const { return Texts(card.accountPasswords); }

std::vector<platform::DiskInfo> CMainDlg::ReadDisks() const { return diskDlg.ReadDisks(); }

int CMainDlg::SpeedUnit() const { return card.edrSpeedSetting; }

void CMainDlg::SetSpeedUnit(int unit) { card.edrSpeedSetting = unit; }

int CMainDlg::TimeZoneCode() const { return card.timeZoneCode; }
