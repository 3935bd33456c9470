/*
 * Runs the settings dialog: builds the pages from the table, opens the chosen drive through the
 * host, and lets the pages load from and save to cards. All pages end up sharing the one settings
 * record owned here. A page's position in the page list equals its tab index, and tab switching
 * relies on that. Opening a drive goes in a fixed order: the host opens it, the pages reload, then
 * each page's own drive list follows. Loading and saving both depend on the host's playback lock.
 */
#include "ui/config/tab_config_dlg.h"

#include "app/app_environment.h"
#include "app/controls/skin_style.h"
#include "app/controls/translate.h"

namespace {

constexpr int kCardSource = 0;
constexpr int kBackupFileSource = 1;

}  // namespace

TabConfigDlg::TabConfigDlg(ConfigHost& host, platform::Window* parent, std::span<const SettingsPageRow> pageTable)
    : Dialog(kTemplateId, parent), mainDlg(host), settings(&host), pageTable_(pageTable) {
    settings.profileIndex = 0;
    Bind(kDriveList, driveList);
    Bind(kTabs, tabCtrl);
    HandleNotify(kTabs, platform::notify::kTabSelChange, [this] { OnSelchangeTab(); });
    HandleNotify(kDriveList, platform::notify::kSelChange, [this] { OnSelchangeDrive(); });
    HandleNotify(kDriveList, platform::notify::kDropDown, [this] { OnDropdownDrive(); });
    HandleCommand(kSaveButton, [this] { OnSave(); });
}

bool TabConfigDlg::OnInitDialog() {
    QWidget* window = Widget();
    skin::ApplyDialogSkin(window);
    window->setWindowIcon(mainDlg.Icon());
    // The card's root goes into the title only when a disk is open and the source is not a backup
    // file.
    const bool cardOpen = mainDlg.DiskNumber() != -1 && mainDlg.SourceKind() != kBackupFileSource;
    ShowTitle(cardOpen && !mainDlg.CardRoot().empty());
    Item(kSaveButton).SetText(TranslateText("Save"));
    Item(platform::kIdCancel).SetText(TranslateText("Cancel"));
    Item(kSaveButton).Enable(true);

    BuildPages();
    // Pages created with a fresh record or none get the shared record here, before anything is
    // loaded into them.
    for (auto& page : pages) page->settings = &settings;

    if (!drivePath.empty()) {
        // Filling the lists clears their selection, so it must come before the drive is selected
        // in the container and in the pages.
        OnDropdownDrive();
        mainDlg.SetSourceKind(kCardSource);
        SelectDriveEntry(drivePath);
        for (auto& page : pages) page->SelectDrive(drivePath);
        ReloadPages();
    }
    for (auto& page : pages) {
        page->Move(kPageRect);
        page->Show(true);
    }
    // The drive the main window opened stays the one shown when it is listed; otherwise the first listed.
    OnDropdownDrive();
    if (driveList.GetCount() > 0) {
        // Falls back to the first item when no drive was given or it is no longer listed, so a
        // list with items does not stay unselected.
        if (drivePath.empty() || !SelectDriveEntry(drivePath)) driveList.SetCurSel(0);
        OnSelchangeDrive();
    }
    // All pages were just shown on the same rectangle; this leaves only the current tab's page
    // visible.
    OnSelchangeTab();
    return true;
}

void TabConfigDlg::BuildPages() {
    for (const SettingsPageRow& row : pageTable_) {
        // A skipped row takes no index: with the second row switched off, the third gets tab 1.
        // Tab and page are added together below to keep the numbers equal.
        if (row.configSwitch && ReadConfigInt("Config", row.configSwitch, 0) == 0) continue;
        std::unique_ptr<CSubtabDialog> page = row.create(row.templateId, &tabCtrl, mainDlg);
        std::unique_ptr<SettingsRecord> fresh;
        // The record must be set before Create, since the page may use it while its window is
        // made.
        switch (row.creationRecord) {
        case CreationRecord::Shared: page->settings = &settings; break;
        case CreationRecord::Fresh:
            fresh = std::make_unique<SettingsRecord>(&mainDlg);
            page->settings = fresh.get();
            break;
        case CreationRecord::None: page->settings = nullptr; break;
        }
        const int index = static_cast<int>(pages.size());
        tabCtrl.InsertItem(index, TranslateText(row.caption));
        page->Create();
        // The fresh record is freed at the end of this pass, so the page must not keep pointing to
        // it.
        if (fresh) page->settings = nullptr;  // never the discarded record
        if (row.ownSaveButton != 0) page->Item(row.ownSaveButton).Show(false);
        if (row.hidesContainerButtons) playerPageIndex = index;
        pages.push_back(std::move(page));
    }
}

