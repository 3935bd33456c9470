/*
 * Edits the mobile-network settings of a chosen drive, or changes the system password, in one page
 * with two modes. Choosing a drive loads its file into the shared record, fills the edits from it
 * and returns to network mode; the drive stays in card_, which Save later writes to. Save first
 * copies the edits back to the record and then follows the checked radio button. The text edits
 * live in a map by control id, and one table ties them to record fields, so loading, saving and
 * limiting their texts are loops over that table.
 */
#include "ui/config/my3g_config_dlg.h"

#include "app/app_environment.h"
#include "app/controls/translate.h"
#include "platform/core/card_entry.h"
#include "platform/qt/user_prompts.h"
#include "ui/config/net3g_file.h"

namespace {

// Each edit, the record field it shows and its most characters.
struct TextBinding {
    int id;
    std::string Net3GSettings::*field;
    int maxChars;
};
// The limits match the byte counts that net3g_file.cpp writes for these fields, but they count
// characters: a user name of 30 two-byte letters fits the edit, while only its first 15 letters
// fit the 30 bytes written. The port is missing here because it is a number; it is bound and
// converted separately.
const TextBinding kTextBindings[] = {
    {1092, &Net3GSettings::password, 16},          {1002, &Net3GSettings::serverAddress, 64},
    {1004, &Net3GSettings::apn, 64},               {1016, &Net3GSettings::dialUpNumber, 16},
    {2109, &Net3GSettings::userName, 30},          {1019, &Net3GSettings::systemPassword, 20},
    {1023, &Net3GSettings::oldSystemPassword, 20}, {1024, &Net3GSettings::newSystemPassword, 20},
    {1026, &Net3GSettings::confirmSystemPassword, 20},
};
// Includes both save buttons (1005 and 1), so disabling the network controls also blocks saving.
const int kNetworkControlIds[] = {1005, 1, 2109, 1092, 1002, 1003, 1004, 1016, 1017, 1019};
const int kPasswordFieldIds[] = {1023, 1024, 1026};
const int kSaveButtonIds[] = {1005, 1};

const PageCaption kCaptions[] = {{1006, "Removable Storage"}, {1013, ""},
                             {1007, "UserName:"},         {1084, "Password:"},
                             {1009, "Server Address:"},   {1011, "Server Port:"},
                             {1012, "APN:"},              {1015, "Dial-Up Number:"},
                             {1017, "3G On/Off:"},        {1005, "Save"},
                             {1, "OK"},                   {2, "Cancel"}};

// Lies just outside the range that Save accepts, so a number too large is refused there instead of
// wrapping into a valid port.
constexpr int kPortOutOfRange = 65536;

// The port an edit of digits names: 0 when empty, kPortOutOfRange for any number above 65535.
int PortOfText(const QString& text) {
    if (text.isEmpty()) return 0;
    bool number = false;
    // "8080" gives 8080 and "70000" gives kPortOutOfRange. Digits too many for 64 bits fail the
    // conversion and end up as kPortOutOfRange too.
    const qulonglong port = text.toULongLong(&number);
    return number && port <= 65535 ? int(port) : kPortOutOfRange;
}

}  // namespace

CMy3GConfigDlg::CMy3GConfigDlg(int templateId, platform::Window* parent, ConfigHost& host)
    : CSubtabDialog(templateId, parent), owner_(host) {
    Bind(kDriveList, driveList);
    Bind(kOtherDriveList, otherDriveList);
    Bind(kSwitchCheck, switchCheck);
    Bind(kNetworkRadio, networkRadio);
    Bind(kPasswordRadio, passwordRadio);
    for (const TextBinding& binding : kTextBindings) Bind(binding.id, edits_[binding.id]);
    Bind(kServerPortEdit, edits_[kServerPortEdit]);
    HandleNotify(kDriveList, platform::notify::kSelChange, [this] { OnSelchangeDrive(); });
    HandleNotify(kDriveList, platform::notify::kDropDown, [this] { OnDropdownDrive(); });
    // Going back to network mode reads the drive's file again, which replaces whatever was typed
    // but not saved.
    HandleCommand(kNetworkRadio, [this] { OnSelchangeDrive(); });
    HandleCommand(kPasswordRadio, [this] { OnPasswordMode(); });
    HandleCommand(kSaveButton, [this] { SaveFromPage(); });
    for (int id : kPasswordFieldIds) HandleNotify(id, platform::notify::kEditChange, [this] { OnPasswordFieldChange(); });
    HandleNotify(kDialUpEdit, platform::notify::kEditChange, [this] { OnDialUpChange(); });
}

