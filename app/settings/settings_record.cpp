/*
 * Loads the settings record from the key database on the card and saves it to two of them, in the
 * folders "setting" and "car_set". A load resets the record first, then reads each key with a
 * fallback to the template's default; a card without a database gets the configured defaults and
 * is saved at once. A save checks the accounts, names the files and leaves the writing to the
 * owner, so that they succeed or fail together. The card noted at load time is the one a later
 * save goes to.
 */
#include "app/settings/settings_record.h"

#include <cstdio>
#include <cstring>

#include "app/app_environment.h"
#include "app/settings/card_files.h"
#include "platform/core/card_entry.h"
#include "app/settings/dst_table.h"
#include "app/settings/key_database.h"
#include "app/settings/param_defaults.h"
#include "app/time_zones.h"

namespace {

constexpr const char* kDatabaseName = "vantor.ini";
constexpr const char* kPlateCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kChineseLanguageRow = 1;

// The key is used as an index without a check, so it must be one of the template's key numbers.
const KeyTemplateRow& Row(int key) { return KeyTemplate()[key]; }

// The stored value when it can be read and passes the key's check, else the key's default.
int ReadValidated(KeyDatabase& db, int key, int element = 0) {
    int value = 0;
    // A value out of range is replaced by the default, not moved to the nearest limit: a stored
    // frame rate of 31 gives 30 because that is its default, and so does a stored 0.
    return ReadKeyInt(db, key, element, value) && PassesKeyCheck(Row(key), value) ? value : Row(key).defaultInt;
}

// The stored value when it can be read, else the key's default.
int ReadPlain(KeyDatabase& db, int key) {
    // Skips the range check. The keys read this way are on/off values whose rows have no check.
    int value = 0;
    return ReadKeyInt(db, key, 0, value) ? value : Row(key).defaultInt;
}

// The stored text when it can be read, else the key's default text, cut to the element size.
std::string ReadText(KeyDatabase& db, int key, int element = 0) {
    std::string bytes;
    if (ReadKeyText(db, key, element, bytes)) return TextUpToZero(bytes);
    return Row(key).defaultText.substr(0, static_cast<size_t>(Row(key).elementSize));
}

// The number must belong to a text entry of the parameter table; for an integer entry the fallback
// would be an empty text.
std::string ConfigText(const char* key, int paramNumber) {
    return GetConfigString("Default", key, ParamDefaultText(paramNumber));
}

int ConfigInt(const char* key, int paramNumber) { return ReadConfigInt("Default", key, ParamDefaultInt(paramNumber)); }

// Cleared first so that a shorter password leaves no characters of the old one behind. Four
// characters fill the field and leave no terminator, so read it with PasswordText and not as a C
// string.
void SetPassword(std::array<char, 4>& field, const std::string& text) {
    field.fill('\0');
    std::copy_n(text.begin(), std::min<size_t>(text.size(), field.size()), field.begin());
}

std::string PasswordText(const std::array<char, 4>& field) {
    return std::string(field.data(), ::strnlen(field.data(), field.size()));
}

}  // namespace

// The card is taken from the owner member, so owner has to be declared before card in the class.
SettingsRecord::SettingsRecord(SettingsOwner* ownerWindow)
    : owner(ownerWindow), card(owner ? owner->Card() : platform::CardFolder()) {
    // Set here because ResetToDefaults leaves these words alone, so they survive a reload.
    mobileye = {kMobileyeMagic, 0, 0, 0, 1, 0, 0};
    ResetToDefaults();
}

void SettingsRecord::ResetToDefaults() {
    // While this is 0, WriteKeyDatabase stores 0 as the system time, although timeStamp itself is
    // set to the current time further down.
    timeStampValid = 0;
    InitVideoDefaults(video);
    for (int user = 0; user < 2; ++user) {
        userName[user].fill('\0');
        password[user].fill('\0');
    }
    plateCode.fill('\0');
    enableCarInfo = enableCarNotes = 0;
    carInfo.fill('\0');
    carNotes.fill('\0');
    camera = CameraSettings{};
    mdvrId.clear();

    gsensorCarMode = kCarTypeCar;
    gsensorCarLevel = 0;
    sensorSensitivity = sensorSensitivityRear = 2;
    rearCameraOff = 0;
    ntscPal = 2;
    audio = 0;
    dst = 0;
    timeZone = 0;
    preOsdEnable = 1;
    channelCount = 0;
    recordSetting = 1;
    radioPulse = 0;
    gsensorEnable = 0;
    gsensorXyz = {0, 0, 0};
    accOffDelay = 5;
    timeStamp = static_cast<int64_t>(std::time(nullptr));

    monitor[0] = 300;
    monitor[1] = 5;
    monitor[2] = 1800;
    monitor[3] = 1;
    monitor[6] = 1;
    monitor[7] = 300;
    monitor[8] = 40;

    beepVoice.Reset();
    wifi = WifiSettings{};
    ResetNet3GSettings(net3g);
}

