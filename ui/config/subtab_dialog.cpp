/*
 * Gives the settings pages their shared behaviour: skin, captions, drive lists and save messages.
 * Drives are handled by their root text throughout, so a selection can be carried between lists
 * that order their items differently. The container uses the static fill and failure message for
 * itself too, so both show the same drives and wording.
 */
#include "ui/config/subtab_dialog.h"

#include "app/controls/skin_style.h"
#include "app/controls/translate.h"
#include "platform/qt/user_prompts.h"

CSubtabDialog::CSubtabDialog(int templateId, platform::Window* parent) : Dialog(templateId, parent) {}

bool CSubtabDialog::OnInitDialog() {
    if (Widget() && Widget()->isWindow()) skin::ApplyDialogSkin(Widget());
    return true;
}

void CSubtabDialog::SelectDriveByText(platform::ComboBox& list, const std::string& rootText) {
    const QString text = QString::fromStdString(rootText);
    int found = -1;
    // Stops at the first match; found stays -1 when the text is missing, and selecting -1 clears
    // the list, so no other drive is left looking chosen.
    for (int item = 0; item < list.GetCount() && found < 0; ++item) {
        if (list.GetLBText(item) == text) found = item;
    }
    list.SetCurSel(found);
}

void CSubtabDialog::AddDrives(platform::ComboBox& list, const std::vector<platform::DriveEntry>& drives) {
    for (const platform::DriveEntry& drive : drives) list.AddString(QString::fromStdString(drive.rootText));
}

void CSubtabDialog::FillDrives(platform::ComboBox& list, const std::vector<platform::DiskInfo>& disks) {
    // Emptying comes first because AddDrives only appends; a second fill would otherwise list the
    // drives twice.
    list.ResetContent();
    const platform::DriveLists lists = platform::ListDrives(disks, false);
    AddDrives(list, lists.removable);
    AddDrives(list, lists.local);
    list.SetCurSel(-1);
}

std::string CSubtabDialog::SelectedDrive(platform::ComboBox& list) {
    const int item = list.GetCurSel();
    // The index is tested first, as -1 means no selection and has no text to read.
    return item >= 0 ? list.GetLBText(item).toStdString() : std::string();
}

void CSubtabDialog::SetCaptions(std::span<const PageCaption> captions) {
    for (const PageCaption& caption : captions) Item(caption.id).SetText(TranslateText(caption.english));
}

void CSubtabDialog::ShowSaved(const char* pageTitle) {
    platform::ShowMessageBox(Widget(), TranslateText(pageTitle) + " " + TranslateText("Saved!"), {}, platform::mb::kOk);
}

void CSubtabDialog::ShowSaveFailed(QWidget* parent) {
    platform::ShowMessageBox(parent, TranslateText("Save Disk Configuration Failed"), {},
                             platform::mb::kOk | platform::mb::kIconStop);
}
