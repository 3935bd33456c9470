/*
 * Carries the base page's values between its controls and the settings record, in both directions.
 * ShowSettings fills the controls from a copy of the record. ControlsToRecord resets the record to
 * its defaults and builds it up again from the controls, handing texts, plate, time zone and
 * playback password to the helpers below. ReadTextsWarningOfWideCharacters has to run before
 * StorePlateAndInformation, which clears or replaces part of what it stored. Both entry methods
 * return early without a record, while the helpers use the settings pointer unchecked and rely on
 * that test.
 */
#include <QDateTime>
#include <cstring>

#include "app/app_environment.h"
#include "app/controls/translate.h"
#include "app/settings/video_settings.h"
#include "app/time_zones.h"
#include "platform/qt/user_prompts.h"
#include "ui/config/base_config_dlg.h"
#include "ui/config/base_config_values.h"
#include "ui/config/page_lists.h"

namespace {

constexpr int kChineseLanguageRow = 1;

// Cuts the text before converting it, so the byte limit cannot split a multi-byte character. The
// default limit is one byte less than the field: a field of 16 bytes takes at most 15 bytes of
// text.
template <size_t N>
void StoreEditText(SettingsText<N>& field, const QString& text, size_t maxBytes = N - 1) {
    SetSettingsText(field, ToCardText(CutToCardBytes(text, maxBytes)));
}

template <size_t N>
QString ShownText(const SettingsText<N>& field) {
    return FromCardText(GetSettingsText(field));
}

// Half-width characters: letters, digits, the zero byte, space, "-" and "_".
template <size_t N>
bool HoldsWideCharacters(const SettingsText<N>& field) {
    // The test runs over the whole array, not just the text in it, so the zero bytes behind a
    // short text have to pass. Punctuation such as "." is reported as well, not just multi-byte
    // characters.
    return std::any_of(field.begin(), field.end(), [](char c) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '\0' || c == ' ' || c == '-' || c == '_';
        return !allowed;
    });
}

}  // namespace