// Sets only the fields that have a configured default and relies on ResetToDefaults having run
// before it. The numbers passed along are entries of ParamDefaultTable and must match its kinds.
void SettingsRecord::LoadDefaults() {
    const int quality = ConfigInt("VideoQuality", 1);
    video.videoQualityFront = quality;
    videoQuality = static_cast<uint8_t>(quality);
    const int front = ConfigInt("FrameRate01", 2);
    videoFrameRateFront = static_cast<uint8_t>(front);
    video.frameRateFront = frameRateFrontValue = front;
    const int rear = ConfigInt("FrameRate02", 3);
    video.SetRearRate(rear);
    frameRateRearValue = rear;
    speedUnitSetting = ConfigInt("SpeedUint", 4);
    audio = ConfigInt("AudioRecord", 5);
    dst = ConfigInt("UseLocalDst", 6);
    preOsdEnable = ConfigInt("PreOsdEnable", 46);
    gsensorEnable = ConfigInt("GSensorEnable", 7);
    gsensorCarMode = CarTypeOf(ConfigInt("GSensorMode", 8));
    // Needs the car type from the line above, since the defaults depend on it.
    ApplyCarTypeDefaults(gsensorCarMode);
    SetSettingsText(userName[0], ConfigText("UserName01", 36));
    SetSettingsText(userName[1], ConfigText("UserName02", 37));
    SetSettingsText(password[0], ConfigText("Password01", 38));
    SetSettingsText(password[1], ConfigText("Password02", 39));
    ApplyTimeZoneOffset(ConfigInt("TimeZoneSecDef", 40));
    enableCarInfo = ConfigInt("CarInfoEnable", 41);
    SetSettingsText(carInfo, ConfigText("CarInfo", 42));
    enableCarNotes = ConfigInt("CarNotesEnable", 43);
    SetSettingsText(carNotes, ConfigText("CarNotes", 44));
    SetPassword(playbackPassword, ConfigText("PlaybackPassword", 45));
    wifi.ssid = ConfigText("WifiSsid", 100);
    wifi.password = ConfigText("WifiPassword", 101);
    leanAngle.enable = 1;
    leanAngle.angle = 45;
    leanAngle.time = 990;
    // The configuration says whether the camera is on and the record whether it is off, so the
    // value is turned round; any number but 0 leaves the camera on.
    rearCameraOff = ConfigInt("BackCameraEnable", 102) == 0 ? 1 : 0;
}

// Finds the table row for an offset in seconds, first by the offset itself, then by that of row 0,
// and last by taking row 1. The record then gets the row's own values, so index, value and slot
// belong together even after a fallback.
void SettingsRecord::ApplyTimeZoneOffset(int64_t offsetSeconds) {
    const int64_t value = offsetSeconds + kTimeZoneValueBias;
    // The sum is made in 64 bits and checked before it is narrowed, so an extreme offset counts as
    // not found and cannot wrap round to a valid row.
    int row = value >= INT32_MIN && value <= INT32_MAX ? FindTimeZoneIndex(static_cast<int>(value)) : -1;
    if (row < 0) row = FindTimeZoneIndex(TimeZoneTable[0].seconds + kTimeZoneValueBias);
    // A local zone that no row has (UTC+8:45) leaves only a guess: GMT.
    if (row < 0) row = 1;
    timeZone = row;
    timeZoneValue = TimeZoneTable[row].seconds + kTimeZoneValueBias;
    timeZoneSlot = TimeZoneTable[row].slot;
    // Copies the four characters without a terminator.
    std::memcpy(timeZoneFlags.data(), "1000", 4);
}

