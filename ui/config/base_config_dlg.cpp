/*
 * Builds the base settings page and keeps its controls in step with the settings record and the
 * program's own configuration. The constructor files the control wrappers by id in maps and
 * attaches the handlers; OnInitDialog then fills the lists, sets captions and text limits,
 * disables the page and calls LoadSettings, which enables it again only when the card's record
 * could be read. Lists must be filled before the load, because settings are shown by selecting
 * items that already exist. Handlers change the controls at once, while SaveSettings collects them
 * into the record and writes the card before it touches the program's configuration.
 */
#include "ui/config/base_config_dlg.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QStyle>

#include "app/app_environment.h"
#include "app/controls/skin_style.h"
#include "app/controls/translate.h"
#include "app/time_zones.h"
#include "platform/core/profile_file.h"
#include "platform/qt/resources.h"
#include "platform/qt/user_prompts.h"
#include "ui/config/base_config_values.h"
#include "ui/config/page_lists.h"

namespace {

// The value of ProgramFolder.languageIndex at which the province list is shown and the plate may
// hold 9 characters instead of 10.
constexpr int kChineseLanguageRow = 1;
constexpr int kLastTimeZoneRow = 40;  // "-12:00", also what an unset zone code finds
constexpr int kProvinceBufferChars = 1024;
constexpr int kAccountBytes = 16;     // what the card's account keys hold

// An id must stand in this table before List() may be asked for it: the lookup uses at(), which
// throws for an id that was not bound. The same holds for the next two tables with Check() and
// TextEdit().
const int kListIds[] = {1077, 1090, 1089, 1098, 1218, 1095, 1169, 1181, 1192, 1193, 1194, 1196, 1197, 1198, 1211,
                        1213, 1096, 1172, 1173, 1174, 1175, 1093, 1219, 1231, 1224};
const int kButtonIds[] = {1182, 1184, 1185, 1176, 1015, 1865, 1630, 1124, 1125, 1126, 2147, 2148, 1859,
                          1860, 1861, 1586, 1587, 1123, 1122, 1191, 1190, 2151, 2152, 1208, 1209, 1210};
const int kEditIds[] = {1120, 1183, 2323, 2324, 2325, 2326, 2145, 1092, 1094, 1099, 1101};
const int kAccountEditIds[] = {1092, 1094, 1099, 1101};
const int kSectionTitleIds[] = {1080, 1082, 1081, 1084, 1085, 1160, 1088, 1083, 1188, 2149, 1091, 1086, 1163, 1087,
                                1167, 1170, 1215, 1206, 1234, 1567, 1584, 2228, 1164, 2227, 1300, 1297, 1628, 1862,
                                2143};
// What EnablePageControls switches while no record is loaded. The time zone list (1093), the speed
// unit radios (1124 to 1126) and the language list (1219) are not in it, so that call leaves them
// as they are.
const int kPageControlIds[] = {
    1177, 1178, 1142, 1135, 1136, 1143, 1138, 1137, 1015, 1102, 1630, 1181, 1169, 1090, 1077, 1089, 1224, 1098,
    1182, 1096, 1179, 1180, 1123, 1122, 1191, 1190, 2152, 2151, 1095, 1218, 1165, 1166, 1192, 1193, 1194, 1196,
    1197, 1198, 1213, 1211, 1209, 1210, 1208, 2120, 2119, 1295, 1298, 1185, 1184, 1120, 1183, 2145, 1092, 1094,
    1099, 1101, 1176, 1172, 1173, 1174, 1175, 1587, 1586, 1859, 1860, 1861, 2148, 2147, 1842, 1849, 1856};
// The three car type radios and the three axis sliders, which follow the G-sensor On and Off
// radios. They are in kPageControlIds too, so enabling the whole page also enables these.
const int kGsensorControlIds[] = {1859, 1860, 1861, 1842, 1849, 1856};
const int kLensGroupIds[] = {2228, 2350, 2323, 2324, 2325, 2326, 1872, 1874, 1875, 1876, 2327, 2328, 2329, 2330};

// The controls of one axis other than its slider. The name is also what CarTypeAxisLimits is asked
// with, so it is more than a display text.
struct AxisControls {
    const char* name;
    int minimumLabel, maximumLabel, valueEdit;
};
const AxisControls kAxes[BaseConfigDlg::kAxisCount] = {
    {"X", 1840, 1841, 1843}, {"Y", 1847, 1848, 1850}, {"Z", 1854, 1855, 1857}};

// The edits whose text is limited to plate characters, their counters and their most characters (0: the plate's).
struct LimitedEdit {
    int edit, counter, maximum;
};
const LimitedEdit kPlate = {1120, 1186, 0};
const LimitedEdit kInfo = {1183, 1187, BaseConfigDlg::kInfoMaximum};
const LimitedEdit kLimitedEdits[] = {kPlate, kInfo, {2323, 2327, 10}, {2324, 2328, 10}, {2325, 2329, 10},
                                     {2326, 2330, 10}};
// The check boxes that switch an edit on; switched off, its text is emptied.
struct SwitchedEdit {
    int check;
    LimitedEdit limited;
};
// Both entries reuse the limits above, so emptying the text through the check box and typing into
// the edit update the same counter with the same maximum.
const SwitchedEdit kSwitchedEdits[] = {{1184, kPlate}, {1185, kInfo}};

const PageCaption kCaptions[] = {
    {1080, "Video Quality"}, {1081, "Video Frame Rate"}, {1177, "Front"}, {1178, "Rear"},
    {1182, "Disable Rear Camera (Optional)"}, {1082, "Video Format"}, {1088, "Car Information"}, {1234, "UIMode"},
    {1091, "Record After Park"}, {1083, "Audio Recording"}, {2228, "Lens Name"}, {1123, "On"}, {1122, "Off"},
    {1188, "Daylight Saving Time"}, {1191, "On"}, {1190, "Off"}, {2149, "Pre-OSD Enable"}, {2152, "On"},
    {2151, "Off"}, {1087, "G-Sensor Sensitivity"}, {1167, "Sensor Sensitivity"}, {1179, "Front"},
    {2227, "Language Setting"}, {1180, "Rear"}, {1084, "Password"}, {1086, "Unit Of Speed"}, {1124, "Km/h"},
    {1126, "Knot"}, {1125, "Mile/h"}, {1163, "Unit of Temperature"}, {1165, "Celsius"}, {1166, "Fahenheit"},
    {1085, "Time Zone"}, {1015, "Time Setting"}, {1160, "Copy Me To Storage Card"}, {1102, "Copy"},
    {1567, "Gsensor Reset"}, {1628, "Channel Setting"}, {1630, "Two Channels"}, {1215, "LCD"}, {1217, "Day"},
    {1195, "Night"}, {1199, "Hour"}, {1200, "Minute"}, {1204, "Bright"}, {1201, "Hour"}, {1202, "Minute"},
    {1205, "Bright"}, {1206, "Moniter"}, {1209, "Intelligent"}, {1210, "Intelligent GPS"}, {1208, "Open"},
    {1212, "Second"}, {1214, "KM"}, {1297, "Parking Mode"}, {1300, "Parking FrameRate"},
    {2146, "Please enter charactors (0~9, caps A~Z) in one string"}, {1142, "User1"}, {1135, "UserName"},
    {1136, "Password"}, {1143, "User2"}, {1138, "UserName"}, {1137, "Password"}, {1170, "Playback Password"},
    {1584, "NTSC/PAL"}, {1587, "PAL"}, {1586, "NTSC"}, {2143, "MDVR ID"}, {1862, "Continuous Recording"},
    {2148, "On"}, {2147, "Off"}, {1859, "Car"}, {1860, "Bus"}, {1861, "Truck"}};
// Controls whose text is emptied.
const int kEmptiedTexts[] = {1185, 1184, 1186, 1120, 1183};

// A maximum of 0 is resolved here at each call, so the plate limit follows the language index in
// force: 9 or 10 from PlateMaximum, while the information text keeps its 39.
void LimitEdit(BaseConfigDlg& page, const LimitedEdit& limited) {
    page.LimitPlateText(limited.edit, limited.counter, limited.maximum != 0 ? limited.maximum : page.PlateMaximum());
}

QStringList Translated(const QStringList& items) {
    QStringList translated;
    // The temporary byte array lives until the end of this statement, so the pointer is valid for
    // the whole call.
    for (const QString& item : items) translated << TranslateText(item.toUtf8().constData());
    return translated;
}

// Both ends are included: 3 to 12 with "%02d" gives ten items, "03" to "12". The format must take
// exactly one int, and a last number below the first gives an empty list.
QStringList NumberItems(int first, int last, const char* format) {
    QStringList items;
    for (int n = first; n <= last; ++n) items << QString::asprintf(format, n);
    return items;
}

// Replaces the contents rather than adding to them, so a list can be refilled. No item is chosen
// here; the caller sets the selection afterwards.
void Fill(platform::ComboBox& list, const QStringList& items) {
    list.ResetContent();
    for (const QString& item : items) list.AddString(item);
}

}  // namespace