void BaseConfigDlg::ShowSettings() {
    if (!settings) return;
    // Showing a car type rewrites the record's limits and thresholds; the controls show the record as it came.
    const SettingsRecord shown = *settings;
    List(kVideoFormatList).SetCurSel(shown.video.videoFormat);
    List(kQualityList).SetCurSel(shown.video.videoQualityFront);
    Check(kDisableRearCheck).SetCheck(settings->rearCameraOff != 0);
    // The rear rate can be chosen only while the rear camera is not switched off.
    List(kRearRateList).Enable(!Check(kDisableRearCheck).GetCheck());
    SelectComboByNumber(List(kFrontRateList), shown.frameRateFrontValue);
    SelectComboByNumber(List(kRearRateList), shown.frameRateRearValue);

    // Either sign is enough: the flag, or a plate code whose first byte is not zero.
    const bool plateOn = shown.enableCarInfo != 0 || shown.plateCode[0] != '\0';
    Check(kCarPlateCheck).SetCheck(plateOn);
    TextEdit(kPlateEdit).Enable(plateOn);
    // Reverses the 0x80 + row stored by StorePlateAndInformation: byte 0x85 is -123 as a signed
    // char, and adding 128 gives row 5. Going through signed char makes this independent of
    // whether plain char is signed. An ordinary character lands high, "A" (65) at 193, and a
    // result beyond the end of the list shows row 0.
    const int province = static_cast<signed char>(shown.plateCode[0]) + 128;
    List(kProvinceList).SetCurSel(province < List(kProvinceList).GetCount() ? province : 0);
    Check(kCarInfoCheck).SetCheck(shown.enableCarNotes != 0);
    TextEdit(kInfoEdit).Enable(shown.enableCarNotes != 0);
    ShowEditText(kInfoEdit, ShownText(shown.carNotes));
    ShowEditText(kPlateEdit, ShownText(shown.carInfo));
    LimitPlateText(kPlateEdit, kPlateCounter, PlateMaximum());
    LimitPlateText(kInfoEdit, kInfoCounter, kInfoMaximum);
    ShowEditText(kMdvrIdEdit, FromCardText(shown.mdvrId));
    CheckRadioButton(kNtscRadio, kPalRadio, shown.ntscPal != 0 ? kPalRadio : kNtscRadio);

    // The four LCD values: day time, day brightness, night time, night brightness.
    List(kDayHourList).SetCurSel(shown.monitor[0] / 100 - 3);
    // The minute serves directly as the row. A stored 730 gives minute row 30, and the line above
    // turns its hour 7 into row 4, as that list's row 0 stands for hour 3.
    List(kDayMinuteList).SetCurSel(shown.monitor[0] % 100);
    List(kDayBrightnessList).SetCurSel(BrightnessIndex(shown.monitor[1]));
    // The night hours begin at 15, so 1845 selects hour row 18 - 15 = 3 and minute row 45.
    List(kNightHourList).SetCurSel(shown.monitor[2] / 100 - 15);
    List(kNightMinuteList).SetCurSel(shown.monitor[2] % 100);
    List(kNightBrightnessList).SetCurSel(BrightnessIndex(shown.monitor[3]));
    const std::array<int, 5> moniter = shown.GetMonitorSelection();
    // A mode outside 0 to 2 is not applied, and the mode controls stay as they were.
    if (moniter[0] >= 0 && moniter[0] <= 2) ApplyMoniterMode(moniter[0]);
    List(kMoniterTimeList).SetCurSel(moniter[2]);
    List(kMoniterSpeedList).SetCurSel(moniter[3]);

    ShowEditText(kUser1NameEdit, ShownText(shown.userName[0]));
    ShowEditText(kUser1PasswordEdit, ShownText(shown.password[0]));
    ShowEditText(kUser2NameEdit, ShownText(shown.userName[1]));
    ShowEditText(kUser2PasswordEdit, ShownText(shown.password[1]));
    List(kTimeZoneList).SetCurSel(shown.timeZone);
    Item(kKnotRadio).Show(false);
    // The stored unit is added to the first radio's id, which relies on the unit radios having
    // consecutive ids in the order of the stored values.
    CheckRadioButton(kKmhRadio, kKnotRadio, kKmhRadio + shown.speedUnitSetting);

    const std::array<int, 4> digits = PasswordDigitValues(shown.playbackPassword);
    // An empty character counts as -1, so four of them add up to -4 and mean that no password is
    // set. The password "0000" adds up to 0 and still switches the digit lists on.
    const bool passwordOn = digits[0] + digits[1] + digits[2] + digits[3] != -4;
    Check(kPlaybackPasswordCheck).SetCheck(passwordOn);
    for (int digit = 0; digit < 4; ++digit) {
        List(kFirstDigitList + digit).Enable(passwordOn);
        List(kFirstDigitList + digit).SetCurSel(digits[static_cast<size_t>(digit)]);
    }

    ApplyAxisLimits();
    const int carType = CarTypeOf(shown.gsensorCarMode);
    OnCarType(carType);
    // The axis values are set after OnCarType and from the copy; set earlier, or read from the
    // record, they would give way to the thresholds that come with the car type.
    for (int axis = 0; axis < kAxisCount; ++axis) SetAxisValue(axis, shown.gsensorXyz[static_cast<size_t>(axis)]);
    List(kCarModeList).SetCurSel(carType - kCarTypeCar);
    // Row 0 means that the level is off, so levels sit one row lower: level 2 shows as row 3.
    List(kGsensorLevelList).SetCurSel(shown.gsensorLevelEnabled != 0 ? shown.gsensorCarLevel + 1 : 0);
    const bool gsensorOn = shown.gsensorEnable != 0;
    CheckRadioButton(kGsensorOffRadio, kGsensorOnRadio, gsensorOn ? kGsensorOnRadio : kGsensorOffRadio);
    EnableGsensorControls(gsensorOn);
    List(kFrontSensitivityList).SetCurSel(shown.sensorSensitivity);
    List(kRearSensitivityList).SetCurSel(shown.sensorSensitivityRear);
    List(kRecordAfterParkList).SetCurSel(shown.powerMode);
    // The stored value is a flag rather than a number of cameras: 1 stands for two channels.
    Check(kTwoChannelsCheck).SetCheck(shown.channelCount == 1);
    CheckRadioButton(kAudioOffRadio, kAudioOnRadio, shown.audio != 0 ? kAudioOnRadio : kAudioOffRadio);
    // The stored sense is reversed: 1 clears the box and any other value ticks it.
    Check(kContinuousRecordingCheck).SetCheck(shown.recordSetting != 1);
    CheckRadioButton(kDstOffRadio, kDstOnRadio, kDstOffRadio + shown.dst);
    CheckRadioButton(kPreOsdOffRadio, kPreOsdOnRadio, kPreOsdOffRadio);
    ShowSpeedUnitLabel();
}

