/*
 * Lets the user choose where recordings come from, a removable card, a local disk or an ".sd"
 * backup file, and opens that source through the main window or its engine. FillDriveLists takes a
 * snapshot of the disks and keeps two entry vectors in step with the two drop-down lists; a chosen
 * item leads back to its entry through ChosenDriveEntry. ShowSourceKind only switches the
 * controls, while the selection handlers, OpenBackupFile and OnSearch do the opening.
 */
#include <filesystem>

#include "app/controls/translate.h"
#include "engine/control/qlp_ctrl.h"
#include "platform/core/folder_path.h"
#include "platform/core/threads.h"
#include "platform/qt/user_prompts.h"
#include "ui/storage/core/drive_routines.h"
#include "ui/storage/disk_dlg.h"
#include "ui/storage/drive_combo.h"

namespace {

// A drive that is still being mounted gets this many tries, this far apart.
constexpr int kOpenTries = 30;
// The pause follows each failed try, so a drive that does not open costs 30 * 50 = 1500 ms of
// waiting on top of the tries themselves.
constexpr uint32_t kOpenRetryMs = 50;
constexpr uint32_t kLocalDiskSettleMs = 10;

// An empty result means that nothing is chosen; the selection handlers then leave the current
// source alone.
std::string ChosenRoot(const platform::ComboBox& list, const std::vector<platform::DriveEntry>& entries) {
    const platform::DriveEntry* entry = ChosenDriveEntry(list, entries);
    return entry ? entry->rootText : std::string();
}

}  // namespace

// A driveTree, when set, takes the place of the system's own disk list. FileManager reads its
// disks through here too, so both dialogs look at the same source.
std::vector<platform::DiskInfo> CDiskDlg::ReadDisks() const {
    return driveTree ? platform::ReadDisks(*driveTree) : platform::ReadDisks();
}

// The entry vectors are replaced before the lists are refilled, because the item data are indexes
// into them. The disks are kept as well, since SetSourceDrive looks up its path there.
void CDiskDlg::FillDriveLists(bool force) {
    disks = ReadDisks();
    platform::DriveLists lists = platform::ListDrives(disks, force);
    removableDrives = std::move(lists.removable);
    localDisks = std::move(lists.local);
    ShowDriveEntries(removableDriveCombo, removableDrives);
    ShowDriveEntries(localDiskCombo, localDisks);
}

bool CDiskDlg::SetSourceDrive(const std::string& path) {
    // The root is handed over before the checks, so it changes even when the result is false.
    // False means that the path belongs to no known disk, lies on the system's disk or has no
    // usable disk number.
    mainDlg.SetCardRoot(path);
    const platform::DiskInfo* disk = platform::DiskOfRoot(disks, path);
    int number = -1;
    // A disk beyond the numbers the raw-disk layer addresses would leave the previous card's number in place.
    if (!disk || disk->holdsSystem || !GetDeviceNumber(disks, path, number) || number < 0) return false;
    mainDlg.SetDiskNumber(number);
    return true;
}

void CDiskDlg::ShowVolumeLabel() {
    Item(kVolumeLabel).SetText(DriveLabelLine(ChosenDriveEntry(removableDriveCombo, removableDrives)));
}

void CDiskDlg::ChooseDriveSource(SourceKind kind, int item) {
    platform::ComboBox& list = kind == kLocalDisk ? localDiskCombo : removableDriveCombo;
    const std::vector<platform::DriveEntry>& entries = kind == kLocalDisk ? localDisks : removableDrives;
    // The item is given as an entry of the list; the list itself may show its items in another order.
    for (int shown = 0; shown < list.GetCount(); ++shown) {
        // An item outside the entries, negative ones included since they turn into huge unsigned
        // values, selects nothing; the source kind is switched all the same.
        if (list.GetItemData(shown) == item && static_cast<size_t>(item) < entries.size()) list.SetCurSel(shown);
    }
    ShowSourceKind(kind);
}

std::string CDiskDlg::RemovableDriveText() const { return ChosenRoot(removableDriveCombo, removableDrives); }

std::string CDiskDlg::LocalDiskText() const { return ChosenRoot(localDiskCombo, localDisks); }

void CDiskDlg::OnDropdownRemovableDrive() {
    // The list is read afresh each time it drops down, so newly plugged cards show up, but only
    // while removable storage is the chosen source.
    if (!removableRadio.GetCheck()) return;
    FillDriveLists(false);
    Item(kVolumeLabel).SetText({});
}

void CDiskDlg::OnDropdownLocalDisk() { FillDriveLists(false); }