void SettingsRecord::ShowMessage(const std::string& english) const {
    if (owner) owner->ShowMessage(ProgramFolder.TranslateText(english));
}

// True when the settings came from the card or a new database was started with the defaults. False
// leaves the record at its reset values, or at the configured defaults when a database is there
// but cannot be read.
bool SettingsRecord::LoadFromCard() {
    const platform::CardFolder noted = owner ? owner->Card() : platform::CardFolder();
    // A card gone since it was opened is read no more: its folder now lies on another disk. The user hears of it
    // once, though a window loads its pages more than once as it opens.
    const bool toldGone = cardGoneAtLoad_ && noted == card;
    card = noted;
    // When the user has already been told about this same card, it is opened directly, which gives
    // the same answer without the message.
    const std::optional<platform::OpenCardFolder> opened = !owner ? std::nullopt
                                                           : toldGone ? platform::OpenCardFolder::Open(card)
                                                                      : owner->OpenCard(card);
    // A record without a card is not a card that went away, so an empty one does not set the mark.
    cardGoneAtLoad_ = !opened && !card.Empty();
    if (!opened) {
        ResetToDefaults();
        return false;
    }
    const std::filesystem::path& root = opened->Path();
    cardfiles::EnsureFolder(root, "car_set");
    const std::optional<std::filesystem::path> settingFolder = cardfiles::EnsureFolder(root, "setting");
    const std::optional<std::filesystem::path> found =
        settingFolder ? platform::CardEntry(*settingFolder, kDatabaseName) : std::nullopt;
    ResetToDefaults();
    if (!found) return false;
    owner->ReadCardHeaders(card.Root());

    const std::filesystem::path& path = *found;
    std::error_code error;
    // Only a clear answer that the file does not exist starts a new one. An error while asking
    // goes to the branch below, which leaves the file alone.
    if (!std::filesystem::exists(path, error) && !error) {
        LoadDefaults();
        SaveToCard();
        return true;
    }
    KeyDatabase db;
    if (error || OpenKeyDatabase(db, path) == 0) {
        // Never replace a database the recorder may still read: only an explicit save writes over it.
        std::fprintf(stderr, "Settings database %s cannot be read; it is left as it is\n",
                     (card.Root() / path.lexically_relative(root)).c_str());
        CloseKeyDatabase(db);
        LoadDefaults();
        return false;
    }

    // One quality serves both cameras: only element 0 is read, and a save writes it to both
    // elements.
    const int quality = ReadValidated(db, VtEncodeQuality, 0);
    video.videoQualityFront = quality;
    videoQuality = static_cast<uint8_t>(quality);
    const int front = ReadValidated(db, VtEncodeFrameRate, 0);
    videoFrameRateFront = static_cast<uint8_t>(front);
    video.frameRateFront = frameRateFrontValue = front;
    const int rear = ReadValidated(db, VtEncodeFrameRate, 1);
    video.SetRearRate(rear);
    frameRateRearValue = rear;
    speedUnitSetting = ReadValidated(db, VtSpeedUnit);
    audio = ReadPlain(db, VtAudioRecord);
    dst = ReadPlain(db, VtUsesLocalDst);
    for (int i = 0; i < kDstRangeCount; ++i) {
        // With daylight saving off the ranges are zeroed and the stored ones are not looked at.
        dstRanges[i].from = dst ? ReadValidated(db, VtDstRangeFrom, i) : 0;
        dstRanges[i].to = dst ? ReadValidated(db, VtDstRangeTo, i) : 0;
    }
    preOsdEnable = ReadPlain(db, VtPreOsdEnable);
    gsensorEnable = ReadValidated(db, VtGsensorEnable);
    gsensorXyz = {ReadValidated(db, VtGsensorX), ReadValidated(db, VtGsensorY), ReadValidated(db, VtGsensorZ)};
    // Has to come before the loop below, which picks the axis limits by car type.
    gsensorCarMode = CarTypeOf(ReadValidated(db, VtGsensorLevel));
    const char* axes[] = {"X", "Y", "Z"};
    for (int axis = 0; axis < 3; ++axis)
        GetCarTypeAxisLimits(gsensorCarMode, axes[axis], gsensorMax[axis], gsensorMin[axis]);
    SetPassword(playbackPassword, ReadText(db, VtPlaybackPassword));
    for (int user = 0; user < 2; ++user) {
        SetSettingsText(userName[user], ReadText(db, VtPlayerUsername, user));
        SetSettingsText(password[user], ReadText(db, VtPlayerPassword, user));
    }
    // The database holds the plain offset. The bias is added inside this call and taken off again
    // when saving.
    ApplyTimeZoneOffset(ReadValidated(db, VtTimeZoneSec));
    enableCarInfo = ReadPlain(db, VtOsdPlateEnable);
    SetSettingsText(carInfo, ReadText(db, VtOsdPlateInfo));
    enableCarNotes = ReadPlain(db, VtOsdTextEnable);
    SetSettingsText(carNotes, ReadText(db, VtOsdTextInfo));
    // Remembers the notes as loaded; a save compares them with the current ones to set
    // VtPlateFlashEnable.
    carNotesLoaded = carNotes;
    recordSetting = ReadValidated(db, VtRecordMode);
    accOffDelay = ReadValidated(db, VtAccOffDelay);
    rearCameraOff = ReadValidated(db, VtCameraEnable, 1) == 0 ? 1 : 0;

    // Made unsigned because plain char may be signed, and then a byte from 0x80 up would compare
    // as negative. The byte 0x8A has index 10 and becomes 'A', or the raw value 10 in the Chinese
    // interface; 0xA4 has index 36 and stays as it is.
    const auto code = static_cast<unsigned char>(carInfo[0]);
    if (code >= 0x80) {
        const int index = code - 0x80;
        // Outside Chinese only the 36 plate characters have a code; a larger code is left as stored.
        if (ProgramFolder.languageIndex == kChineseLanguageRow) {
            carInfo[0] = static_cast<char>(index);
        } else if (index < 36) {
            carInfo[0] = kPlateCharacters[index];
        }
    }
    CloseKeyDatabase(db);
    return true;
}