BaseConfigDlg::BaseConfigDlg(int templateId, platform::Window* parent, ConfigHost& host)
    : CSubtabDialog(templateId, parent), mainDlg(host) {
    // Binding comes first so that the maps are complete before any handler can run: the handlers
    // look their controls up by id at the time of the event.
    BindControls();
    RouteHandlers();
}

void BaseConfigDlg::BindControls() {
    // Indexing creates each wrapper in place. A std::map does not move its elements when more are
    // inserted, so references to earlier wrappers stay valid.
    for (int id : kListIds) Bind(id, lists_[id]);
    for (int id : kButtonIds) Bind(id, buttons_[id]);
    for (int id : kEditIds) Bind(id, edits_[id]);
    for (int id : kSectionTitleIds) Bind(id, sectionLabels_[id]);
    // Slider ids lie seven apart: axis 0 gives 1842, axis 1 gives 1849 and axis 2 gives 1856, the
    // X, Y and Z sliders.
    for (int axis = 0; axis < kAxisCount; ++axis) Bind(kXSlider + 7 * axis, sliders_[static_cast<size_t>(axis)]);
    Bind(kClockPicker, clockPicker);
}

void BaseConfigDlg::RouteHandlers() {
    for (int axis = 0; axis < kAxisCount; ++axis) {
        HandleNotify(kXSlider + 7 * axis, platform::notify::kSliderMoved, [this] { OnAxisScroll(); });
    }
    // The radio ids follow the car types in order, so the first type belongs to 1859, the next to
    // 1860 and the last to 1861.
    for (int type = kCarTypeCar; type <= kCarTypeTruck; ++type) {
        HandleCommand(kCarRadio + type - kCarTypeCar, [this, type] { OnCarType(type); });
    }
    HandleCommand(kGsensorOnRadio, [this] {
        CheckRadioButton(kGsensorOffRadio, kGsensorOnRadio, kGsensorOnRadio);
        EnableGsensorControls(true);
    });
    HandleCommand(kGsensorOffRadio, [this] {
        CheckRadioButton(kGsensorOffRadio, kGsensorOnRadio, kGsensorOffRadio);
        EnableGsensorControls(false);
    });
    HandleCommand(kTimeSettingCheck, [this] { clockPicker.Enable(Check(kTimeSettingCheck).GetCheck()); });
    HandleCommand(kResetButton, [this] { RequestGsensorReset(); });
    HandleCommand(kCopyButton, [this] { CopyPlayerToCard(); });
    // Switching on starts all four digits at item 0, so the password reads 0000 until changed;
    // switching off clears the selections to -1. Earlier digits are not kept across either change.
    HandleCommand(kPlaybackPasswordCheck, [this] {
        const bool on = Check(kPlaybackPasswordCheck).GetCheck();
        for (int digit = 0; digit < 4; ++digit) {
            List(kFirstDigitList + digit).Enable(on);
            List(kFirstDigitList + digit).SetCurSel(on ? 0 : -1);
        }
    });
    HandleCommand(kDisableRearCheck,
                  [this] { List(kRearRateList).Enable(!Check(kDisableRearCheck).GetCheck()); });
    // Switching on only enables the edit. Switching off empties it and then calls LimitEdit
    // directly, so the counter returns to zero, such as "0/39" for the information text, whether
    // or not setting the text raises a change notification.
    for (const SwitchedEdit& switched : kSwitchedEdits) {
        HandleCommand(switched.check, [this, switched] {
            const bool on = Check(switched.check).GetCheck();
            TextEdit(switched.limited.edit).Enable(on);
            if (on) return;
            TextEdit(switched.limited.edit).SetText({});
            LimitEdit(*this, switched.limited);
        });
    }
    for (const LimitedEdit& limited : kLimitedEdits) {
        HandleNotify(limited.edit, platform::notify::kEditChange, [this, limited] { LimitEdit(*this, limited); });
    }
    for (int id : kAccountEditIds) HandleNotify(id, platform::notify::kEditChange, [this, id] { LimitAccountText(id); });
    // Modes 0, 1 and 2 are the radios 1208, 1209 and 1210 in order; ApplyMoniterMode relies on the
    // same offsets.
    for (int mode = 0; mode < 3; ++mode) HandleCommand(kOpenRadio + mode, [this, mode] { ApplyMoniterMode(mode); });
    for (int unit = 0; unit < 3; ++unit) HandleCommand(kKmhRadio + unit, [this] { ShowSpeedUnitLabel(); });
    HandleNotify(kLanguageList, platform::notify::kSelChange, [this] { OnLanguageChange(); });
    HandleNotify(kVideoFormatList, platform::notify::kSelChange, [this] { RefillFrontFrameRates(); });
}

