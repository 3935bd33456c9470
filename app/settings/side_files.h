// The small files beside the key database in the card's "setting" folder that the recorder reads:
// "BeepVoice.cfg", "Mobileye.cfg", "LeanAngle.cfg", "CameraSetting.cfg" and "wifi_cfg.txt". The binary ones are
// little-endian 32-bit words whose last word is the XOR of the words before it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

inline constexpr uint32_t kBeepVoiceMagic = 0xBB01BB01;
inline constexpr uint32_t kMobileyeMagic = 0xB0B11E1E;
inline constexpr uint32_t kLeanAngleMagic = 0x1EA7A791;
inline constexpr int kBeepVoiceEvents = 17;
inline constexpr int kBeepVoiceValues = 7;
inline constexpr size_t kBeepVoiceFileBytes = 172;

// The side files' names in the card's "setting" folder; "wifi_cfg.txt" lies at the card's root as well.
inline constexpr const char* kBeepVoiceFileName = "BeepVoice.cfg";
inline constexpr const char* kMobileyeFileName = "Mobileye.cfg";
inline constexpr const char* kLeanAngleFileName = "LeanAngle.cfg";
inline constexpr const char* kCameraFileName = "CameraSetting.cfg";
inline constexpr const char* kWifiFileName = "wifi_cfg.txt";

struct BeepVoiceSettings {
    BeepVoiceSettings() { Reset(); }

    // Every switch on, the page's control ids, option values 5, 5, 0, 40, 60, 0, 50.
    void Reset();
    // folder/"BeepVoice.cfg": magic, the 34 active switches, the 7 values, checksum. False when not written.
    bool WriteBeepVoiceFile(const std::filesystem::path& folder) const;
    // Takes the active switches and values from the file; a missing file or one of another size, magic or
    // checksum resets the whole sub-record and gives false. The edited switches are kept on success.
    bool ReadBeepVoiceFile(const std::filesystem::path& folder);
    void CommitBeepVoiceFlags();

    int flags[kBeepVoiceEvents][2];  // per event: beep, voice (0 off, 1 on)
    int checkBoxIds[kBeepVoiceEvents * 2];
    int editFlags[kBeepVoiceEvents][2];
    int values[kBeepVoiceValues];
    int valueControlIds[kBeepVoiceValues];
    int count;
};

// The "Mobileye.cfg" image: magic, isConnect, LDW_Times, LDW_Second, HW1_Times, HW1_Second, checksum.
using MobileyeImage = std::array<uint32_t, 7>;
enum MobileyeWord {
    kMobileyeIsConnect = 1,
    kMobileyeLdwTimes,
    kMobileyeLdwSecond,
    kMobileyeHw1Times,
    kMobileyeHw1Second,
    kMobileyeChecksum
};

// Stores the checksum word, then writes folder/"Mobileye.cfg". False when not written.
bool WriteMobileyeFile(MobileyeImage& image, const std::filesystem::path& folder);
// Takes the image from folder/"Mobileye.cfg" when the file is exactly its 28 bytes with the magic and a matching
// checksum. Otherwise false, and the image holds the magic, no connection, 0, 0, 1, 0 and its old checksum word
// (which the writer recomputes).
bool ReadMobileyeFile(MobileyeImage& image, const std::filesystem::path& folder);

struct LeanAngleSettings {
    std::array<uint32_t, 5> image{};  // magic, enable, angle, time, checksum as last written
    int enable = 0;
    int angle = 0;
    int time = 0;
};

// Fills the image from the edited values and writes folder/"LeanAngle.cfg". False when not written.
bool WriteLeanAngleFile(LeanAngleSettings& leanAngle, const std::filesystem::path& folder);

struct CameraSettings {
    int brightness = 0;
    int contrast = 0;
    int saturation = 0;
    int sharpness = 0;
};

// Section "CameraSetting" of the profile file at path. False when a value could not be written.
bool WriteCameraFile(const CameraSettings& camera, const std::filesystem::path& path);
// Takes each value that section "CameraSetting" of the profile file at path holds; the others stay.
void ReadCameraFile(CameraSettings& camera, const std::filesystem::path& path);

struct WifiSettings {
    std::string serverIp;
    std::string ssid;
    std::string password;
    std::string authMode;
    std::string encrypt;
    std::string staticIp;
    std::string subnetMask;
    std::string gateway;
    std::string dns;
    int useStaticIp = 0;
};

// The lines of "wifi_cfg.txt", each ending in CR LF.
std::string WifiFileText(const WifiSettings& wifi);
// Writes folder/"wifi_cfg.txt". False when not written.
bool WriteWifiFile(const WifiSettings& wifi, const std::filesystem::path& folder);
