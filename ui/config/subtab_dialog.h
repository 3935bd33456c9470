// The base of every settings page: a child dialog inside the settings dialog's tab control that shows and edits
// the dialog's one settings record. The container and the pages themselves call the four page operations. As
// every child dialog, a page leaves Escape and Enter to the dialog that holds it: Escape cancels the container,
// never the page alone.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "app/settings/settings_record.h"
#include "platform/core/card_folder.h"
#include "platform/core/drives.h"
#include "platform/qt/dialog.h"
#include "platform/qt/standard_controls.h"

// A control's English caption, translated when the page sets it.
struct PageCaption {
    int id;
    const char* english;
};

class CSubtabDialog : public platform::Dialog {
public:
    CSubtabDialog(int templateId, platform::Window* parent);

    // ---- Page operations, in this order ----
    // Saves what the page edits; true when saved. A page that saves successfully shows its own confirmation.
    virtual bool SaveSettings() { return true; }
    // Loads the page's settings from the open card (the container ignores the result).
    virtual bool LoadSettings() { return true; }
    virtual void RecordToControls(SettingsRecord* record) { (void)record; }
    virtual void ControlsToRecord() {}

    // ---- Pages with a drive list of their own ----
    // Refills the page's drive list (its selection is lost).
    virtual void FillDriveList() {}
    // Selects the entry whose text is rootText in the page's drive list, none when it is not listed. The
    // container hands its drive by text, never by position: the page may order its list differently.
    virtual void SelectDrive(const std::string& rootText) { (void)rootText; }
    // The page's own handling of the drive selected in its list; the container calls it after SelectDrive when
    // it has opened a drive.
    virtual void OnSelchangeDrive() {}

    // The report of a save that failed, as the settings dialog gives it.
    static void ShowSaveFailed(QWidget* parent);

    // Gives the page the player's skin when it is a window of its own (inside the container it inherits it).
    bool OnInitDialog() override;

    SettingsRecord* settings = nullptr;  // the container's record; not owned

    // Adds the drives' root texts to a drive list, in their order.
    static void AddDrives(platform::ComboBox& list, const std::vector<platform::DriveEntry>& drives);
    // Refills a drive list with the removable volumes, then the volumes of USB disks, none selected; a disk that
    // holds the system is never listed.
    static void FillDrives(platform::ComboBox& list, const std::vector<platform::DiskInfo>& disks);
    // The selected item's text; empty when none is selected.
    static std::string SelectedDrive(platform::ComboBox& list);

protected:
    void SetCaptions(std::span<const PageCaption> captions);
    // The confirmation of a successful save: the page's title and "Saved!", each translated.
    void ShowSaved(const char* pageTitle);
    // Selects the item with that text in a drive list, or clears the selection.
    static void SelectDriveByText(platform::ComboBox& list, const std::string& rootText);
    // The card the page read its settings from, noted as it reads them (the owner's card, or the drive of the
    // page's own list); its saves go to that card or nowhere (SettingsOwner::SaveOnCard).
    platform::CardFolder card_;
};
