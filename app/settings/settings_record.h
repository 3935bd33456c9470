// The program's image of the recorder settings kept on a card: the two key databases and the side files.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

#include "app/settings/card_files.h"
#include "app/settings/net3g_settings.h"
#include "app/settings/settings_owner.h"
#include "app/settings/side_files.h"
#include "app/settings/video_settings.h"

inline constexpr int kDstRangeCount = 10;

// The car types as the card, the record and the settings page hold them.
inline constexpr int kCarTypeCar = 1;
inline constexpr int kCarTypeBus = 2;
inline constexpr int kCarTypeTruck = 3;

struct DstRange {
    int32_t from = 0;  // seconds since 1970 UTC
    int32_t to = 0;
};

// A settings text: 8-bit characters, zero-terminated unless it fills the whole field.
template <size_t N>
using SettingsText = std::array<char, N>;

class SettingsRecord {
public:
    explicit SettingsRecord(SettingsOwner* owner = nullptr);

    void ResetToDefaults();
    // Fills the record from Config.ini section "Default".
    void LoadDefaults();
    // Notes the owner's card (SettingsOwner::Card) as the record's and reads its "setting/vantor.ini". When the
    // card has none, both databases are created from the Config.ini defaults. A database that exists but cannot be
    // read is left as it is: the record then holds the Config.ini defaults and the result is false.
    bool LoadFromCard();
    // Writes the record into "setting/vantor.ini" and "car_set/vantor.ini", both or neither. False, with nothing
    // written, when an account has a name without a password or the reverse, or when either database could not be
    // written; false when a database cannot be opened, created or fully written, and then both are put back as
    // they were.
    bool SaveToCard();
    // SaveToCard, then each side file that section "Config" enables, all or nothing: false when anything enabled
    // failed, and then every file of the save is as it was.
    bool SaveAllToCard();

    // Car-type G-sensor values of Config.ini section "Config" into gsensorXyz, gsensorMax and gsensorMin.
    void ApplyCarTypeDefaults(int carType);
    // The time-zone row with that offset (else the local zone's row, else GMT) into the four zone fields.
    void ApplyTimeZoneOffset(int64_t offsetSeconds);

    // The numbered profile "config<profileIndex>" of Config.ini.
    void ExportProfile();
    void ImportProfile();

    // Conversions for the settings pages. An empty item means the list has no selection.
    void StoreFrontFrameRate(const std::string& selectedItem);
    void StoreRearFrameRate(const std::string& selectedItem);
    void StoreMonitorSettings(int mode, int value, int timeIndex, int speedIndex, int extra);
    // mode, value, time index, speed index (in the display unit), extra.
    std::array<int, 5> GetMonitorSelection() const;

    SettingsOwner* owner = nullptr;
    // The card the record was made for (the owner's then), or last loaded from: its saves go there or nowhere.
    platform::CardFolder card;
    int profileIndex = 0;
    int powerMode = 0;
    int timeZoneSlot = 0;
    int timeZoneValue = 0;  // offset of the chosen row + 43200
    uint8_t videoQuality = 0;
    uint8_t videoFrameRateFront = 0;
    std::array<char, 4> timeZoneFlags{};     // "1000" once a zone was applied
    uint8_t unitSpeed = 0;                   // unit of the settings pages: 0 km/h, 1 miles, 2 knots
    std::array<char, 4> playbackPassword{};  // four characters, no terminator
    SettingsText<32> userName[2]{};
    SettingsText<32> password[2]{};
    SettingsText<16> plateCode{};  // card form of the plate: first byte a province or character code
    int enableCarInfo = 0;
    int enableCarNotes = 0;
    SettingsText<16> carInfo{};
    SettingsText<41> carNotes{};
    VideoSettings video;
    BeepVoiceSettings beepVoice;
    MobileyeImage mobileye{};
    WifiSettings wifi;
    Net3GSettings net3g;
    CameraSettings camera;
    LeanAngleSettings leanAngle;
    SettingsText<41> carNotesLoaded{};
    // 0..3 page values, 4 one more, 5 monitoring mode (0 Open, 1 Intelligent, 2 Intelligent GPS), 6 value,
    // 7 time in seconds, 8 speed in km/h, 9 one more value.
    std::array<int, 10> monitor{};
    int gsensorCarMode = kCarTypeCar;  // kCarTypeCar, kCarTypeBus or kCarTypeTruck
    int gsensorCarLevel = 0;
    uint8_t gsensorLevelEnabled = 0;
    std::array<int, 3> gsensorXyz{};
    std::array<int, 3> gsensorMax{};
    std::array<int, 3> gsensorMin{};
    std::array<int, 3> gtimeXyz{};
    int sensorSensitivity = 0;
    int sensorSensitivityRear = 0;
    int gsensorEnable = 0;
    int frameRateFrontValue = 0;
    int frameRateRearValue = 0;
    int rearCameraOff = 0;
    int ntscPal = 0;
    int audio = 0;
    int timeZone = 0;  // TimeZoneTable row, from 1; 0 after a reset
    int speedUnitSetting = 0;
    int timeStampValid = 0;
    int64_t timeStamp = 0;
    int dst = 0;
    std::array<DstRange, kDstRangeCount> dstRanges{};
    int preOsdEnable = 0;
    int channelCount = 0;
    int recordSetting = 0;
    int radioPulse = 0;
    int accOffDelay = 0;
    std::string mdvrId;

private:
    // Both databases, then the files sideFiles names, on the record's card all or nothing
    // (SettingsOwner::SaveOnCard); refused before any write when an account is incomplete.
    bool SaveWithKeyDatabases(const cardfiles::CardFiles& sideFiles);
    bool WriteKeyDatabase(const std::filesystem::path& path, bool firstDatabase) const;
    // False, with the user told, when an account has a name without a password or the reverse.
    bool AccountsCompleteOrTold() const;
    void ShowMessage(const std::string& english) const;

    bool cardGoneAtLoad_ = false;  // the last LoadFromCard found `card` gone, and the user was told
};

// The car type a stored value stands for: Car, Bus and Truck as they are, anything else (a 0 from a card) Car.
int CarTypeOf(int stored);
// The index 0..2 of a car type (Car, Bus, Truck) in the built-in G-sensor tables and in the Config.ini keys
// "CarType<index>_*": every table of car types is looked up through it.
int CarTypeTableIndex(int carType);
// Config.ini section "Config" key "CarType<index>_<axis>_<what>" of a car type.
std::string CarTypeKey(int carType, const std::string& axis, const std::string& what);

// The X, Y or Z limits of a car type: the built-in range, narrowed (never widened) by its Config.ini keys
// "_max" and "_min" (CarTypeKey). Another axis text gives 0 and 0.
void GetCarTypeAxisLimits(int carType, const std::string& axis, int& maximum, int& minimum);

// Copies text into a settings field, cut to maxChars and zero-filled behind it.
template <size_t N>
void SetSettingsText(SettingsText<N>& field, const std::string& text, size_t maxChars = N - 1) {
    field.fill('\0');
    const size_t length = std::min({text.size(), maxChars, N});
    std::copy_n(text.begin(), length, field.begin());
}

// The text of a settings field, up to its first zero or its end.
template <size_t N>
std::string GetSettingsText(const SettingsText<N>& field) {
    size_t length = 0;
    while (length < N && field[length] != '\0') ++length;
    return std::string(field.data(), length);
}