void BaseConfigDlg::ControlsToRecord() {
    if (!settings) return;
    SettingsRecord& record = *settings;
    // The parking delay has no list that is ever filled: the page leaves it as it is.
    const int accOffDelay = record.accOffDelay;
    // After the reset, a field that nothing below assigns keeps its default. A value without a
    // control that has to survive must therefore be saved before this call and put back later, as
    // accOffDelay is.
    record.ResetToDefaults();
    ReadTextsWarningOfWideCharacters();
    record.video.videoFormat = Selection(kVideoFormatList);
    // Without a selection both quality fields keep their defaults. With one they must receive the
    // same number.
    if (const int quality = Selection(kQualityList); quality >= 0) {
        record.video.videoQualityFront = quality;
        record.videoQuality = static_cast<uint8_t>(quality);
    }
    record.StoreFrontFrameRate(SelectedText(kFrontRateList).toStdString());
    record.rearCameraOff = Check(kDisableRearCheck).GetCheck() ? 1 : 0;
    record.StoreRearFrameRate(SelectedText(kRearRateList).toStdString());
    StorePlateAndInformation();
    record.mdvrId = ToCardText(TextEdit(kMdvrIdEdit).Text());
    record.ntscPal = Check(kPalRadio).GetCheck() ? 1 : 0;
    // Built from the texts of the items, not from their rows, so the row offsets used by
    // ShowSettings do not matter here: hour 7 and minute 30 store 730.
    record.monitor[0] = LcdTime(SelectedText(kDayHourList), SelectedText(kDayMinuteList));
    record.monitor[1] = BrightnessValue(Selection(kDayBrightnessList));
    record.monitor[2] = LcdTime(SelectedText(kNightHourList), SelectedText(kNightMinuteList));
    record.monitor[3] = BrightnessValue(Selection(kNightBrightnessList));
    StoreTimeZone();
    // With the box clear, both time stamp fields stay as the reset left them.
    if (Check(kTimeSettingCheck).GetCheck()) {
        record.timeStamp = clockPicker.GetTime().toSecsSinceEpoch();
        record.timeStampValid = 1;
    }
    const int unit = Check(kKmhRadio).GetCheck() ? 0 : Check(kMilehRadio).GetCheck() ? 1 : 2;
    record.unitSpeed = static_cast<uint8_t>(unit);
    record.powerMode = Selection(kRecordAfterParkList);
    record.accOffDelay = accOffDelay;
    StorePlaybackPassword();
    record.channelCount = Check(kTwoChannelsCheck).GetCheck() ? 1 : 0;
    record.recordSetting = Check(kContinuousRecordingCheck).GetCheck() ? 0 : 1;
    for (int axis = 0; axis < kAxisCount; ++axis) {
        record.gsensorXyz[static_cast<size_t>(axis)] = AxisSlider(axis).GetPos();
    }
    record.gsensorCarMode = Check(kCarRadio).GetCheck()   ? kCarTypeCar
                            : Check(kBusRadio).GetCheck() ? kCarTypeBus
                                                          : kCarTypeTruck;
    // The reverse of ShowSettings: row 0 switches the level off, and row 3 stores level 2.
    const int level = Selection(kGsensorLevelList);
    record.gsensorLevelEnabled = level == 0 ? 0 : 1;
    record.gsensorCarLevel = level > 0 ? level - 1 : 0;
    record.sensorSensitivity = Selection(kFrontSensitivityList);
    record.sensorSensitivityRear = Selection(kRearSensitivityList);
    record.gsensorEnable = Check(kGsensorOnRadio).GetCheck() ? 1 : 0;
    // Audio is stored as off only when the off radio alone is checked; with neither checked it is
    // stored as on.
    record.audio = Check(kAudioOffRadio).GetCheck() && !Check(kAudioOnRadio).GetCheck() ? 0 : 1;
    record.dst = Check(kDstOnRadio).GetCheck() ? 1 : 0;
    record.preOsdEnable = 1;
    const int mode = Check(kOpenRadio).GetCheck() ? 0 : Check(kIntelligentRadio).GetCheck() ? 1 : 2;
    // Elements 6 and 9 have no control on this page, so the record's own values are handed back
    // in.
    record.StoreMonitorSettings(mode, record.monitor[6], Selection(kMoniterTimeList), Selection(kMoniterSpeedList),
                                record.monitor[9]);
    // ShowSettings takes the unit from this field and not from unitSpeed, so both have to be given
    // the same value.
    record.speedUnitSetting = unit;
}