void TabConfigDlg::ShowTitle(bool withCardRoot) {
    QString title = TranslateText("Configuration");
    if (withCardRoot) title += " - [" + QString::fromStdString(mainDlg.CardRoot().string()) + "]";
    SetText(title);
}

void TabConfigDlg::OnSelchangeTab() {
    const int current = tabCtrl.GetCurSel();
    for (auto& page : pages) page->Show(false);
    if (current >= 0 && current < static_cast<int>(pages.size())) pages[static_cast<size_t>(current)]->Show(true);
    // The second test matters when no page hides the buttons: with no tab selected both numbers
    // can be -1, and the first test alone would hide them.
    const bool containerButtons = current != playerPageIndex || playerPageIndex < 0;
    Item(kSaveButton).Show(containerButtons);
    Item(platform::kIdCancel).Show(containerButtons);
}

void TabConfigDlg::OnSelchangeDrive() {
    mainDlg.SetSourceKind(kCardSource);
    const int item = driveList.GetCurSel();
    if (item < 0) return;
    const std::string root = driveList.GetLBText(item).toStdString();
    // When the drive does not open, the title and the pages stay as they were.
    if (!mainDlg.OpenSourcePath(root)) return;
    // While playback is locked the pages are neither reloaded nor moved to the new drive, and Save
    // is disabled.
    if (!mainDlg.PlaybackUnlocked()) {
        Item(kSaveButton).Enable(false);
        return;
    }
    Item(kSaveButton).Enable(true);
    ShowTitle(true);
    ReloadPages();
    for (auto& page : pages) {
        // The page's handler works from the selection in its own list, so the drive has to be
        // selected there first.
        page->SelectDrive(root);
        page->OnSelchangeDrive();
    }
}

void TabConfigDlg::ReloadPages() {
    if (!mainDlg.PlaybackUnlocked()) return;
    for (auto& page : pages) page->LoadSettings();
}

void TabConfigDlg::OnDropdownDrive() {
    FillDriveList();
    for (auto& page : pages) page->FillDriveList();
}

void TabConfigDlg::FillDriveList() {
    CSubtabDialog::FillDrives(driveList, mainDlg.ReadDisks());
}

bool TabConfigDlg::SelectDriveEntry(const std::string& rootText) {
    const QString text = QString::fromStdString(rootText);
    for (int item = 0; item < driveList.GetCount(); ++item) {
        if (driveList.GetLBText(item) != text) continue;
        driveList.SetCurSel(item);
        return true;
    }
    return false;
}

// Asks for the password only while locked. The answer is stored in the host, so a correct one is
// not asked for again, and Save is enabled or disabled to match.
bool TabConfigDlg::EnsureUnlocked() {
    if (mainDlg.PlaybackUnlocked()) return true;
    const bool allowed = mainDlg.CheckPlaybackPassword();
    mainDlg.SetPlaybackUnlocked(allowed);
    Item(kSaveButton).Enable(allowed);
    return allowed;
}

void TabConfigDlg::OnSave() {
    if (!EnsureUnlocked()) return;
    CSubtabDialog* shown = nullptr;
    for (auto& page : pages) {
        if (page->IsVisible()) {
            shown = page.get();
            break;
        }
    }
    // Each page saves to the card it read its settings from; a card gone was told of already: one message a save.
    const int goneTold = mainDlg.CardGoneTold();
    // SaveSettings runs only when a page is visible, and the count is read again after it. If the
    // count was 2 before and is 3 now, the user has already been told the card is gone, and the
    // general failure message is left out.
    if ((!shown || !shown->SaveSettings()) && mainDlg.CardGoneTold() == goneTold) {
        CSubtabDialog::ShowSaveFailed(Widget());
    }
}