bool CMy3GConfigDlg::OnInitDialog() {
    CSubtabDialog::OnInitDialog();
    if (Widget()->isWindow()) Widget()->setWindowIcon(owner_.Icon());
    for (const TextBinding& binding : kTextBindings) edits_.at(binding.id).SetLimitText(binding.maxChars);
    SetCaptions(kCaptions);
    switchCheck.SetCheck(true);
    // Neither mode can be chosen until OnSelchangeDrive has handled a drive.
    Item(kNetworkRadio).Enable(false);
    Item(kPasswordRadio).Enable(false);
    EnablePasswordFields(false);
    // Fills the record only; the edits are not refreshed from it here.
    if (settings) LoadNet3GDefaults(settings->net3g);
    return true;
}

void CMy3GConfigDlg::EnableNetworkControls(bool enable) {
    for (int id : kNetworkControlIds) Item(id).Enable(enable);
}

void CMy3GConfigDlg::EnablePasswordFields(bool enable) {
    for (int id : kPasswordFieldIds) Item(id).Enable(enable);
}

// The status line is the caption of the network radio button.
void CMy3GConfigDlg::ShowStatus(const QString& status) { Item(kNetworkRadio).SetText(status); }

void CMy3GConfigDlg::FillDriveList() { FillDrives(driveList, owner_.ReadDisks()); }

void CMy3GConfigDlg::SelectDrive(const std::string& rootText) { SelectDriveByText(driveList, rootText); }

// Opening the list rereads the disks, which drops the previous choice, so the fields are reset and
// the network controls, with the save buttons, stay disabled until a drive is chosen and
// OnSelchangeDrive loads it.
void CMy3GConfigDlg::OnDropdownDrive() {
    driveList.ResetContent();
    otherDriveList.ResetContent();
    const platform::DriveLists lists = platform::ListDrives(owner_.ReadDisks(), false);
    AddDrives(driveList, lists.removable);
    AddDrives(otherDriveList, lists.local);
    if (!settings) return;
    ResetNet3GSettings(settings->net3g);
    switchCheck.SetCheck(true);
    RecordToControls(settings);
    EnableNetworkControls(false);
    ShowStatus(TranslateText("3G Net Configuration - "));
}

// Returns true even when no drive is selected or its file could not be loaded; the status text
// tells the user about the file.
bool CMy3GConfigDlg::LoadSettings() {
    OnSelchangeDrive();
    return true;
}

void CMy3GConfigDlg::OnSelchangeDrive() {
    if (!settings) return;
    Net3GSettings& net3g = settings->net3g;
    const std::string drive = SelectedDrive(driveList);
    // Without a drive the record takes the defaults and the controls are left as they are.
    if (drive.empty()) {
        LoadNet3GDefaults(net3g);
        return;
    }
    card_ = platform::CardFolder(drive);
    // The result is also true for a folder that has no valid file but can take a new one, so
    // settings can be entered for a fresh card.
    EnableNetworkControls(LoadNet3GFile(net3g, drive));
    ShowStatus(QString::fromStdString(net3g.status));
    Item(kNetworkRadio).Enable(true);
    Item(kPasswordRadio).Enable(true);
    CheckRadioButton(kNetworkRadio, kPasswordRadio, kNetworkRadio);
    EnablePasswordFields(false);
    RecordToControls(settings);
}

void CMy3GConfigDlg::RecordToControls(SettingsRecord* record) {
    if (!record || !settings) return;
    switchCheck.SetCheck(record->net3g.enable3G == 1);
    const Net3GSettings& net3g = settings->net3g;
    for (const TextBinding& binding : kTextBindings) {
        edits_.at(binding.id).SetText(QString::fromStdString(net3g.*binding.field));
    }
    edits_.at(kServerPortEdit).SetText(QString::number(net3g.serverPort));
}

// A port that cannot be used is stored as 0 or 65536, which leaves the refusal to Save.
void CMy3GConfigDlg::ControlsToRecord() {
    if (!settings) return;
    Net3GSettings& net3g = settings->net3g;
    net3g.enable3G = switchCheck.GetCheck() ? 1 : 0;
    for (const TextBinding& binding : kTextBindings) net3g.*binding.field = EditText(binding.id).toStdString();
    net3g.serverPort = PortOfText(EditText(kServerPortEdit));
}

// Refused and Failed both become false here; SaveFromPage calls Save itself because it needs to
// tell them apart.
bool CMy3GConfigDlg::SaveSettings() { return Save() == SaveOutcome::Saved; }

