/*
 * Collects the side files switched on in Config.ini as paths with write functions, and hands them
 * to SaveWithKeyDatabases to be saved together with the two key databases. The remaining methods
 * translate between what the settings pages show (list items, positions, display units) and what
 * the record holds (rates, seconds, km/h). StoreMonitorSettings and GetMonitorSelection mirror
 * each other, so they must keep using the same lists and factors.
 */
#include "app/app_environment.h"
#include "app/settings/card_files.h"
#include "platform/core/card_entry.h"
#include "app/settings/settings_record.h"

namespace {
bool Enabled(const char* configSwitch) { return ReadConfigInt("Config", configSwitch, 0) != 0; }
}  // namespace

bool SettingsRecord::SaveAllToCard() {
    using Path = std::filesystem::path;
    // The lambda only prepares the list. Its write functions can run only after it has returned,
    // so they capture folder and root by value; references to these locals would dangle.
    return SaveWithKeyDatabases([this](const Path& root) -> std::optional<std::vector<cardfiles::FileWrite>> {
        const std::optional<Path> settingFolder = cardfiles::EnsureFolder(root, "setting");
        // No list at all means the folder could not be had, while an empty list just means that no
        // switch is on.
        if (!settingFolder) return std::nullopt;
        const Path folder = *settingFolder;
        std::vector<cardfiles::FileWrite> sideFiles;
        const auto add = [&sideFiles](const Path& in, const char* name, std::function<bool(const Path&)> write) {
            sideFiles.push_back({platform::CardEntry(in, name), std::move(write)});
        };
        if (Enabled("BeepVoice_Configuration")) {
            add(folder, kBeepVoiceFileName,
                [this, folder](const Path&) { return beepVoice.WriteBeepVoiceFile(folder); });
        }
        if (Enabled("Mobileye_Configuration")) {
            add(folder, kMobileyeFileName, [this, folder](const Path&) { return WriteMobileyeFile(mobileye, folder); });
        }
        if (Enabled("Corner_Configuration")) {
            add(folder, kLeanAngleFileName,
                [this, folder](const Path&) { return WriteLeanAngleFile(leanAngle, folder); });
        }
        if (Enabled("Camera_Configuration")) {
            add(folder, kCameraFileName, [this](const Path& path) { return WriteCameraFile(camera, path); });
        }
        if (Enabled("3G_Configuration")) {
            add(folder, kNet3GFileName, [this, folder](const Path&) {
                // The writer is looked up at save time; when none is set, the enabled 3G file
                // counts as failed.
                const Net3GFileWriter& writer = GetNet3GFileWriter();
                return writer && writer(net3g, folder);
            });
        }
        if (Enabled("WiFi_Configuration")) {
            add(folder, kWifiFileName, [this, folder](const Path&) {
                // A short password is reported but does not stop the write. The check sits in only
                // one of the two Wi-Fi writers, so the user is told once.
                if (wifi.password.size() < 8) ShowMessage("WiFi Password should Enter Min. 8 Digits.");
                return WriteWifiFile(wifi, folder);
            });
            add(root, kWifiFileName, [this, root](const Path&) { return WriteWifiFile(wifi, root); });
        }
        return sideFiles;
    });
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

// A value missing from the list also gives 0, so the first entry is then selected.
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
    // The list entry is in the display unit: 30 knots become 30000 / 540 = 55 km/h, which
    // GetMonitorSelection turns into 29 and then raises to 30.
    if (unitSpeed == 2) speed = speed * 1000 / 540;
    monitor[5] = mode;
    monitor[6] = value;
    monitor[7] = ListValue(kMonitorTimes, timeIndex);
    monitor[8] = speed;
    monitor[9] = extra;
}

std::array<int, 5> SettingsRecord::GetMonitorSelection() const {
    int speed = monitor[8];
    // The product is formed in 64 bits because a large stored speed times 622 could overflow an
    // int.
    if (unitSpeed == 1) speed = static_cast<int>(int64_t{speed} * 622 / 1000);
    if (unitSpeed == 2) speed = static_cast<int>(int64_t{speed} * 540 / 1000);
    // Undoes the truncation of storing and showing again: 30 miles are stored as 48 km/h and come back as 30.
    if (speed % 10 != 0) speed += 1;
    return {monitor[5], monitor[6], ListPosition(kMonitorTimes, monitor[7]), ListPosition(kMonitorSpeeds, speed),
            monitor[9]};
}
