#include "engine/control/qlp_ctrl.h"
#include "ui/storage/disk_dlg.h"

namespace {

void ShowEntries(platform::ComboBox& list, const std::vector<platform::DriveEntry>& entries) {
    list.ResetContent();
    for (const platform::DriveEntry& entry : entries) list.AddString(QString::fromStdString(entry.rootText));
}

}  // namespace

std::vector<platform::DiskInfo> CDiskDlg::ReadDisks() const {
    return driveTree ? platform::ReadDisks(*driveTree) : platform::ReadDisks();
}

void CDiskDlg::FillDriveLists(bool force) {
    disks = ReadDisks();
    platform::DriveLists lists = platform::ListDrives(disks, force);
    removableDrives = std::move(lists.removable);
    localDisks = std::move(lists.local);
    ShowEntries(removableDriveList, removableDrives);
    ShowEntries(localDiskList, localDisks);
}

bool CDiskDlg::SetSourceDrive(const std::string& path) {
    owner.SetCardRoot(path);
    const platform::DiskInfo* disk = platform::DiskOfRoot(disks, path);
    if (!disk || !disk->diskNumber || disk->holdsSystem) return false;
    owner.SetDiskNumber(*disk->diskNumber);
    return true;
}

// Not written yet: the volume label line.
void CDiskDlg::ShowVolumeLabel() {}

void CDiskDlg::ChooseDriveSource(SourceKind kind, int item) {
    (kind == kLocalDisk ? localDiskList : removableDriveList).SetCurSel(item);
    ShowSourceKind(kind);
}

std::string CDiskDlg::LocalDiskText() const {
    const int item = localDiskList.GetCurSel();
    return item < 0 ? std::string() : localDiskList.GetLBText(item).toStdString();
}

bool CDiskDlg::OpenBackupFile(const std::string& path) {
    if (!path.ends_with(".sd")) return false;
    engine::CQlpCtrl* engine = owner.SourceEngine();
    if (!engine) return false;
    owner.SetDiskNumber(-1);
    owner.SetSourcePath({});
    engine->OpenSource(path.c_str());
    Item(kBackupFileEdit).SetText(QString::fromStdString(path));
    BuildTripList(eventFilter);
    return true;
}

void CDiskDlg::OnRadioRemovableStorage() {
    if (removableRadio.GetCheck()) ShowSourceKind(kRemovableCard);
}

// Not written yet: the Backup File radio.
void CDiskDlg::OnRadioBackupFile() {}

void CDiskDlg::OnRadioLocalDisk() { ShowSourceKind(kLocalDisk); }

void CDiskDlg::ShowSourceKind(SourceKind kind) {
    static constexpr int kRadios[] = {kRemovableRadio, kBackupFileRadio, kLocalDiskRadio};
    progressBar.SetPos(0);
    CheckRadioButton(kRemovableRadio, kLocalDiskRadio, kRadios[kind]);
    sourceKind = kind;
    removableDriveList.Enable(kind == kRemovableCard);
    localDiskList.Enable(kind == kLocalDisk);
    Item(kBackupFileEdit).Enable(kind == kBackupFile);
    Item(kBrowseButton).Enable(kind == kBackupFile);
}
