// The settings dialog (resource 104): a drive list, one tab page per settings area of the recorder, Save and
// Cancel. Every page edits the one settings record the dialog owns; Save saves the page shown. Nothing is saved on
// closing. Opened modally by the main window after its playback password check.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "app/settings/settings_record.h"
#include "platform/qt/dialog.h"
#include "platform/qt/standard_controls.h"
#include "ui/config/config_host.h"
#include "ui/config/settings_pages.h"
#include "ui/config/subtab_dialog.h"

class TabConfigDlg : public platform::Dialog {
public:
    static constexpr int kTemplateId = 104;
    enum Control { kDriveList = 1801, kDrivePicture = 1100, kTabs = 1002, kSaveButton = 1079 };
    // Where every page sits inside the tab control, in pixels.
    static constexpr QRect kPageRect{8, 28, 735, 418};

    // pageTable: the pages offered, in tab order (tests hand their own).
    TabConfigDlg(ConfigHost& host, platform::Window* parent,
                 std::span<const SettingsPageRow> pageTable = SettingsPages());

    bool OnInitDialog() override;
    // Only the page of the chosen tab is shown; Save and Cancel hide on a page that has its own.
    void OnSelchangeTab();
    // Opens the chosen drive; when the card counts as unlocked the pages load its settings and the pages with
    // drive lists of their own follow it.
    void OnSelchangeDrive();
    // Every page loads its settings, while the card counts as unlocked.
    void ReloadPages();
    // Refills the dialog's drive list and those of the pages; the selection is lost and no drive is opened.
    void OnDropdownDrive();
    // Saves the page shown; a page that cannot save is reported here.
    void OnSave();
    // Asks for the playback password while the card counts as locked; false (Save disabled) when refused.
    bool EnsureUnlocked();

    ConfigHost& mainDlg;
    SettingsRecord settings;
    std::vector<std::unique_ptr<CSubtabDialog>> pages;  // tab order: tab index = position
    int playerPageIndex = -1;  // the page that hides Save and Cancel; -1 when absent
    std::string drivePath;     // the drive the main window opened last; set by the opener before showing

    platform::ComboBox driveList;
    platform::TabCtrl tabCtrl;

private:
    void BuildPages();
    void FillDriveList();
    // Selects the drive list entry with that text; false when it is not listed.
    bool SelectDriveEntry(const std::string& rootText);
    void ShowTitle(bool withCardRoot);

    std::span<const SettingsPageRow> pageTable_;
};