int BaseConfigDlg::PlateMaximum() const { return ProgramFolder.languageIndex == kChineseLanguageRow ? 9 : 10; }

bool BaseConfigDlg::OnInitDialog() {
    CSubtabDialog::OnInitDialog();
    CheckRadioButton(kOpenRadio, kIntelligentGpsRadio, kOpenRadio);
    // The stored unit is an offset from the first radio: 0 is Km/h (1124), 1 is Mile/h (1125) and
    // 2 is Knot (1126). SaveSettings writes the same numbers back.
    CheckRadioButton(kKmhRadio, kKnotRadio, kKmhRadio + mainDlg.SpeedUnit());
    FillPageLists();
    StyleSectionLabels();
    FillUiModeList();
    FillTimeZoneList();
    FillProvinceList();
    ApplyPageCaptions();
    // Limits typing by character count only. Refused characters are removed later by
    // LimitPlateText, when the edit reports a change.
    for (const LimitedEdit& limited : kLimitedEdits) {
        TextEdit(limited.edit).SetLimitText(limited.maximum != 0 ? limited.maximum : PlateMaximum());
    }
    TextEdit(kMdvrIdEdit).SetLimitText(8);
    // This counts characters, while the card's keys hold bytes. LimitAccountText therefore cuts
    // again on each change, for characters that need more than one byte.
    for (int id : kAccountEditIds) TextEdit(id).SetLimitText(kAccountBytes);
    // The page starts disabled, with the G-sensor off in place of the On that FillPageLists
    // checked. LoadSettings must come after this, or its enabling of the page would be undone.
    EnablePageControls(false);
    CheckRadioButton(kGsensorOffRadio, kGsensorOnRadio, kGsensorOffRadio);
    EnableGsensorControls(false);
    LoadSettings();
    FillLanguageList(List(kLanguageList));
    // The group appears only when the configuration asks for it: a missing entry reads as 0 and
    // hides it.
    if (ReadConfigInt("Config", "UsingPre_OSD", 0) == 0) {
        for (int id : {2152, 2151}) Item(id).Enable(false);
        for (int id : {2149, 2150, 2152, 2151}) Item(id).Show(false);
    }
    // Hides both frame rate lists and their Front and Rear captions. They stay filled and bound,
    // so code that reads their selections still works. Only the value 1 hides them.
    if (ReadConfigInt("Config", "DisableFrameRateCtrl", 0) == 1) {
        for (int id : {1089, 1177, 1178, 1098}) Item(id).Show(false);
    }
    for (int id : kLensGroupIds) Item(id).Show(false);
    return true;
}

