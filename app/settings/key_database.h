// The recorder's key database ("setting/vantor.ini" and "car_set/vantor.ini" on the card): a small binary file of
// typed, named keys. Despite its extension it is not a profile file.
//
// Layout (little-endian): a 28-byte header {"OT", u16 version 1, "Gateway\0", u32 0, u32 data start, u32 key
// count, u32 creation time}, an index of {i32 key index, i32 descriptor offset from the data start} per key, zero
// bytes up to the data start (28 + 8 x count rounded up to 16), then per key its 44-byte descriptor directly
// followed by its values.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

enum KeyType : int32_t { kKeyInt = 1, kKeyText = 2, kKeyBool = 3, kKeyBytes = 4 };

enum KeyCheckMode : int { kCheckNone = 0, kCheckRange = 1, kCheckRangeOrZero = 2 };

// Index of each key of the built-in template (the key index is the row number).
enum KeyIndex : int {
    VtTimeZoneSec, VtAudioRecord, VtAudioDecodeVol, VtScreenSaverSec, VtLcdBrightness, VtSpeedUnit,
    VtSysTimeUpdate, VtEncodeFrameSize, VtEncodeFrameRate, VtEncodeQuality, VtGsensorLevel, VtGsensorX,
    VtGsensorY, VtGsensorZ, VtOsdPlateEnable, VtOsdPlateInfo, VtOsdTextEnable, VtOsdTextInfo, VtPlayerUsername,
    VtPlayerPassword, VtUsesLocalDst, VtDstRangeFrom, VtDstRangeTo, VtWlanEnable, VtWlanSsid, VtWlanWpaPsk,
    VtGsensorEnable, VtLiveViewStyle, VtAudioOutputVol, VtAudioInputVol, VtDisplayPriority, VtPlaybackPassword,
    VtPreOsdEnable, VtLeanAngleEnable, VtLeanAngleCritical, VtLeanAngleCompareTime, VtRecordMode, VtAccOffDelay,
    VtCameraEnable, VtModelName, VtModelPid, VtGpsEnable, VtPlateFlashEnable, VtVideoLengthSec, VtPhotoQuality,
    VtDateFormat, VtVideoTimeStamp, VtVideoMirror, VtPasswordCfgTime, VtSdLife, VtOverSpeedEnable,
    VtOverSpeedValue, VtCH2OSDTimeDisplay, VtDriverId,
};

inline constexpr int kKeyTemplateRows = 54;
inline constexpr size_t kKeyHeaderBytes = 28;
inline constexpr size_t kKeyDescriptorBytes = 44;
inline constexpr size_t kKeyNameBytes = 28;
inline constexpr int kKeyNameMaxChars = 25;

struct KeyTemplateRow {
    int count;
    const char* name;
    int index;
    int group;
    int type;
    int elementSize;
    std::string defaultText;
    int defaultInt;
    int checkMode;
    int minimum;
    int maximum;
    int totalSize = 0;  // computed by PrepareKeyTemplate
    int offset = 0;     // computed by PrepareKeyTemplate: sum of the earlier rows' totals
};

// Whether value passes the row's check mode.
bool PassesKeyCheck(const KeyTemplateRow& row, int value);

// The 54 built-in rows, prepared. The default of VtWlanWpaPsk is the factory Wi-Fi password setting.
const std::vector<KeyTemplateRow>& KeyTemplate();

// The recorder's factory Wi-Fi password: Config.ini [Config] "FactoryWifiPassword", by default the recorder's.
std::string FactoryWifiPassword();

// Fills element sizes (4 for int and bool rows without one), totals and offsets; true when every row is valid
// (count > 0, element size > 0, index equal to its row number).
bool PrepareKeyTemplate(std::vector<KeyTemplateRow>& rows);

struct KeyDatabaseHeader {
    std::array<char, 2> magic{};
    uint16_t version = 0;
    std::array<char, 8> name{};
    uint32_t reserved = 0;
    uint32_t dataStart = 0;
    uint32_t keyCount = 0;
    uint32_t createdAt = 0;
};

struct KeyDescriptor {
    int32_t index = 0;
    std::array<char, kKeyNameBytes> name{};  // always zero-terminated in memory
    int32_t type = 0;
    int32_t elementSize = 0;
    int32_t elementCount = 0;
};

// One open key database. Every element read and write holds the handle's own mutex; two handles on one file do
// not coordinate (the last writer wins).
struct KeyDatabase {
    KeyDatabase() = default;
    KeyDatabase(const KeyDatabase&) = delete;
    KeyDatabase& operator=(const KeyDatabase&) = delete;
    ~KeyDatabase();

    int file = -1;
    KeyDatabaseHeader header;
    std::vector<KeyDescriptor> descriptors;
    std::vector<int64_t> valueOffsets;  // file offset of each stored key's first element
    std::mutex mutex;
    int lastError = 0;  // -3 cannot create, -6 out of memory while creating, -10 migration failed
    std::vector<KeyTemplateRow> keyTemplate;
    int templateValid = 0;
    bool written = false;  // an element was written since the open: flush to the device on close
};

inline constexpr int kKeyErrorCannotCreate = -3;
inline constexpr int kKeyErrorNoMemory = -6;
inline constexpr int kKeyErrorMigration = -10;
inline constexpr int kKeyOpenMatched = 1;
inline constexpr int kKeyOpenMigrated = 1999;

// Replaces the file at path with a new one from the template, every key at its default, and leaves the handle
// open on it. 1, or 0 with lastError -6 or -3 (the old file is then untouched).
int CreateKeyDatabase(KeyDatabase& db, const std::filesystem::path& path, const std::vector<KeyTemplateRow>& rows);

// Opens an existing file against the built-in template: 1 when it matches, 1999 when another layout was migrated
// (the handle is then open on the rewritten file), 0 when it cannot be opened, read or migrated.
int OpenKeyDatabase(KeyDatabase& db, const std::filesystem::path& path);

// Opens the database at path to write into it, creating it from the built-in template only where there is no file
// at all: a file that is there but cannot be opened may still hold the accounts and passwords, and is left as it
// is. 1 (or 1999 after a migration) with the handle open, or 0.
int OpenOrCreateKeyDatabase(KeyDatabase& db, const std::filesystem::path& path);

// Closes the file (after flushing written elements to the device) and releases the tables; 0 only when flushing
// or closing fails.
int CloseKeyDatabase(KeyDatabase& db);

// Int and bool keys. An element outside 0..count-1 (or any element of a one-element key) reads element 0.
// 1 with the value, or 0 with value 0.
int ReadKeyInt(KeyDatabase& db, int key, int element, int& value);

// Text and byte keys, elements as for ReadKeyInt. 1 with exactly the element size in bytes (zeros included), or
// 0 with an empty text.
int ReadKeyText(KeyDatabase& db, int key, int element, std::string& bytes);

// Int and bool keys only (else 0). An element outside 0..count-1 writes nothing and gives 1; otherwise 1 when all
// four bytes were written.
int WriteKeyInt(KeyDatabase& db, int key, int element, int value);

// Text and byte keys only (else false): the text up to its first zero byte, cut to the element size and padded
// with zeros. An element outside 0..count-1 writes nothing and gives true; otherwise true when the whole element
// was written.
bool WriteKeyText(KeyDatabase& db, int key, int element, const std::string& text);

// The text of a stored element: its bytes up to the first zero.
std::string TextUpToZero(const std::string& bytes);
