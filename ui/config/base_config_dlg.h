// The base settings page (resource 1872), the first page of the settings dialog: video quality and frame rates,
// the rear camera, the overlay's plate and information texts, the two player accounts, the playback password,
// time zone and clock, speed unit, G-sensor and car type, audio recording and summer time. Saving writes the record
// to the card's key databases and the time zone and speed unit to the program's settings. Groups the template
// keeps outside the visible page are filled and read like the others. Its sources:
//   base_config_dlg.cpp           start-up, load, save and the handlers of its controls
//   base_config_dlg_mapping.cpp   the transfer between the controls and the settings record
//   base_config_dlg_commands.cpp  copying the player onto the card and the G-sensor reset request
#pragma once

#include <array>
#include <map>

#include "app/controls/label.h"
#include "ui/config/config_host.h"
#include "ui/config/subtab_dialog.h"

class BaseConfigDlg : public CSubtabDialog {
public:
    static constexpr int kTemplateId = 1872;
    enum Control {
        // Lists.
        kQualityList = 1077, kVideoFormatList = 1090, kFrontRateList = 1089, kRearRateList = 1098,
        kCarModeList = 1218, kGsensorLevelList = 1095, kFrontSensitivityList = 1169, kRearSensitivityList = 1181,
        kDayHourList = 1192, kDayMinuteList = 1193, kDayBrightnessList = 1194, kNightHourList = 1196,
        kNightMinuteList = 1197, kNightBrightnessList = 1198, kMoniterTimeList = 1211, kMoniterSpeedList = 1213,
        kRecordAfterParkList = 1096, kFirstDigitList = 1172, kTimeZoneList = 1093, kLanguageList = 1219,
        kUiModeList = 1231, kProvinceList = 1224,
        // Edits and their counters.
        kPlateEdit = 1120, kPlateCounter = 1186, kInfoEdit = 1183, kInfoCounter = 1187, kFirstLensEdit = 2323,
        kFirstLensCounter = 2327, kMdvrIdEdit = 2145, kUser1NameEdit = 1092, kUser1PasswordEdit = 1094,
        kUser2NameEdit = 1099, kUser2PasswordEdit = 1101,
        // Check boxes.
        kDisableRearCheck = 1182, kCarPlateCheck = 1184, kCarInfoCheck = 1185, kPlaybackPasswordCheck = 1176,
        kTimeSettingCheck = 1015, kContinuousRecordingCheck = 1865, kTwoChannelsCheck = 1630,
        // Radio buttons.
        kKmhRadio = 1124, kMilehRadio = 1125, kKnotRadio = 1126, kGsensorOffRadio = 2147, kGsensorOnRadio = 2148,
        kCarRadio = 1859, kBusRadio = 1860, kTruckRadio = 1861, kNtscRadio = 1586, kPalRadio = 1587,
        kAudioOnRadio = 1123, kAudioOffRadio = 1122, kDstOnRadio = 1191, kDstOffRadio = 1190,
        kPreOsdOffRadio = 2151, kPreOsdOnRadio = 2152, kOpenRadio = 1208, kIntelligentRadio = 1209,
        kIntelligentGpsRadio = 1210,
        // G-sensor axes: sliders, value edits and limit labels of X, Y, Z.
        kXSlider = 1842, kYSlider = 1849, kZSlider = 1856, kXValueEdit = 1843, kYValueEdit = 1850, kZValueEdit = 1857,
        // Others.
        kClockPicker = 1146, kCopyButton = 1102, kResetButton = 1566, kSpeedUnitLabel = 1214,
    };
    static constexpr int kAxisCount = 3;
    static constexpr int kInfoMaximum = 39;

    BaseConfigDlg(int templateId, platform::Window* parent, ConfigHost& host);

    bool OnInitDialog() override;
    bool LoadSettings() override;
    bool SaveSettings() override;
    void ControlsToRecord() override;
    // Shows the record in the controls; also applies the limits and threshold of the record's car type.
    void ShowSettings();

    // Car type 1 "Car", 2 "Bus", 3 "Truck": its radio and list item, and its limits and thresholds from
    // Config.ini, which go into the record too.
    void OnCarType(int carType);
    void OnAxisScroll();
    void SetAxisValue(int axis, int value);
    void ShowAxisValue(int axis, int value);
    // The record's limits on the sliders and their labels.
    void ApplyAxisLimits();
    void EnableGsensorControls(bool on);
    // Cuts the edit's text at its first refused character (or after maximum characters) and shows the count.
    void LimitPlateText(int editId, int counterId, int maximum);
    void EnablePageControls(bool enable);
    void OnLanguageChange();
    void RefillFrontFrameRates();
    // Copies the program folder's files, and those of its language folder, into the card's "Ostrel" folder and
    // opens it.
    void CopyPlayerToCard();
    // The empty "setting/correct_g.cfg" that asks the recorder to reset its G-sensor.
    void RequestGsensorReset();

    // The most plate characters: on a Chinese user interface the province code takes the card key's tenth byte.
    int PlateMaximum() const;

    ConfigHost& mainDlg;

    platform::ComboBox& List(int id) { return lists_.at(id); }
    platform::Button& Check(int id) { return buttons_.at(id); }
    platform::Edit& TextEdit(int id) { return edits_.at(id); }
    platform::SliderCtrl& AxisSlider(int axis) { return sliders_.at(static_cast<size_t>(axis)); }
    platform::DateTimeCtrl clockPicker;

private:
    void BindControls();
    void RouteHandlers();
    void FillPageLists();
    void FillUiModeList();
    void FillTimeZoneList();
    void FillProvinceList();
    void ApplyPageCaptions();
    void StyleSectionLabels();
    // The selected item of a list (-1 when none) and its text (empty when none).
    int Selection(int listId) { return List(listId).GetCurSel(); }
    QString SelectedText(int listId);
    void LimitAccountText(int editId);
    // A text shown from its start, as a newly set edit shows it.
    void ShowEditText(int editId, const QString& text);
    void ShowSpeedUnitLabel();
    void ApplyMoniterMode(int mode);
    // ControlsToRecord's steps. The first reads the edits' texts into the record and warns, once, of characters
    // that are not half-width.
    void ReadTextsWarningOfWideCharacters();
    void StorePlateAndInformation();
    void StoreTimeZone();
    void StorePlaybackPassword();

    std::map<int, platform::ComboBox> lists_;
    std::map<int, platform::Button> buttons_;
    std::map<int, platform::Edit> edits_;
    std::map<int, CLabel> sectionLabels_;
    std::array<platform::SliderCtrl, kAxisCount> sliders_;
};
