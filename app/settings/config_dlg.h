// The recorder configuration object: what the card writers need to put a default set of setting files on a card.
// It holds copies of the card's root and the camera levels, so that it may run on a worker thread while the
// window that made it goes on.
#pragma once

#include <filesystem>

#include "app/settings/card_setting_files.h"

class CConfigDlg {
public:
    CConfigDlg(std::filesystem::path cardRoot, const CameraLevels& cameraLevels);

    // Writes the default setting files into the card's "setting" folder, in the order the recorder's own
    // writer keeps, so that an interrupted run leaves a prefix of the set.
    void WriteDefaultSettingFiles() const;
    // Its G-sensor part: "sensor.gse", "sensor2.gse" (each with its copy) and "gsensorlv.cfg".
    void WriteDefaultGsensorFiles() const;

    const std::filesystem::path cardRoot;
    const CameraLevels cameraLevels;

private:
    // The entry of the card's "setting" folder; empty when the name cannot be placed there.
    std::filesystem::path SettingFile(const std::string& name) const;
};