void BaseConfigDlg::FillPageLists() {
    const BaseOptionLists options = ChooseBaseOptionLists();
    const QStringList digits = NumberItems(0, 9, "%d");
    const QStringList sensitivities = {"Light", "Low", "Normal", "High", "Heavy"};
    // The order of the items matters, since selections are item numbers. Where a list does not
    // start at zero the number differs from its text: item 0 of the day hours is "03" and item 4
    // is "07", and the night hours begin at "15".
    const std::pair<int, QStringList> filled[] = {
        {kQualityList, {"High", "Normal", "Low"}},
        {kVideoFormatList, options.videoFormats},
        {kFrontRateList, options.frontRates},
        {kRearRateList, options.rearRates},
        {kCarModeList, options.carModes},
        {kDayHourList, NumberItems(3, 12, "%02d")},
        {kNightHourList, NumberItems(15, 23, "%02d")},
        {kDayMinuteList, NumberItems(0, 59, "%02d")},
        {kNightMinuteList, NumberItems(0, 59, "%02d")},
        {kDayBrightnessList, NumberItems(0, 8, "%d")},
        {kNightBrightnessList, NumberItems(0, 8, "%d")},
        {kMoniterTimeList, {"10", "30", "60", "120", "180", "240", "300"}},
        {kMoniterSpeedList, {"20", "30", "40", "50", "60", "70", "80", "90", "100"}},
        {kRecordAfterParkList, {"Off", "5 Minutes", "10 Minutes", "15 Minutes", "20 Minutes"}},
        {kFirstDigitList, digits},
        {kFirstDigitList + 1, digits},
        {kFirstDigitList + 2, digits},
        {kFirstDigitList + 3, digits},
        {kGsensorLevelList, {"Off", "Heavy", "High", "Normal", "Low", "Light"}},
        {kFrontSensitivityList, sensitivities},
        {kRearSensitivityList, sensitivities},
    };
    for (const auto& [id, items] : filled) {
        Fill(List(id), Translated(items));
        List(id).SetCurSel(0);
    }
    // The middle item is "Normal" in all three lists: six levels give item 3, counted after "Off",
    // "Heavy" and "High", and five sensitivities give item 2.
    for (int id : {kGsensorLevelList, kFrontSensitivityList, kRearSensitivityList}) {
        List(id).SetCurSel(List(id).GetCount() / 2);
    }
    CheckRadioButton(kNtscRadio, kPalRadio, kNtscRadio);
    CheckRadioButton(kAudioOffRadio, kAudioOnRadio, kAudioOnRadio);
    Check(kContinuousRecordingCheck).SetCheck(false);
    CheckRadioButton(kDstOffRadio, kDstOnRadio, kDstOffRadio);
    CheckRadioButton(kPreOsdOffRadio, kPreOsdOnRadio, kPreOsdOnRadio);
    CheckRadioButton(kGsensorOffRadio, kGsensorOnRadio, kGsensorOnRadio);
}

