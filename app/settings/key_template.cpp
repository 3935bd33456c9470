/*
 * Turns a constant table of setting keys into the runtime template that key databases are created
 * from and checked against. BuildKeyTemplate copies the constant rows, fills in the one default
 * that has to be looked up at run time, and has PrepareKeyTemplate lay the values out one after
 * the other. KeyTemplate does this on first use and hands out the same vector from then on.
 * PassesKeyCheck judges a value by the check mode and limits of its row.
 */
#include <utility>

#include "app/app_environment.h"
#include "app/settings/key_database.h"

namespace {

// The recorder ships with this Wi-Fi password; Config.ini can name another one.
constexpr const char* kBuiltInWifiPassword = "80473916";

// Holds its texts as plain pointers so that the table can be constexpr. A null defaultText is a
// marker, unlike an empty text: it makes BuildKeyTemplate put FactoryWifiPassword() there.
struct RowSource {
    const char* name;
    int type;
    int elementSize;
    int count;
    int defaultInt;
    const char* defaultText;
    int checkMode;
    int minimum;
    int maximum;
    int group;
};

// The position of a row is its key number: BuildKeyTemplate stores it as the index, and the
// settings record looks rows up with KeyTemplate()[key]. Moving or inserting a row renumbers the
// keys behind it and shifts their offsets. A count above 1 means that many elements of the same
// size under one key.
constexpr RowSource kRows[kKeyTemplateRows] = {
    {"VtTimeZoneSec", kKeyInt, 4, 1, 0, "", kCheckNone, 0, 0, 20},
    {"VtAudioRecord", kKeyBool, 4, 1, 1, "", kCheckNone, 0, 0, 20},
    {"VtAudioDecodeVol", kKeyInt, 4, 1, 2, "", kCheckRange, 0, 5, 20},
    {"VtScreenSaverSec", kKeyInt, 4, 1, 0, "", kCheckNone, 0, 0, 20},
    {"VtLcdBrightness", kKeyInt, 4, 1, 72, "", kCheckNone, 0, 0, 20},
    {"VtSpeedUnit", kKeyInt, 4, 1, 0, "", kCheckNone, 0, 0, 20},
    {"VtSysTimeUpdate", kKeyInt, 4, 1, 0, "", kCheckNone, 0, 0, 20},
    {"VtEncodeFrameSize", kKeyInt, 4, 2, 0, "", kCheckRange, 0, 1, 20},
    {"VtEncodeFrameRate", kKeyInt, 4, 2, 30, "", kCheckRange, 1, 30, 20},
    {"VtEncodeQuality", kKeyInt, 4, 2, 0, "", kCheckRange, -1, 2, 20},
    {"VtGsensorLevel", kKeyInt, 4, 1, 2, "", kCheckRange, 0, 3, 20},
    {"VtGsensorX", kKeyInt, 4, 1, 128, "", kCheckRange, -512, 512, 20},
    {"VtGsensorY", kKeyInt, 4, 1, 179, "", kCheckRange, -512, 512, 20},
    {"VtGsensorZ", kKeyInt, 4, 1, 384, "", kCheckRange, -512, 512, 20},
    {"VtOsdPlateEnable", kKeyBool, 4, 1, 0, "", kCheckNone, 0, 0, 20},
    {"VtOsdPlateInfo", kKeyText, 10, 1, 0, "", kCheckNone, 0, 0, 20},
    {"VtOsdTextEnable", kKeyBool, 4, 1, 0, "", kCheckNone, 0, 0, 20},
    {"VtOsdTextInfo", kKeyText, 40, 1, 0, "", kCheckNone, 0, 0, 20},
    {"VtPlayerUsername", kKeyText, 16, 2, 0, "", kCheckNone, 0, 0, 20},
    {"VtPlayerPassword", kKeyText, 16, 2, 0, "", kCheckNone, 0, 0, 20},
    {"VtUsesLocalDst", kKeyBool, 4, 1, 0, "", kCheckNone, 0, 0, 20},
    {"VtDstRangeFrom", kKeyInt, 4, 10, 0, "", kCheckNone, 0, 0, 20},
    {"VtDstRangeTo", kKeyInt, 4, 10, 0, "", kCheckNone, 0, 0, 20},
    {"VtWlanEnable", kKeyBool, 4, 1, 1, "", kCheckNone, 0, 0, 11},
    {"VtWlanSsid", kKeyText, 32, 1, 0, "SSID", kCheckNone, 0, 0, 11},
    {"VtWlanWpaPsk", kKeyText, 64, 1, 0, nullptr, kCheckNone, 0, 0, 11},
    {"VtGsensorEnable", kKeyBool, 4, 1, 1, "", kCheckNone, 0, 0, 20},
    {"VtLiveViewStyle", kKeyInt, 4, 1, 0, "", kCheckNone, 0, 0, 20},
    {"VtAudioOutputVol", kKeyInt, 4, 1, 40, "", kCheckNone, 0, 0, 20},
    {"VtAudioInputVol", kKeyInt, 4, 1, 40, "", kCheckNone, 0, 0, 20},
    {"VtDisplayPriority", kKeyInt, 4, 1, 1, "", kCheckNone, 0, 0, 20},
    {"VtPlaybackPassword", kKeyText, 4, 1, 0, "", kCheckNone, 0, 0, 20},
    {"VtPreOsdEnable", kKeyInt, 4, 1, 1, "", kCheckNone, 0, 0, 20},
    {"VtLeanAngleEnable", kKeyBool, 4, 1, 0, "", kCheckNone, 0, 0, 20},
    {"VtLeanAngleCritical", kKeyInt, 4, 1, 45, "", kCheckNone, 0, 0, 20},
    {"VtLeanAngleCompareTime", kKeyInt, 4, 1, 1000, "", kCheckNone, 0, 0, 20},
    {"VtRecordMode", kKeyInt, 4, 1, 0, "", kCheckRange, 0, 1, 20},
    {"VtAccOffDelay", kKeyInt, 4, 1, 0, "", kCheckRange, -1, 86401, 20},
    {"VtCameraEnable", kKeyInt, 4, 2, 1, "", kCheckRange, 0, 1, 20},
    {"VtModelName", kKeyText, 12, 1, 0, "", kCheckNone, 0, 0, 20},
    {"VtModelPid", kKeyInt, 4, 1, 0, "", kCheckNone, 0, 0, 20},
    {"VtGpsEnable", kKeyInt, 4, 1, 0, "", kCheckRange, 0, 1, 20},
    {"VtPlateFlashEnable", kKeyBool, 4, 1, 0, "", kCheckNone, 0, 0, 20},
    {"VtVideoLengthSec", kKeyInt, 4, 1, 1800, "", kCheckNone, 0, 0, 20},
    {"VtPhotoQuality", kKeyInt, 4, 1, 0, "", kCheckRange, 0, 4, 20},
    {"VtDateFormat", kKeyInt, 4, 1, 0, "", kCheckRange, 0, 2, 20},
    {"VtVideoTimeStamp", kKeyInt, 4, 1, 0, "", kCheckRange, 0, 2, 20},
    {"VtVideoMirror", kKeyInt, 4, 1, 0, "", kCheckNone, 0, 0, 20},
    {"VtPasswordCfgTime", kKeyInt, 4, 1, 0, "", kCheckNone, 0, 0, 20},
    {"VtSdLife", kKeyInt, 4, 1, 0, "", kCheckNone, 0, 0, 20},
    {"VtOverSpeedEnable", kKeyInt, 4, 1, 0, "", kCheckNone, 0, 0, 20},
    {"VtOverSpeedValue", kKeyInt, 4, 1, 0, "", kCheckNone, 0, 0, 20},
    {"VtCH2OSDTimeDisplay", kKeyInt, 4, 1, 0, "", kCheckNone, 0, 0, 20},
    {"VtDriverId", kKeyText, 15, 1, 0, "", kCheckNone, 0, 0, 20},
};

std::vector<KeyTemplateRow> BuildKeyTemplate() {
    std::vector<KeyTemplateRow> rows;
    rows.reserve(kKeyTemplateRows);
    for (int i = 0; i < kKeyTemplateRows; ++i) {
        const RowSource& source = kRows[i];
        rows.push_back(KeyTemplateRow{source.count, source.name, i, source.group, source.type, source.elementSize,
                                      source.defaultText ? source.defaultText : FactoryWifiPassword(),
                                      source.defaultInt, source.checkMode, source.minimum, source.maximum});
    }
    PrepareKeyTemplate(rows);
    return rows;
}

}  // namespace

