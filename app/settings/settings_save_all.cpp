#include "app/app_environment.h"
#include "app/settings/card_files.h"
#include "platform/core/card_entry.h"
#include "app/settings/settings_record.h"

namespace {
bool Enabled(const char* configSwitch) { return ReadConfigInt("Config", configSwitch, 0) != 0; }
}  // namespace

bool SettingsRecord::SaveAllToCard() {
    const std::filesystem::path root = CardRoot();
    if (root.empty()) return false;
    const std::optional<std::filesystem::path> settingFolder = cardfiles::EnsureFolder(root, "setting");
    if (!settingFolder) return false;
    const std::filesystem::path& folder = *settingFolder;

    // One journal for the whole save: a file that fails takes back the databases and every file written before it,
    // so that a failed save never leaves the card half saved.
    cardfiles::SaveJournal journal;
    const auto kept = [&journal](const std::filesystem::path& in, const char* name) {
        const std::optional<std::filesystem::path> path = platform::CardEntry(in, name);
        return path && journal.Keep(*path);
    };
    bool ok = WriteKeyDatabases(journal);
    if (ok && Enabled("BeepVoice_Configuration")) {
        ok = kept(folder, kBeepVoiceFileName) && beepVoice.WriteBeepVoiceFile(folder);
    }
    if (ok && Enabled("Mobileye_Configuration")) {
        ok = kept(folder, kMobileyeFileName) && WriteMobileyeFile(mobileye, folder);
    }
    if (ok && Enabled("Corner_Configuration")) {
        ok = kept(folder, kLeanAngleFileName) && WriteLeanAngleFile(leanAngle, folder);
    }
    if (ok && Enabled("Camera_Configuration")) {
        const std::optional<std::filesystem::path> path = platform::CardEntry(folder, kCameraFileName);
        ok = path && journal.Keep(*path) && WriteCameraFile(camera, *path);
    }
    if (ok && Enabled("3G_Configuration")) {
        const Net3GFileWriter& writer = GetNet3GFileWriter();
        ok = writer && kept(folder, kNet3GFileName) && writer(net3g, folder);
    }
    if (ok && Enabled("WiFi_Configuration")) {
        if (wifi.password.size() < 8) ShowMessage("WiFi Password should Enter Min. 8 Digits.");
        ok = kept(folder, kWifiFileName) && WriteWifiFile(wifi, folder) && kept(root, kWifiFileName) &&
             WriteWifiFile(wifi, root);
    }
    if (!ok) journal.PutBack();
    return ok;
}

void SettingsRecord::StoreFrontFrameRate(const std::string& selectedItem) {
    if (selectedItem.empty()) return;
    const int rate = FrameRateOfItem(selectedItem);
    videoFrameRateFront = static_cast<uint8_t>(rate);
    video.frameRateFront = frameRateFrontValue = rate;
}

void SettingsRecord::StoreRearFrameRate(const std::string& selectedItem) {
    if (selectedItem.empty()) return;
    const int rate = FrameRateOfItem(selectedItem);
    video.SetRearRate(rate);
    frameRateRearValue = rate;
}

namespace {
// The list entry at index; 0 for an index outside the list (a list without a selection gives -1).
int ListValue(const std::vector<int>& list, int index) {
    return index >= 0 && static_cast<size_t>(index) < list.size() ? list[index] : 0;
}

int ListPosition(const std::vector<int>& list, int value) {
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == value) return static_cast<int>(i);
    }
    return 0;
}
}  // namespace

void SettingsRecord::StoreMonitorSettings(int mode, int value, int timeIndex, int speedIndex, int extra) {
    int speed = ListValue(kMonitorSpeeds, speedIndex);
    if (unitSpeed == 1) speed = speed * 1000 / 622;
    if (unitSpeed == 2) speed = speed * 1000 / 540;
    monitor[5] = mode;
    monitor[6] = value;
    monitor[7] = ListValue(kMonitorTimes, timeIndex);
    monitor[8] = speed;
    monitor[9] = extra;
}

std::array<int, 5> SettingsRecord::GetMonitorSelection() const {
    int speed = monitor[8];
    if (unitSpeed == 1) speed = static_cast<int>(int64_t{speed} * 622 / 1000);
    if (unitSpeed == 2) speed = static_cast<int>(int64_t{speed} * 540 / 1000);
    // Undoes the truncation of storing and showing again: 30 miles are stored as 48 km/h and come back as 30.
    if (speed % 10 != 0) speed += 1;
    return {monitor[5], monitor[6], ListPosition(kMonitorTimes, monitor[7]), ListPosition(kMonitorSpeeds, speed),
            monitor[9]};
}