void BaseConfigDlg::StyleSectionLabels() {
    for (auto& [id, label] : sectionLabels_) skin::StyleSectionTitle(label);
}

void BaseConfigDlg::FillUiModeList() {
    platform::ComboBox& list = List(kUiModeList);
    list.ResetContent();
    // A bitmap that cannot be loaded adds no item, so the items after it move up by one. Each text
    // is the picture's size, width first.
    for (int bitmap : {2064, 2065, 2066}) {
        const QImage image = platform::LoadBitmap(bitmap);
        if (!image.isNull()) list.AddString(QString::asprintf("%d*%d", image.width(), image.height()));
    }
    // The group is hidden although its list has been filled; the list still carries a selection.
    for (int id : {1234, 1231, 1312}) Item(id).Show(false);
    if (ProgramFolder.uiMode <= list.GetCount()) list.SetCurSel(ProgramFolder.uiMode);
}

void BaseConfigDlg::FillTimeZoneList() {
    platform::ComboBox& list = List(kTimeZoneList);
    list.ResetContent();
    // The table ends at the entry without a name. Items are added in table order, so an item
    // number is also a table row, which the selection below depends on.
    for (const TimeZoneEntry* entry = TimeZoneTable; entry->name; ++entry) list.AddString(TranslateText(entry->name));
    // Widens only the drop-down part, so long zone names are not cut while the closed list keeps
    // its size. With a widest name of 200 pixels, a scroll bar of 16 and a frame of 1, the minimum
    // is 200 + 16 + 2 + 3 = 221.
    if (auto* combo = qobject_cast<QComboBox*>(list.Widget())) {
        int widest = 0;
        for (int item = 0; item < combo->count(); ++item) {
            widest = std::max(widest, combo->fontMetrics().horizontalAdvance(combo->itemText(item)));
        }
        const QStyle* style = combo->style();
        combo->view()->setMinimumWidth(widest + style->pixelMetric(QStyle::PM_ScrollBarExtent) +
                                       2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth) + 3);
    }
    clockPicker.SetFormat("yyyy-MM-dd HH:mm:ss");
    clockPicker.SetTime(QDateTime::currentDateTime());
    list.SetCurSel(FindTimeZoneIndex(mainDlg.TimeZoneCode()));
    // Row 40 cannot be told from an unset code, so there, and when the disk number is -1, the row
    // last saved by SaveSettings decides. Without a saved row the first zone is selected.
    if (list.GetCurSel() == kLastTimeZoneRow || mainDlg.DiskNumber() == -1) {
        list.SetCurSel(ReadConfigInt("Config", "TimeZone", 0));
    }
}

