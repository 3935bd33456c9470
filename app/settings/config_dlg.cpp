/*
 * Puts a default set of setting files on a card, resolving each name inside the card's setting
 * folder and handing the path to the writer of its format. WriteDefaultSettingFiles runs the
 * G-sensor part first and then the rest; no result of a writer is looked at, so one that fails
 * does not stop those after it.
 */
#include "app/settings/config_dlg.h"

#include "app/settings/card_files.h"
#include "platform/core/card_entry.h"

CConfigDlg::CConfigDlg(std::filesystem::path cardRoot, const CameraLevels& cameraLevels)
    : cardRoot(std::move(cardRoot)), cameraLevels(cameraLevels) {}

// Asks for the folder anew on each call. A folder that cannot be had and a name that cannot be
// placed both end as an empty path, which still goes on to the writer.
std::filesystem::path CConfigDlg::SettingFile(const std::string& name) const {
    const std::optional<std::filesystem::path> folder = cardfiles::EnsureFolder(cardRoot, "setting");
    if (!folder) return {};
    return platform::CardEntry(*folder, name).value_or(std::filesystem::path());
}

void CConfigDlg::WriteDefaultGsensorFiles() const {
    for (const char* name : {"sensor.gse", "sensor.gse2"}) WriteGsensorFile(SettingFile(name), 0, 0);
    for (const char* name : {"sensor2.gse", "sensor2.gse2"}) WriteGsensorLevelFile(SettingFile(name), 0, 0);
    WriteGsensorLevelValueFile(SettingFile("gsensorlv.cfg"), 0);
}

void CConfigDlg::WriteDefaultSettingFiles() const {
    if (cardRoot.empty()) return;
    WriteDefaultGsensorFiles();
    for (const char* name : {"camera1.cfg", "camera1.cfg2", "camera1A.cfg", "camera1A.cfg2"})
        WriteCameraScript(SettingFile(name), cameraLevels[0], 0);
    for (const char* name : {"camera2.cfg", "camera2.cfg2"}) WriteCameraScript(SettingFile(name), cameraLevels[1], 0);
    for (const char* name : {"video.vcf", "video.vcf2"}) WriteVideoFile(SettingFile(name), VideoSettings{});
    for (const char* name : {"rearcam.rcf", "rearcam.rcf2"}) WriteRearCameraFile(SettingFile(name), 0);
    WriteCarDataFile(SettingFile("cardata.cdf"), CarDataRecord{});
    for (const char* name : {"recaudio.acf", "recaudio.acf2"}) WriteRecordAudioFile(SettingFile(name), 0);
    WriteVideoNormFile(SettingFile("videonorm.vfg"), 0);
    WriteUserDstFile(SettingFile("User_DST.dst"), 0);
}