// Stores the edits first and then tests the stored bytes, so characters lost to the length limit
// are not reported. The message is only a warning: the method returns nothing and the caller goes
// on filling the record.
void BaseConfigDlg::ReadTextsWarningOfWideCharacters() {
    SettingsRecord& record = *settings;
    // For a language other than Chinese, StorePlateAndInformation replaces just the first byte of
    // this field, so the rest of the plate code comes from here.
    StoreEditText(record.plateCode, TextEdit(kPlateEdit).Text());
    StoreEditText(record.carNotes, TextEdit(kInfoEdit).Text());
    const int accountEdits[2][2] = {{kUser1NameEdit, kUser1PasswordEdit}, {kUser2NameEdit, kUser2PasswordEdit}};
    for (int user = 0; user < 2; ++user) {
        StoreEditText(record.userName[user], TextEdit(accountEdits[user][0]).Text());
        StoreEditText(record.password[user], TextEdit(accountEdits[user][1]).Text());
    }
    bool accountMarked = false;
    for (int user = 0; user < 2; ++user) {
        accountMarked = accountMarked || HoldsWideCharacters(record.userName[user]) ||
                        HoldsWideCharacters(record.password[user]);
    }
    const bool textMarked = HoldsWideCharacters(record.plateCode) || HoldsWideCharacters(record.carNotes);
    if (!accountMarked && !textMarked) return;
    // The rows are checked texts first, accounts last: the last marked row names the message.
    const char* message = accountMarked ? "Please enter Half-size characters for setting user name and password."
                                        : "Please enter Half-size characters for setting Car Info and Car Note.";
    platform::ShowMessageBox(Widget(), TranslateText(message), {}, platform::mb::kOk);
}

void BaseConfigDlg::StorePlateAndInformation() {
    SettingsRecord& record = *settings;
    // Both parts start as off and empty, so a cleared box discards its text, including the notes
    // that ReadTextsWarningOfWideCharacters stored.
    record.enableCarInfo = record.enableCarNotes = 0;
    record.carInfo.fill('\0');
    record.carNotes.fill('\0');
    if (Check(kCarPlateCheck).GetCheck()) {
        record.enableCarInfo = 1;
        StoreEditText(record.carInfo, TextEdit(kPlateEdit).Text());
        if (ProgramFolder.languageIndex == kChineseLanguageRow) {
            // Leaves byte 0 free for the province and moves the plate text up by one. This needs
            // carInfo to have at least as many bytes as plateCode less one.
            std::copy_n(record.carInfo.begin(), record.plateCode.size() - 1, record.plateCode.begin() + 1);
            // Row 5 is stored as byte 0x85, which ShowSettings turns back into row 5.
            record.plateCode[0] = static_cast<char>(0x80 + Selection(kProvinceList));
        } else if (const int index = PlateCharacterIndex(record.carInfo[0]); index >= 0) {
            // The first plate character itself becomes the code: "A" has index 10 and is stored as
            // 0x8A. An empty plate, or one that starts with a space or "-", has no index and
            // leaves the byte alone.
            record.plateCode[0] = static_cast<char>(0x80 + index);
        }
    }
    if (Check(kCarInfoCheck).GetCheck()) {
        record.enableCarNotes = 1;
        StoreEditText(record.carNotes, TextEdit(kInfoEdit).Text());
    }
}

void BaseConfigDlg::StoreTimeZone() {
    SettingsRecord& record = *settings;
    int row = Selection(kTimeZoneList);
    // Row 0 is the local zone. It is replaced by the table row with the same offset, so that the
    // record names a fixed zone; the search expects the offset with the bias added.
    if (row == 0) row = FindTimeZoneIndex(TimeZoneTable[0].seconds + kTimeZoneValueBias);
    if (row >= 1 && row < kTimeZoneCount) {
        record.timeZone = row;
        record.timeZoneValue = TimeZoneTable[row].seconds + kTimeZoneValueBias;
        record.timeZoneSlot = TimeZoneTable[row].slot;
        // Copies exactly four characters, without a terminating zero.
        std::memcpy(record.timeZoneFlags.data(), "1000", 4);
    } else {
        // No zone chosen, or the local zone has no row (UTC+8:45): the record's own fallback.
        record.ApplyTimeZoneOffset(TimeZoneTable[0].seconds);
    }
    // Runs after both branches because it looks the slot up from the final timeZoneValue. A
    // missing key reads as 0 and so takes the lookup too; just a configured -1 keeps the slot set
    // above.
    if (ReadConfigInt("Config", "TimeZoneEx", 0) != -1) record.timeZoneSlot = FindTimeZoneSlot(record.timeZoneValue);
}

void BaseConfigDlg::StorePlaybackPassword() {
    // ControlsToRecord has already reset the record, so with the box clear the password stays at
    // its default and not at what was loaded.
    if (!Check(kPlaybackPasswordCheck).GetCheck()) return;
    for (int digit = 0; digit < 4; ++digit) {
        // A digit list without a selection keeps the character the record holds.
        if (const int value = Selection(kFirstDigitList + digit); value >= 0) {
            settings->playbackPassword[static_cast<size_t>(digit)] = static_cast<char>('0' + value);
        }
    }
}
