/*
 * Edits the beep and voice switches, the trigger values and the prompt volume. The controls stay
 * disabled until LoadSettings has remembered the card, read its file into the record and shown it.
 * Switch states pass through editFlags, a working copy that RecordToControls fills and
 * ControlsToRecord hands over with CommitBeepVoiceFlags. SaveSettings writes to the card that
 * LoadSettings remembered.
 */
#include "ui/config/config_dlg2.h"

#include "app/controls/skin_style.h"
#include "ui/config/base_config_values.h"
#include "ui/config/page_card.h"
#include "ui/config/page_lists.h"

namespace {

constexpr int kGForceItems = 21;  // "0.0" to "2.0"

// The event labels in event order, then the section titles and column heads.
const PageCaption kCaptions[] = {
    {1013, "Start Reccord"}, {1014, "GPS Got Message"}, {1015, "Software Update"}, {1016, "Ending Record"},
    {1017, "GPS Warning"}, {1018, "No SD Card"}, {1019, "SD Error"}, {1020, "Cam1 Error"}, {1021, "Cam2 Error"},
    {1066, "Machion Error"}, {1022, "Gsensor Trigger"}, {1023, "Rapidly Trigger"}, {1028, "Brakes Trigger"},
    {1024, "Handle Trigger"}, {1025, "Over Speed Call"}, {1026, "Over Speed Call(Free Way)"},
    {1027, "Idle OverTime"}, {1069, "minute"}, {1005, "Initial Setting"}, {1007, "Warning Setting"},
    {1009, "Trigger Setting"}, {1575, "BeepVolume"}, {1072, "Beep"}, {1073, "Beep"}, {1074, "Beep"},
    {1602, "Voice"}, {1075, "Voice"}, {1076, "Voice"}, {1070, "min"}, {1071, "max"}};
const int kSectionTitleIds[] = {1009, 1575, 1007, 1005};

// The stored value of an item of the "Handle Trigger" list: its tenths of a g in 1/256 g, cut toward zero (no
// selection, -1, gives -25).
int GForceValue(int item) { return item * 256 / 10; }

}  // namespace

CConfigDlg2::CConfigDlg2(int templateId, platform::Window* parent, ConfigHost& host)
    : CSubtabDialog(templateId, parent), owner_(host) {
    // A default object, created just to read the control ids it carries.
    const BeepVoiceSettings ids;
    for (size_t i = 0; i < switches_.size(); ++i) Bind(ids.checkBoxIds[i], switches_[i]);
    for (int i = 0; i < kValueLists; ++i) Bind(ids.valueControlIds[i], valueLists_[static_cast<size_t>(i)]);
    // The entry behind the six lists belongs to the volume slider; the values array is laid out in
    // the same way.
    Bind(ids.valueControlIds[kValueLists], volume);
    // The index operator creates each label inside the map, and map elements do not move when
    // others are added, so a bound label keeps its address.
    for (int id : kSectionTitleIds) Bind(id, sectionTitles_[id]);
}

bool CConfigDlg2::OnInitDialog() {
    CSubtabDialog::OnInitDialog();
    SetCaptions(kCaptions);
    // The lists need their items before RecordToControls can select any of them.
    FillValueLists();
    RecordToControls(settings);
    for (auto& [id, title] : sectionTitles_) skin::StyleSectionTitle(title);
    EnableControls(false);
    return true;
}

void CConfigDlg2::FillValueLists() {
    FillNumberList(ValueList(0), 5, 15, 1);
    FillNumberList(ValueList(1), 5, 15, 1);
    // The row number equals the tenths of a g, which GForceValue depends on; another first item or
    // step would change the stored values.
    FillTenthsList(ValueList(kGForceValue), 0, kGForceItems - 1);
    FillNumberList(ValueList(3), 40, 80, 5);
    FillNumberList(ValueList(4), 60, 120, 5);
    FillNumberList(ValueList(5), 0, 60, 5);
    volume.SetRange(0, 100);
    volume.SetPos(50);
}

void CConfigDlg2::RecordToControls(SettingsRecord* record) {
    (void)record;  // the page always shows its own record
    if (!settings) return;
    BeepVoiceSettings& beep = settings->beepVoice;
    // Bounded by the record's own count and by the number of switches on the page, whichever is
    // smaller.
    for (int event = 0; event < beep.count && event < kBeepVoiceEvents; ++event) {
        for (int kind = 0; kind < 2; ++kind) {
            beep.editFlags[event][kind] = beep.flags[event][kind];
            // Switches lie in pairs by event: event 3 has its beep at index 6 and its voice at
            // index 7.
            Switch(2 * event + kind).SetCheck(beep.editFlags[event][kind] != 0);
        }
    }
    for (int i = 0; i < kValueLists; ++i) SelectComboByReal(ValueList(i), beep.values[i]);
    // Looks for the row whose converted value equals the stored one and replaces the choice made
    // by the general loop above. A stored 128 finds row 5 (5 * 256 / 10). A value between two
    // rows, such as 100 between 76 and 102, matches none and shows row 0.
    int gForceItem = 0;
    while (gForceItem < kGForceItems && GForceValue(gForceItem) != beep.values[kGForceValue]) ++gForceItem;
    ValueList(kGForceValue).SetCurSel(gForceItem < kGForceItems ? gForceItem : 0);
    volume.SetPos(beep.values[kValueLists]);
}

void CConfigDlg2::ControlsToRecord() {
    if (!settings) return;
    BeepVoiceSettings& beep = settings->beepVoice;
    for (int event = 0; event < beep.count && event < kBeepVoiceEvents; ++event) {
        for (int kind = 0; kind < 2; ++kind) beep.editFlags[event][kind] = Switch(2 * event + kind).GetCheck() ? 1 : 0;
    }
    for (int i = 0; i < kValueLists; ++i) {
        const int item = ValueList(i).GetCurSel();
        beep.values[i] = item >= 0 ? LeadingInteger(ValueList(i).GetLBText(item).toStdString()) : 0;
    }
    // Overwrites what the loop stored for this list, since the leading integer of "0.5" is just 0;
    // row 5 stores 128.
    beep.values[kGForceValue] = GForceValue(ValueList(kGForceValue).GetCurSel());
    beep.values[kValueLists] = volume.GetPos();
    // Has to follow the first loop, which changes editFlags and leaves flags untouched.
    beep.CommitBeepVoiceFlags();
}

void CConfigDlg2::EnableControls(bool on) {
    for (platform::Button& box : switches_) box.Enable(on);
    for (platform::ComboBox& list : valueLists_) list.Enable(on);
    volume.Enable(on);
}

bool CConfigDlg2::LoadSettings() {
    if (!settings) return false;
    card_ = owner_.Card();
    if (const std::filesystem::path folder = CardSettingFolder(card_.Root()); !folder.empty()) {
        settings->beepVoice.ReadBeepVoiceFile(folder);  // a missing or damaged file leaves the defaults
    }
    RecordToControls(settings);
    // Also reached when the card has no setting folder, so the record's present values can then be
    // edited.
    EnableControls(true);
    return true;
}

bool CConfigDlg2::SaveSettings() {
    if (!settings) return false;
    ControlsToRecord();
    const bool saved = owner_.SaveOnCard(
        card_, SettingFileSave(kBeepVoiceFileName, [this](const std::filesystem::path& folder, const auto&) {
            return settings->beepVoice.WriteBeepVoiceFile(folder);
        }));
    // A failed save shows no success message, but the record already holds the edited values.
    if (!saved) return false;
    ShowSaved("BeepVoice Configuration");
    return true;
}
