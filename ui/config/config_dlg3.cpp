/*
 * Edits the Mobileye link state and its four warning values, held in the record as an array of
 * numbers. LoadSettings remembers the card, reads its file into that array and shows it, which
 * also makes the page usable for the first time. The two radios decide whether the value lists can
 * be changed. SaveSettings gathers the controls and writes to the remembered card.
 */
#include "ui/config/config_dlg3.h"

#include "app/controls/skin_style.h"
#include "app/settings/side_files.h"
#include "ui/config/base_config_values.h"
#include "ui/config/page_card.h"
#include "ui/config/page_lists.h"

namespace {

const PageCaption kCaptions[] = {{1011, "Mobileye Link Setting"}, {1028, "Mobileye Not Connect"},
                             {1029, "Mobileye Connect"}, {1030, "LDW"}, {1031, "HW1MSG"}, {1032, "Times"},
                             {1033, "Seconds"}, {1035, "Car Times"}, {1034, "Seconds"}};

// The number a list's selected item starts with; 0 without a selection.
int SelectedNumber(const platform::ComboBox& list) {
    // The number is read from the item's text, so the result does not depend on the list's first
    // value or step.
    const int item = list.GetCurSel();
    return item >= 0 ? LeadingInteger(list.GetLBText(item).toStdString()) : 0;
}

}  // namespace

CConfigDlg3::CConfigDlg3(int templateId, platform::Window* parent, ConfigHost& host)
    : CSubtabDialog(templateId, parent), owner_(host) {
    Bind(kLdwTimesList, ldwTimes);
    Bind(kLdwSecondList, ldwSecond);
    Bind(kHw1TimesList, hw1Times);
    Bind(kHw1SecondList, hw1Second);
    Bind(kNotConnectRadio, notConnect);
    Bind(kConnectRadio, connect);
    Bind(kHeading, heading_);
    // A click changes just what is enabled; the record learns of the choice in ControlsToRecord.
    HandleCommand(kNotConnectRadio, [this] { EnableValues(false); });
    HandleCommand(kConnectRadio, [this] { EnableValues(true); });
}

bool CConfigDlg3::OnInitDialog() {
    CSubtabDialog::OnInitDialog();
    SetCaptions(kCaptions);
    RecordToControls(settings);
    FillLists();
    CheckRadioButton(kNotConnectRadio, kConnectRadio, kConnectRadio);
    skin::StyleSectionTitle(heading_);
    // Nothing is offered before a card's file was read.
    notConnect.Enable(false);
    connect.Enable(false);
    for (platform::ComboBox* list : {&ldwTimes, &ldwSecond, &hw1Times, &hw1Second}) list->Enable(false);
    return true;
}

void CConfigDlg3::FillLists() {
    FillNumberList(ldwTimes, 3, 7, 2);
    FillNumberList(ldwSecond, 30, 90, 30);
    // Fills "0.1" to "0.9", so a row is one less than its number of tenths; showing and storing
    // both depend on that.
    FillTenthsList(hw1Times, 1, 9);
    FillNumberList(hw1Second, 1, 10, 1);
}

void CConfigDlg3::RecordToControls(SettingsRecord* record) {
    (void)record;  // the page always shows its own record
    if (!settings) return;
    const MobileyeImage& image = settings->mobileye;
    SelectComboByReal(ldwTimes, static_cast<int>(image[kMobileyeLdwTimes]));
    SelectComboByReal(ldwSecond, static_cast<int>(image[kMobileyeLdwSecond]));
    SelectComboByReal(hw1Second, static_cast<int>(image[kMobileyeHw1Second]));
    // HW1_Times counts tenths from 1: item 0 is "0.1". A value outside the list leaves no selection.
    hw1Times.SetCurSel(static_cast<int>(image[kMobileyeHw1Times]) - 1);
    // Any stored number other than 1 counts as not connected.
    const bool connected = image[kMobileyeIsConnect] == 1;
    CheckRadioButton(kNotConnectRadio, kConnectRadio, connected ? kConnectRadio : kNotConnectRadio);
    // Called after the radios are set, so that the lists agree with the state shown.
    EnableValues(connected);
}

void CConfigDlg3::ControlsToRecord() {
    if (!settings) return;
    MobileyeImage& image = settings->mobileye;
    // A list without a selection stores 0 here.
    image[kMobileyeLdwTimes] = static_cast<uint32_t>(SelectedNumber(ldwTimes));
    image[kMobileyeLdwSecond] = static_cast<uint32_t>(SelectedNumber(ldwSecond));
    // Reverses the row shift: "0.3" is row 2 and stores 3. No selection is -1 and stores 0, which
    // RecordToControls shows as no selection again.
    image[kMobileyeHw1Times] = static_cast<uint32_t>(hw1Times.GetCurSel() + 1);
    image[kMobileyeHw1Second] = static_cast<uint32_t>(SelectedNumber(hw1Second));
    // Two separate tests, so with neither radio checked the array keeps its earlier state.
    if (notConnect.GetCheck()) image[kMobileyeIsConnect] = 0;
    if (connect.GetCheck()) image[kMobileyeIsConnect] = 1;
}

void CConfigDlg3::EnableValues(bool on) {
    // The radios are enabled whatever the argument, otherwise choosing "not connected" would leave
    // no way back.
    notConnect.Enable(true);
    connect.Enable(true);
    for (platform::ComboBox* list : {&ldwTimes, &ldwSecond, &hw1Times, &hw1Second}) list->Enable(on);
}

bool CConfigDlg3::LoadSettings() {
    if (!settings) return false;
    card_ = owner_.Card();
    if (const std::filesystem::path folder = CardSettingFolder(card_.Root()); !folder.empty()) {
        ReadMobileyeFile(settings->mobileye, folder);  // a missing or damaged file leaves the defaults
    }
    // Runs with or without a file, so the page becomes usable even when the card has no setting
    // folder.
    RecordToControls(settings);
    return true;
}

bool CConfigDlg3::SaveSettings() {
    if (!settings) return false;
    ControlsToRecord();
    const bool saved = owner_.SaveOnCard(
        card_, SettingFileSave(kMobileyeFileName, [this](const std::filesystem::path& folder, const auto&) {
            return WriteMobileyeFile(settings->mobileye, folder);
        }));
    // The confirmation appears only after a successful write; the record keeps the edited values
    // either way.
    if (!saved) return false;
    ShowSaved("Mobileye Configuration");
    return true;
}