// Read by this template and by the parameter defaults, so both start from the same password. Each
// keeps the value it got when it was first built.
std::string FactoryWifiPassword() { return GetConfigString("Config", "FactoryWifiPassword", kBuiltInWifiPassword); }

const std::vector<KeyTemplateRow>& KeyTemplate() {
    static const std::vector<KeyTemplateRow> rows = BuildKeyTemplate();
    return rows;
}

// Works on the rows in place and goes on after a bad row, so the sizes and offsets are filled in
// even when the answer is false.
bool PrepareKeyTemplate(std::vector<KeyTemplateRow>& rows) {
    bool valid = true;
    int offset = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        KeyTemplateRow& row = rows[i];
        // Integers and flags without a size get 4 bytes. A text has no natural size, so it stays
        // at 0 and makes the result false.
        if (row.elementSize <= 0) row.elementSize = (row.type == kKeyInt || row.type == kKeyBool) ? 4 : 0;
        row.totalSize = row.elementSize * row.count;
        // Values are packed without gaps: the seven 4-byte rows in front put VtEncodeFrameSize at
        // offset 28, and its two elements of 4 bytes put VtEncodeFrameRate at 36.
        row.offset = offset;
        offset += row.totalSize;
        valid = valid && row.count > 0 && row.elementSize > 0 && row.index == static_cast<int>(i);
    }
    return valid;
}

// Both limits belong to the range: for VtEncodeFrameRate (1 to 30) 30 passes and 0 does not. A
// mode other than the two named here also lets 0 through, whatever the limits are.
bool PassesKeyCheck(const KeyTemplateRow& row, int value) {
    const bool inRange = row.minimum <= value && value <= row.maximum;
    // Rows without a check carry the limits 0 and 0, so the range must not be applied to them.
    if (row.checkMode == kCheckNone) return true;
    if (row.checkMode == kCheckRange) return inRange;
    return value == 0 || inRange;
}