void BaseConfigDlg::FillProvinceList() {
    platform::Window& plateCheck = Item(kCarPlateCheck);
    const QPoint place = plateCheck.Rect().topLeft();
    // Outside Chinese the check box is made wide enough for a caption and the province list is
    // hidden. In Chinese the box shrinks to 15 by 15 at the same place, and the list is shown.
    if (ProgramFolder.languageIndex != kChineseLanguageRow) {
        plateCheck.Move(QRect(place, QSize(60, 15)));
        Item(kProvinceList).Show(false);
        return;
    }
    plateCheck.Move(QRect(place, QSize(15, 15)));
    platform::ComboBox& list = List(kProvinceList);
    list.ResetContent();
    // The section as a buffer of that many characters holds it: lines that do not fit are left out.
    int used = 0;
    for (const std::string& line : platform::profile::ReadSectionLines(ProgramFolder.folder + "Language/zh_CN.ini",
                                                                        "Provinces")) {
        // Each line costs its length in bytes plus one for a terminator, and the first line that
        // reaches 1024 ends the list, even if a shorter one follows. With lines of 9 bytes, 102
        // lines use 1020 and are listed; the next would make 1030.
        used += static_cast<int>(line.size()) + 1;
        if (used >= kProvinceBufferChars) break;
        list.AddString(QString::fromStdString(line));
    }
    list.Show(true);
}

void BaseConfigDlg::ApplyPageCaptions() {
    SetCaptions(kCaptions);
    // Must follow SetCaptions and precede LoadSettings: it clears the texts before the record's
    // own are shown.
    for (int id : kEmptiedTexts) Item(id).SetText({});
    const std::array<std::string, 2> names = mainDlg.AccountNames();
    const std::array<std::string, 2> passwords = mainDlg.AccountPasswords();
    ShowEditText(kUser1NameEdit, FromCardText(names[0]));
    ShowEditText(kUser1PasswordEdit, FromCardText(passwords[0]));
    ShowEditText(kUser2NameEdit, FromCardText(names[1]));
    ShowEditText(kUser2PasswordEdit, FromCardText(passwords[1]));
}