void CDiskDlg::OnSelchangeRemovableDrive() {
    const std::string root = RemovableDriveText();
    if (root.empty()) return;
    // Locked once before the tries, not between them, so that the check below sees the outcome of
    // the latest opening.
    mainDlg.LockCard();
    for (int attempt = 0; attempt < kOpenTries; ++attempt) {
        if (mainDlg.OpenSourcePath(root)) return;
        // A card whose password was refused is not asked for again and again.
        if (!mainDlg.PlaybackUnlocked()) return;
        platform::SleepMs(kOpenRetryMs);
    }
    platform::ShowMessageBox(Widget(), QString::fromStdString("open  " + root + " failed"), {},
                             platform::mb::kOk | platform::mb::kIconStop);
}

void CDiskDlg::OnSelchangeLocalDisk() {
    platform::SleepMs(kLocalDiskSettleMs);
    const std::string root = LocalDiskText();
    platform::SleepMs(kLocalDiskSettleMs);
    // Cleared before opening, so an event filter set for the previous source is not carried over
    // to this one.
    eventFilter = 0;
    if (!root.empty()) mainDlg.OpenSourcePath(root);
}

void CDiskDlg::OnRadioRemovableStorage() {
    if (removableRadio.GetCheck()) ShowSourceKind(kRemovableCard);
}

void CDiskDlg::OnRadioBackupFile() { ShowSourceKind(kBackupFile); }

void CDiskDlg::OnRadioLocalDisk() { ShowSourceKind(kLocalDisk); }

void CDiskDlg::ShowSourceKind(SourceKind kind) {
    // Indexed by SourceKind: the order here has to follow the enumerators' values.
    static constexpr int kRadios[] = {kRemovableRadio, kBackupFileRadio, kLocalDiskRadio};
    progressBar.SetPos(0);
    CheckRadioButton(kRemovableRadio, kLocalDiskRadio, kRadios[kind]);
    sourceKind = kind;
    removableDriveCombo.Enable(kind == kRemovableCard);
    localDiskCombo.Enable(kind == kLocalDisk);
    backupFileEdit.Enable(kind == kBackupFile);
    browseButton.Enable(kind == kBackupFile);
}

void CDiskDlg::OnBrowseBackupFile() {
    progressBar.SetPos(0);
    const auto chosen = platform::Prompts().PickOpenFile(Widget(), {}, TranslateText("RAW Backup File(*.sd)"));
    // Cancelling keeps the present source; only the progress bar has been reset by then.
    if (!chosen) return;
    eventFilter = 0;
    browsedBackupFile = chosen->string();
    OpenBackupFile(browsedBackupFile);
}

// The ending is compared with case, so "trip.sd" is accepted and "trip.SD" is not. Nothing is
// opened while a copy runs, because that copy reads the open source.
bool CDiskDlg::OpenBackupFile(const std::string& path) {
    if (!path.ends_with(".sd") || CopyBusy()) return false;
    engine::SourceCalls* engine = mainDlg.EngineCalls();
    if (!engine) return false;
    // The disk number and source path of an earlier drive are dropped first, so the main window
    // does not go on pointing at a card while a file is open.
    mainDlg.SetDiskNumber(-1);
    mainDlg.SetSourcePath({});
    engine->OpenSource(path.c_str());
    backupFileEdit.SetText(QString::fromStdString(path));
    BuildTripList(eventFilter);
    return true;
}

// Opens the ".sd" files of the backup folder one after another and stops at the first whose last
// recording ends at or after the chosen start. That file stays open and becomes the backup-file
// source; if none fits, the last one tried is closed again.
void CDiskDlg::OnSearch() {
    engine::SourceCalls* engine = mainDlg.EngineCalls();
    if (!engine) return;
    mainDlg.CloseSource();
    ReadPickers();
    const int64_t zone = mainDlg.TimeZoneSeconds();
    // The pickers show local time while recordings are compared without the zone: a start of 36000
    // with a zone of 28800 is looked for as 7200.
    const auto from = static_cast<int32_t>(rangeFrom - zone);
    const auto to = static_cast<int32_t>(rangeTo - zone);
    const std::filesystem::path folder = Item(kBackupFolderEdit).Text().toStdString();
    for (const std::filesystem::directory_entry& entry : platform::FolderEntries(folder)) {
        std::error_code typeError;
        if (entry.is_directory(typeError) || entry.path().extension() != ".sd") continue;
        const std::string path = entry.path().string();
        engine->OpenSource(path.c_str());
        if (!engine->OpenIndex()) continue;
        BuildTripList(0);
        const RecordListing& records = mainDlg.Listing();
        if (!records.empty() && records.back().endTime >= from) {
            backupFileEdit.SetText(QString::fromStdString(path));
            CheckRadioButton(kRemovableRadio, kLocalDiskRadio, kBackupFileRadio);
            OnRadioBackupFile();
            return;
        }
        mainDlg.CloseSource();
        // Puts the searched range back before the next file; adding the zone undoes the
        // subtraction above.
        SetPickers(from + zone, to + zone);
    }
}