CMy3GConfigDlg::SaveOutcome CMy3GConfigDlg::Save() {
    const std::string drive = SelectedDrive(driveList);
    if (!settings || drive.empty()) return SaveOutcome::Failed;
    Net3GSettings& net3g = settings->net3g;
    ControlsToRecord();
    if (networkRadio.GetCheck()) {
        // Checked before the card is touched: an empty edit arrives as 0 and an oversized number
        // as 65536, and both stop here.
        if (net3g.serverPort < 1 || net3g.serverPort > 65535) {
            platform::ShowMessageBox(Widget(), TranslateText("The server port number is wrong."), {},
                                     platform::mb::kOk);
            return SaveOutcome::Refused;
        }
        // SaveNet3GFile builds its own path from the root, so the path handed to the inner
        // callback is not used. The record is captured by reference because the call also sets its
        // status, which is shown below.
        const bool saved = owner_.SaveOnCard(card_, [&net3g](const std::filesystem::path& root) {
            return std::vector<cardfiles::FileWrite>{{platform::CardEntry(root, kNet3GFileName),
                                                      [&net3g, root](const auto&) {
                                                          return SaveNet3GFile(net3g, root);
                                                      }}};
        });
        // Written, but no longer on the card at its root, is not saved.
        if (!saved) net3g.status = Net3GStatus("Create Failed!");
        if (saved) {
            platform::ShowMessageBox(
                Widget(), TranslateText("3G Net Configuration - ") + TranslateText("Saved!"), {}, platform::mb::kOk);
        }
        ShowStatus(QString::fromStdString(net3g.status));
        return saved ? SaveOutcome::Saved : SaveOutcome::Failed;
    }
    // Only a chosen password mode writes: before any drive was handled neither mode is.
    if (!passwordRadio.GetCheck()) return SaveOutcome::Failed;
    // While typing only the lengths are compared, so "1234" and "1235" enable the save buttons and
    // are told apart here.
    if (net3g.newSystemPassword != net3g.confirmSystemPassword) {
        platform::ShowMessageBox(Widget(), TranslateText("The passwords you entered do not match."), {},
                                 platform::mb::kOk);
        return SaveOutcome::Refused;
    }
    // A malformed key does not stop the save: the user is told, and the key that was returned is
    // used.
    bool keyMalformed = false;
    const std::array<uint8_t, 24> key = SystemPasswordKey(&keyMalformed);
    if (keyMalformed) {
        platform::ShowMessageBox(
            Widget(), TranslateText("The system password key in Config.ini is not valid; the recorder's key is used."),
            {}, platform::mb::kOk | platform::mb::kIconExclamation);
    }
    const bool saved = owner_.SaveOnCard(
        card_, [&](const std::filesystem::path& root) { return SystemPasswordFiles(net3g, root, key); });
    if (!saved) return SaveOutcome::Failed;
    platform::ShowMessageBox(Widget(), TranslateText("3G Net Configuration") + TranslateText("Password Saved!"), {},
                             platform::mb::kOk);
    return SaveOutcome::Saved;
}

bool CMy3GConfigDlg::SaveFromPage() {
    // Has to be read before Save: if the count has grown afterwards, the user has already heard
    // that the card is gone and no second message is shown.
    const int goneTold = owner_.CardGoneTold();
    const SaveOutcome outcome = Save();
    // Refused input and a card gone were told of already: one message a save.
    if (outcome == SaveOutcome::Failed && owner_.CardGoneTold() == goneTold) ShowSaveFailed(Widget());
    return outcome == SaveOutcome::Saved;
}

// The page closes only after a successful save, so refused or failed input stays on screen to be
// mended.
void CMy3GConfigDlg::OnOK() {
    if (SaveFromPage()) CSubtabDialog::OnOK();
}

// The first call also disables the save buttons; they come back when a password field changes and
// OnPasswordFieldChange finds equal lengths.
void CMy3GConfigDlg::OnPasswordMode() {
    EnableNetworkControls(false);
    ShowStatus(TranslateText("3G Net Configuration - "));
    EnablePasswordFields(true);
}

// Two empty fields count as equal in length. The contents are compared later, in Save.
void CMy3GConfigDlg::OnPasswordFieldChange() {
    ControlsToRecord();
    const bool sameLength = EditText(kNewPasswordEdit).size() == EditText(kConfirmPasswordEdit).size();
    for (int id : kSaveButtonIds) Item(id).Enable(sameLength);
}

// For example, "+49 30#5" becomes "4930#5".
void CMy3GConfigDlg::OnDialUpChange() {
    const QString typed = EditText(kDialUpEdit);
    QString kept;
    for (QChar c : typed) {
        if ((c >= u'0' && c <= u'9') || c == u'#' || c == u'*') kept += c;
    }
    if (settings) settings->net3g.dialUpNumber = kept.toStdString();
    // The edit is rewritten only if something was removed. Should that raise another change, the
    // next pass finds nothing to remove and the chain ends.
    if (kept != typed) edits_.at(kDialUpEdit).SetText(kept);
}