void BaseConfigDlg::EnablePageControls(bool enable) {
    for (int id : kPageControlIds) Item(id).Enable(enable);
}

void BaseConfigDlg::EnableGsensorControls(bool on) {
    for (int id : kGsensorControlIds) Item(id).Enable(on);
}

bool BaseConfigDlg::LoadSettings() {
    if (!settings) return false;
    const bool loaded = settings->LoadFromCard();
    // Enabling comes before ShowSettings, so that controls it disables to suit the record stay
    // disabled. After a failed load the order is reversed: the record is still shown, and the page
    // is disabled last so that nothing shown can leave a control enabled.
    if (loaded) EnablePageControls(true);
    ShowSettings();
    if (!loaded) EnablePageControls(false);
    return loaded;
}

bool BaseConfigDlg::SaveSettings() {
    if (!settings) return false;
    // The record takes the controls' values before the card is written, so after a failed save it
    // already holds the user's edits.
    ControlsToRecord();
    if (!settings->SaveToCard()) return false;
    // The program's own settings follow the card's only once it took them: a failed save must not leave the next
    // start showing times in a zone, or this window speeds in a unit, that the card never got.
    WriteConfigString("TimeZone", std::to_string(Selection(kTimeZoneList)));
    mainDlg.SetSpeedUnit(Check(kKmhRadio).GetCheck() ? 0 : Check(kMilehRadio).GetCheck() ? 1 : 2);
    ShowSaved("Base Configuration");
    return true;
}

// Works without a record too: the controls are then updated and only the storing is skipped. Type
// 1 selects list item 0 and radio 1859, type 3 item 2 and radio 1861.
void BaseConfigDlg::OnCarType(int carType) {
    List(kCarModeList).SetCurSel(carType - kCarTypeCar);
    CheckRadioButton(kCarRadio, kTruckRadio, kCarRadio + carType - kCarTypeCar);
    for (int axis = 0; axis < kAxisCount; ++axis) {
        const AxisControls& controls = kAxes[axis];
        const AxisLimits limits = CarTypeAxisLimits(carType, controls.name);
        Item(controls.maximumLabel).SetText(GForceText(limits.maximum));
        Item(controls.minimumLabel).SetText(GForceText(limits.minimum));
        // The range has to be set before the value, because the slider clips its position: a
        // threshold of 60 set while the old range ended at 50 would come out as 50.
        AxisSlider(axis).SetRange(limits.minimum, limits.maximum);
        SetAxisValue(axis, limits.threshold);
        if (!settings) continue;
        settings->gsensorMin[static_cast<size_t>(axis)] = limits.minimum;
        settings->gsensorMax[static_cast<size_t>(axis)] = limits.maximum;
        settings->gsensorXyz[static_cast<size_t>(axis)] = limits.threshold;
    }
}

// One handler serves all three sliders, so it refreshes every axis instead of finding out which
// one moved.
void BaseConfigDlg::OnAxisScroll() {
    // The slider keeps its position within its range itself.
    for (int axis = 0; axis < kAxisCount; ++axis) ShowAxisValue(axis, AxisSlider(axis).GetPos());
}

void BaseConfigDlg::SetAxisValue(int axis, int value) {
    AxisSlider(axis).SetPos(value);
    // The position is read back rather than showing the value passed in, so the text agrees with
    // the slider when the value was clipped.
    ShowAxisValue(axis, AxisSlider(axis).GetPos());
}

void BaseConfigDlg::ShowAxisValue(int axis, int value) { Item(kAxes[axis].valueEdit).SetText(GForceText(value)); }

