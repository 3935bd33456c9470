/*
 * Shows a switch and two sliders, and moves their values between the controls, the shared settings
 * record and three integer keys on the card. Loading remembers the card and fills the record from
 * the keys, then the controls from the record. Saving goes the other way, to the card remembered
 * at loading, so a load has to come first. Slider positions pass through ShowSlider, which keeps
 * the number beside each slider in step.
 */
#include "ui/config/corner_dlg.h"

#include "app/app_environment.h"
#include "app/controls/translate.h"
#include "app/settings/key_database.h"
#include "platform/qt/user_prompts.h"
#include "ui/config/page_card.h"

namespace {

constexpr int kTickEvery = 10;

// Config.ini [Config] "CarType1_<name>_max", "_min" and "_default" (missing: 180, 0 and the middle), as read.
struct SliderSetting {
    int minimum;
    int maximum;
    int initial;
};
// With only a maximum of 60 configured, the minimum is 0 and the start is (0 + 60) / 2 = 30. The
// three numbers are not checked against each other.
SliderSetting ReadSliderSetting(const std::string& name) {
    // The recorder's lean-angle limits belong to car type 1.
    const std::string prefix = "CarType1_" + name;
    const int maximum = ReadConfigInt("Config", prefix + "_max", 180);
    const int minimum = ReadConfigInt("Config", prefix + "_min", 0);
    return {minimum, maximum, ReadConfigInt("Config", prefix + "_default", (minimum + maximum) / 2)};
}

// An int key's element 0, or the template's default for it when it cannot be read.
int ReadKeyOrDefault(KeyDatabase& db, int key) {
    int value = 0;
    return ReadKeyInt(db, key, 0, value) == 1 ? value : KeyTemplate()[static_cast<size_t>(key)].defaultInt;
}

}  // namespace

CCornerDlg::CCornerDlg(int templateId, platform::Window* parent, ConfigHost& host)
    : CSubtabDialog(templateId, parent), owner_(host) {
    Bind(kAngleSlider, angleSlider);
    Bind(kTimeSlider, timeSlider);
    Bind(kEnableCheck, enableCheck);
    HandleNotify(kAngleSlider, platform::notify::kSliderMoved, [this] { OnHScroll(); });
    HandleNotify(kTimeSlider, platform::notify::kSliderMoved, [this] { OnHScroll(); });
    HandleCommand(kEnableCheck, [this] { OnEnable(); });
}

bool CCornerDlg::OnInitDialog() {
    CSubtabDialog::OnInitDialog();
    angleSlider.SetTicFreq(kTickEvery);
    const SliderSetting angle = ReadSliderSetting("LeanAngle");
    angleSlider.SetRange(angle.minimum, angle.maximum);
    ShowSlider(kAngleSlider, angle.initial);
    // The time's range is in time units, not divided into steps.
    const SliderSetting time = ReadSliderSetting("LeanTime");
    timeSlider.SetRange(time.minimum, time.maximum);
    timeSlider.SetTicFreq(kTickEvery);
    // The division turns time units into a position and drops the remainder: 100 / 30 gives
    // position 3, which is shown as 90.
    ShowSlider(kTimeSlider, time.initial / kTimeStep);
    enableCheck.SetCheck(true);
    return true;
}

// An id that is neither slider's is ignored.
void CCornerDlg::ShowSlider(int sliderId, int position) {
    if (sliderId == kTimeSlider) {
        timeSlider.SetPos(position);
        Item(kTimeEdit).SetText(QString::number(position * kTimeStep));
    } else if (sliderId == kAngleSlider) {
        angleSlider.SetPos(position);
        Item(kAngleEdit).SetText(QString::number(position));
    }
}

// Serves both sliders, so each move refreshes both numbers; setting the unmoved one to its own
// position changes nothing.
void CCornerDlg::OnHScroll() {
    ShowSlider(kAngleSlider, angleSlider.GetPos());
    ShowSlider(kTimeSlider, timeSlider.GetPos());
}

void CCornerDlg::OnEnable() {
    const bool on = enableCheck.GetCheck();
    angleSlider.Enable(on);
    timeSlider.Enable(on);
}

// One unreadable key falls back to its own template default, while a database that cannot be found
// or opened makes the whole record load its defaults. The database is closed on both paths.
void CCornerDlg::ReadLeanAngleKeys() {
    LeanAngleSettings& lean = settings->leanAngle;
    KeyDatabase db;
    const std::filesystem::path path = CardSettingFile(card_.Root(), "vantor.ini");
    if (path.empty() || OpenKeyDatabase(db, path) == 0) {
        CloseKeyDatabase(db);
        settings->LoadDefaults();
        return;
    }
    lean.enable = ReadKeyOrDefault(db, VtLeanAngleEnable);
    lean.angle = ReadKeyOrDefault(db, VtLeanAngleCritical);
    lean.time = ReadKeyOrDefault(db, VtLeanAngleCompareTime);
    CloseKeyDatabase(db);
}

bool CCornerDlg::LoadSettings() {
    if (!settings) return false;
    card_ = owner_.Card();
    ReadLeanAngleKeys();
    const LeanAngleSettings& lean = settings->leanAngle;
    // Only the value 1 counts as on; another value shows as unchecked and is saved as 0.
    enableCheck.SetCheck(lean.enable == 1);
    // Called directly so that the sliders follow the loaded check mark without waiting for a
    // click.
    OnEnable();
    ShowSlider(kAngleSlider, lean.angle);
    ShowSlider(kTimeSlider, lean.time / kTimeStep);
    return true;
}

void CCornerDlg::ControlsToRecord() {
    if (!settings) return;
    LeanAngleSettings& lean = settings->leanAngle;
    lean.enable = enableCheck.GetCheck() ? 1 : 0;
    lean.angle = angleSlider.GetPos();
    lean.time = timeSlider.GetPos() * kTimeStep;
}

bool CCornerDlg::WriteLeanAngleKeys(const std::filesystem::path& path) const {
    KeyDatabase db;
    if (OpenOrCreateKeyDatabase(db, path) == 0) return false;
    const LeanAngleSettings& lean = settings->leanAngle;
    bool written = WriteKeyInt(db, VtLeanAngleEnable, 0, lean.enable) == 1;
    // The write stands left of "&& written", so each key is still tried after an earlier one has
    // failed, and one failure is enough to make the result false.
    written = WriteKeyInt(db, VtLeanAngleCritical, 0, lean.angle) == 1 && written;
    written = WriteKeyInt(db, VtLeanAngleCompareTime, 0, lean.time) == 1 && written;
    // The close comes first for the same reason: it has to happen even after a failed write, and a
    // close that fails makes the save fail too.
    return CloseKeyDatabase(db) == 1 && written;
}

bool CCornerDlg::SaveSettings() {
    if (!settings) return false;
    ControlsToRecord();
    const bool saved = owner_.SaveOnCard(
        card_, SettingFileSave("vantor.ini", [this](const auto&, const std::filesystem::path& database) {
            return WriteLeanAngleKeys(database);
        }));
    if (!saved) return false;
    platform::ShowMessageBox(Widget(), TranslateText("Lean Angle configuration successfully completed"), {},
                             platform::mb::kOk);
    return true;
}