bool SettingsRecord::AccountsCompleteOrTold() const {
    for (int user = 0; user < 2; ++user) {
        // Compares whether each is filled, so a user with both or with neither passes. The first
        // user with only one of them ends the check, so the message appears once.
        if ((userName[user][0] != '\0') != (password[user][0] != '\0')) {
            ShowMessage("Please enter username and password!");
            return false;
        }
    }
    return true;
}

bool SettingsRecord::SaveToCard() {
    return SaveWithKeyDatabases([](const std::filesystem::path&) { return std::vector<cardfiles::FileWrite>(); });
}

// The lambda runs inside SaveOnCard, once the card has been opened, and gets the root to write
// below. Returning nullopt from it makes the save fail before the file list reaches the writing
// step.
bool SettingsRecord::SaveWithKeyDatabases(const cardfiles::CardFiles& sideFiles) {
    // Checked before anything is written, so that a refused save leaves both databases as they were; a card gone
    // first, as nothing the user mends would reach it.
    const auto files = [&](const std::filesystem::path& root) -> std::optional<std::vector<cardfiles::FileWrite>> {
        if (!AccountsCompleteOrTold()) return std::nullopt;
        // Asked before the two database folders are made, so a refusal by the side files ends the
        // save before those folders are touched.
        const std::optional<std::vector<cardfiles::FileWrite>> side = sideFiles(root);
        if (!side) return std::nullopt;
        const auto database = [&root](const char* folderName) -> std::optional<std::filesystem::path> {
            const std::optional<std::filesystem::path> folder = cardfiles::EnsureFolder(root, folderName);
            return folder ? platform::CardEntry(*folder, kDatabaseName) : std::nullopt;
        };
        const std::optional<std::filesystem::path> first = database("setting");
        const std::optional<std::filesystem::path> second = database("car_set");
        owner->ReadCardHeaders(card.Root());
        // The databases differ only by the flag, which marks the one in "setting". The side files
        // follow them in the same list and so share their success or failure.
        std::vector<cardfiles::FileWrite> all = {
            {first, [this](const std::filesystem::path& path) { return WriteKeyDatabase(path, true); }},
            {second, [this](const std::filesystem::path& path) { return WriteKeyDatabase(path, false); }}};
        all.insert(all.end(), side->begin(), side->end());
        return all;
    };
    if (!owner || card.Empty()) {
        AccountsCompleteOrTold();  // told even without a card to write to
        return false;
    }
    return owner->SaveOnCard(card, files);
}