// Reads the record and does not change it, unlike OnCarType. The value texts are not refreshed
// here, so a caller that changes the range has to show the values afterwards.
void BaseConfigDlg::ApplyAxisLimits() {
    if (!settings) return;
    for (int axis = 0; axis < kAxisCount; ++axis) {
        const size_t i = static_cast<size_t>(axis);
        AxisSlider(axis).SetRange(settings->gsensorMin[i], settings->gsensorMax[i]);
        Item(kAxes[axis].maximumLabel).SetText(GForceText(settings->gsensorMax[i]));
        Item(kAxes[axis].minimumLabel).SetText(GForceText(settings->gsensorMin[i]));
    }
}

void BaseConfigDlg::LimitPlateText(int editId, int counterId, int maximum) {
    platform::Edit& edit = TextEdit(editId);
    const QString text = edit.Text();
    const int kept = PlateTextLength(text, maximum);
    // The text is written back only when something was cut. This leaves the cursor alone during
    // ordinary typing, and a change notification raised by the write ends at once, since the
    // shortened text already fits. If the fourth of six characters is refused, three remain and
    // the counter shows "3/10" for a maximum of 10.
    if (kept < text.size()) edit.SetText(text.left(kept));
    Item(counterId).SetText(QString::asprintf("%d/%d", kept, maximum));
}

void BaseConfigDlg::LimitAccountText(int editId) {
    platform::Edit& edit = TextEdit(editId);
    const QString text = edit.Text();
    const QString kept = CutToCardBytes(text, kAccountBytes);
    if (kept != text) edit.SetText(kept);
}

void BaseConfigDlg::ShowEditText(int editId, const QString& text) {
    TextEdit(editId).SetText(text);
    // Setting the text of a QLineEdit leaves the cursor at its end, which would show only the tail
    // of a long text. Moving it home without selecting shows the beginning.
    if (auto* edit = qobject_cast<QLineEdit*>(TextEdit(editId).Widget())) edit->home(false);
}

// Mode 0 disables both lists, mode 1 enables the time list alone, and mode 2 enables the time and
// the speed list.
void BaseConfigDlg::ApplyMoniterMode(int mode) {
    CheckRadioButton(kOpenRadio, kIntelligentGpsRadio, kOpenRadio + mode);
    List(kMoniterTimeList).Enable(mode >= 1);
    List(kMoniterSpeedList).Enable(mode == 2);
}

void BaseConfigDlg::ShowSpeedUnitLabel() {
    const char* unit = "";
    if (Check(kKmhRadio).GetCheck()) unit = "KM";
    if (Check(kMilehRadio).GetCheck()) unit = "Mile";
    if (Check(kKnotRadio).GetCheck()) unit = "Knot";
    Item(kSpeedUnitLabel).SetText(unit);
}

void BaseConfigDlg::OnLanguageChange() {
    const int item = Selection(kLanguageList);
    if (item < 0) return;
    // The index comes from the item's data, not from its position in the list. Only the pending
    // index changes; languageIndex stays as it is, so the plate limit and the province list keep
    // matching the language on screen until the restart.
    ProgramFolder.pendingLanguageIndex = static_cast<int>(List(kLanguageList).GetItemData(item));
    platform::ShowMessageBox(Widget(), TranslateText("After change language settings please restart program"), {},
                             platform::mb::kOk);
}

void BaseConfigDlg::RefillFrontFrameRates() {
    platform::ComboBox& front = List(kFrontRateList);
    const BaseOptionLists options = ChooseBaseOptionLists();
    // The first video format uses the front rates and any other selection, including none, the
    // rear rates. The last rate is then selected; for an empty list the count minus one is -1,
    // which means no selection.
    Fill(front, Selection(kVideoFormatList) == 0 ? options.frontRates : options.rearRates);
    front.SetCurSel(front.GetCount() - 1);
}

QString BaseConfigDlg::SelectedText(int listId) {
    const int item = Selection(listId);
    return item >= 0 ? List(listId).GetLBText(item) : QString();
}
