// The playback-source and backup dialog (resource 155): where recordings come from (removable card, USB disk or
// raw backup file), the recording list, and the raw backups and clip exports of the chosen recordings.
#pragma once

#include <atomic>
#include <string>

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
    };

    CDiskDlg(platform::Window* parent, SourceDialogOwner& owner);

    // Opens a raw backup file as the source and lists its recordings; only a non-empty path ending in ".sd"
    // is taken.
    bool OpenBackupFile(const std::string& path);
    void OnRadioBackupFile();
    // Shows the dialog in playback (0) or backup (1) mode; the same mode again while visible hides it.
    void ShowMode(int newMode);
    // The backup-file source set up without opening anything: progress 0, the Backup File radio checked, both
    // drive lists disabled, the file path and Browse enabled.
    void EnterBackupFileMode();

    SourceDialogOwner& owner;
    platform::ProgressCtrl progressBar;
    int mode = 1;                     // mode last shown: 1 backup, any other value playback
    int sourceKind = kLocalDisk;
    std::atomic<uint8_t> exportBusy{0};  // an AVI or MP4 export worker runs
    // The backup and export workers; the main window stops and joins them before the engine goes.
    platform::WorkerGroup workers;
};
