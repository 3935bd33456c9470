// The playback-source and backup dialog (resource 155): where recordings come from (removable card, USB disk or
// raw backup file), the recording list, and the raw backups and clip exports of the chosen recordings.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/drives.h"
#include "platform/core/threads.h"
#include "platform/qt/dialog.h"
#include "platform/qt/standard_controls.h"
#include "ui/storage/source_dialog_owner.h"

class CDiskDlg : public platform::Dialog {
public:
    static constexpr int kTemplateId = 155;
    enum SourceKind { kRemovableCard = 0, kBackupFile = 1, kLocalDisk = 2 };
    enum Control {
        kRemovableRadio = 1050,
        kBackupFileRadio = 1051,
        kLocalDiskRadio = 1052,
        kRemovableDriveList = 1010,
        kLocalDiskList = 1011,
        kBackupFileEdit = 1048,
        kBrowseButton = 1049,
        kProgressBar = 1199,
        kBackupFolderEdit = 1110,
        kBackupButton = 1113,
        kStartPicker = 1116,
        kEndPicker = 1117,
        kRecordList = 1005,
        kSnapshotPathEdit = 1566,
    };

    CDiskDlg(platform::Window* parent, SourceDialogOwner& owner);

    // ---- Drives and sources (disk_dlg_sources.cpp) ----
    // The disks where drives are read (driveTree).
    std::vector<platform::DiskInfo> ReadDisks() const;
    // Refills both drive lists: the volumes of removable disks (with force also removable disks without a
    // mounted volume), then the volumes of fixed USB disks and the USB disks without partitions.
    void FillDriveLists(bool force);
    // Takes the drive root text as the owner's card root and gives the owner the disk number of the disk that
    // holds it, among the disks the last FillDriveLists read; false (the number left as it was) when none does.
    bool SetSourceDrive(const std::string& path);
    void ShowVolumeLabel();
    // The drive list item of that source kind (kRemovableCard or kLocalDisk) chosen as the source: it is
    // selected, the progress bar goes to 0, its radio is checked and only its list is enabled.
    void ChooseDriveSource(SourceKind kind, int item);
    // The text the local-disk list shows; empty when nothing is chosen there.
    std::string LocalDiskText() const;
    // Opens a raw backup file as the source and lists its recordings; only a non-empty path ending in ".sd"
    // is taken.
    bool OpenBackupFile(const std::string& path);
    void OnRadioRemovableStorage();
    void OnRadioBackupFile();
    void OnRadioLocalDisk();

    // ---- Modes (disk_dlg_modes.cpp) ----
    // Shows the dialog in playback (0) or backup (1) mode; the same mode again while visible hides it.
    void ShowMode(int newMode);
    // The backup-file source set up without opening anything: progress 0, the Backup File radio checked, both
    // drive lists disabled, the file path and Browse enabled.
    void EnterBackupFileMode();
    void HideChannelControls();

    // ---- Recording list (disk_dlg_list.cpp) ----
    // Lists the recordings of the engine's open source (event code `filter`, 0 for all) in the owner's record
    // list.
    void BuildTripList(int filter);
    // Stops playback and empties the lists.
    void ClearRecordList();
    // The selection of row n, and the start and end pickers at these shown times.
    void SelectRow(int n, int64_t from, int64_t to);
    // Enables the dialog and the owner's commands again after a list build or a copy.
    void EnableControls();
    // Moves the progress bar by the page time of a copy (0 when none runs). Any thread.
    void UpdateProgress(int64_t time);

    // Backs up or exports the checked recordings or the marked range, as the dialog is set.
    void OnBackup();

    SourceDialogOwner& owner;
    platform::ListCtrl recordingList;
    platform::ProgressCtrl progressBar;
    platform::ComboBox removableDriveList;
    platform::ComboBox localDiskList;
    platform::DateTimeCtrl startPicker;
    platform::DateTimeCtrl endPicker;
    // Where drives are read: a fake tree in tests, the running system otherwise.
    std::optional<platform::DriveTree> driveTree;
    std::vector<platform::DiskInfo> disks;              // as the last FillDriveLists read them
    std::vector<platform::DriveEntry> removableDrives;  // the entries of the two lists, in list order
    std::vector<platform::DriveEntry> localDisks;
    int mode = 1;                     // mode last shown: 1 backup, any other value playback
    int sourceKind = kLocalDisk;
    int eventFilter = 0;              // event code listed, 0 all
    int selectedRow = -1;             // the list's selection
    uint8_t selectionChanged = 0;
    int64_t rangeFrom = 0;            // the start and end pickers, shown times
    int64_t rangeTo = 0;
    QString typedUserName;            // what the password prompt was last given
    QString typedPassword;
    std::atomic<uint8_t> exportBusy{0};  // an AVI or MP4 export worker runs
    // The backup and export workers; the main window stops and joins them before the engine goes.
    platform::WorkerGroup workers;

private:
    // Progress 0, the kind's radio checked, its list (or the file path and Browse) the only source control
    // enabled.
    void ShowSourceKind(SourceKind kind);

    platform::Button removableRadio;
};