// Updates an existing database key by key, or creates one from the template when it cannot be
// opened. Keys not written here keep what the file had, or the template's default in a new file.
bool SettingsRecord::WriteKeyDatabase(const std::filesystem::path& path, bool firstDatabase) const {
    KeyDatabase db;
    bool justCreated = false;
    if (OpenKeyDatabase(db, path) == 0) {
        CloseKeyDatabase(db);
        if (CreateKeyDatabase(db, path, KeyTemplate()) == 0) return false;
        justCreated = true;
    }
    bool ok = true;
    // The write stands before the && so that it is still carried out after an earlier failure. One
    // bad key makes the result false but does not keep the others from being written.
    const auto putInt = [&](int key, int element, int value) { ok = WriteKeyInt(db, key, element, value) == 1 && ok; };
    const auto putFlag = [&](int key, int value) { putInt(key, 0, value != 0 ? 1 : 0); };
    const auto putText = [&](int key, int element, const std::string& text) {
        ok = WriteKeyText(db, key, element, text) && ok;
    };
    // Keeps the low 32 bits, as the key holds 4 bytes; a time above 2147483647 seconds is stored
    // as a negative number.
    const int sysTime = timeStampValid ? static_cast<int>(static_cast<uint32_t>(timeStamp)) : 0;

    putInt(VtEncodeQuality, 0, video.videoQualityFront);
    putInt(VtEncodeQuality, 1, video.videoQualityFront);
    // The frame rates go only into a new database. An existing one keeps its own, even when the
    // record holds other values.
    if (justCreated) {
        putInt(VtEncodeFrameRate, 0, frameRateFrontValue);
        putInt(VtEncodeFrameRate, 1, frameRateRearValue);
    }
    putInt(VtSpeedUnit, 0, speedUnitSetting);
    putFlag(VtAudioRecord, audio);
    putFlag(VtUsesLocalDst, dst);
    putFlag(VtPreOsdEnable, preOsdEnable);
    const DstTable table = BuildDstTable();
    for (int i = 0; i < kDstRangeCount; ++i) {
        putInt(VtDstRangeFrom, i, table.from[i]);
        putInt(VtDstRangeTo, i, table.to[i]);
    }
    putInt(VtGsensorLevel, 0, gsensorCarMode);
    putInt(VtGsensorX, 0, gsensorXyz[0]);
    putInt(VtGsensorY, 0, gsensorXyz[1]);
    putInt(VtGsensorZ, 0, gsensorXyz[2]);
    putInt(VtGsensorEnable, 0, gsensorEnable);

    for (int user = 0; user < 2; ++user) putText(VtPlayerUsername, user, GetSettingsText(userName[user]));
    for (int user = 0; user < 2; ++user) putText(VtPlayerPassword, user, GetSettingsText(password[user]));
    putInt(VtTimeZoneSec, 0, timeZoneValue - kTimeZoneValueBias);
    putText(VtOsdPlateInfo, 0, GetSettingsText(plateCode));
    // The flag for changed notes goes only into the first database. The system time goes into
    // both, at a different point of the sequence.
    if (firstDatabase) {
        putInt(VtSysTimeUpdate, 0, sysTime);
        putFlag(VtPlateFlashEnable, carNotes != carNotesLoaded);
    }
    putFlag(VtOsdPlateEnable, enableCarInfo);
    putFlag(VtOsdTextEnable, enableCarNotes);
    putText(VtOsdTextInfo, 0, GetSettingsText(carNotes));
    putInt(VtGsensorLevel, 0, gsensorCarMode);
    putInt(VtRecordMode, 0, recordSetting);
    if (!firstDatabase) putInt(VtSysTimeUpdate, 0, sysTime);
    putInt(VtAccOffDelay, 0, accOffDelay);
    putText(VtPlaybackPassword, 0, PasswordText(playbackPassword));
    // Element 1 is the rear camera, the same one the load reads. Element 0 is left as it is in the
    // file.
    putInt(VtCameraEnable, 1, rearCameraOff == 0 ? 1 : 0);
    // Closing comes first so that the database is closed even after a failed write, and a failed
    // close also counts as a failed save.
    return CloseKeyDatabase(db) == 1 && ok;
}
