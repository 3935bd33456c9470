// The backup folder manager (resource 1571): copies every recording of a chosen drive into ".sd" files of their
// own in a subfolder of the backup folder, and deletes backups whose names carry a date before a chosen day. The
// copy is the source dialog's folder backup; this dialog prepares it and shows how far it got.
#pragma once

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "app/controls/label.h"
#include "platform/core/drives.h"
#include "platform/qt/dialog.h"
#include "platform/qt/standard_controls.h"
#include "ui/storage/disk_dlg.h"

// The backups found for deletion, the folder searched and the cut-off (local midnight).
struct OldBackupScan {
    std::vector<std::filesystem::path> files;
    std::filesystem::path folder;
    std::time_t cutoff = 0;
};

class FileManager : public platform::Dialog, public FolderBackupReport {
public:
    static constexpr int kTemplateId = 1571;
    enum Control {
        kLocalRadio = 1050,
        kLocalCombo = 1202,
        kRemovableRadio = 1051,
        kRemovableCombo = 1203,
        kStatusLabel = 1204,
        kFolderEdit = 1197,
        kPathButton = 1102,
        kProgressBar = 1199,
        kStateText = 1200,
        kBackupButton = 1201,
        kAutoCheck = 1205,
        kCounter = 1206,
        kDeleteBeforeRadio = 1215,
        kDatePicker = 1214,
        kDeleteRangeRadio = 1053,
        kDaysEdit = 1210,
        kDeleteButton = 1218,
        kAutoButton = 1195,
        kStopButton = 1196,
    };
    enum State { kIdle = 0, kBackingUp = 1, kStopped = 2 };

    FileManager(platform::Window* parent, CDiskDlg& sourceDialog);

    bool OnInitDialog() override;
    // Opens the drive of the enabled list as the player's source; Backup is usable when it lists recordings.
    void RefreshDevice();
    void OnRadioLocalDrive();
    void OnRadioRemovableDrive();
    void ChooseBackupFolder();
    // Copies every recording of the drive into the backup folder's "Empty" subfolder; nothing while a copy runs.
    void OnBackup();
    void SetAuto();
    void SetStopped();
    void OnDeleteOld();
    void OnRadioDeleteBefore();
    void OnRadioDeleteRange();
    // The status line, translated, in red.
    void SetStatus(const char* text);

    // How the folder backup reports (user-interface thread).
    void ShowFolderProgress(int percent, int file, int files) override;
    void FolderBackupDone(const QString& failure) override;

    CDiskDlg& sourceDialog;
    int state = kStopped;
    std::string backupFolder;  // "BackFilePath"
    std::string carFolder;     // subfolder and file-name prefix of the backups
    OldBackupScan oldBackups;

    platform::Button localRadio;
    platform::Button removableRadio;
    platform::ComboBox localCombo;
    platform::ComboBox removableCombo;
    CLabel statusLabel;
    platform::ProgressCtrl progressBar;
    platform::Button autoCheck;
    platform::Button deleteBeforeRadio;
    platform::DateTimeCtrl datePicker;
    std::vector<platform::DriveEntry> removableDrives;  // the entries of the two lists, as the item data says
    std::vector<platform::DriveEntry> localDisks;

private:
    void RouteCommands();
    void FillDriveLists();
    // The drive list of the radio (removable or local) is the one in use.
    void ChooseDriveList(bool removable);
    // Drives and commands stay as they are while a copy runs.
    void EnableCommands(bool enable);
};
