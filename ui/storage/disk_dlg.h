// The playback-source and backup dialog (resource 155): where recordings come from (removable card, USB disk or
// raw backup file), the recording list, and the raw backups and clip exports of the chosen recordings. Its
// operations are spread over sources by concern:
//   disk_dlg.cpp          construction and the routing of commands and notifications
//   disk_dlg_modes.cpp    set-up, the playback and backup modes, the backup settings
//   disk_dlg_sources.cpp  drives, backup files and the source-kind radios
//   disk_dlg_list.cpp     the recording list, its filter, selection, pickers and progress
//   disk_dlg_backup.cpp   the Backup command, raw backups and the folder backup worker
//   disk_dlg_export.cpp   clip exports, their workers and the channel boxes
#pragma once

#include <QString>
#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/controls/label.h"
#include "engine/control/qlp_ctrl.h"
#include "platform/core/drives.h"
#include "platform/core/threads.h"
#include "platform/qt/dialog.h"
#include "platform/qt/standard_controls.h"
#include "ui/storage/core/backup_plan.h"
#include "ui/storage/core/trip_entry.h"
#include "ui/storage/source_dialog_owner.h"

// Where the folder backup shows how far it got (the backup folder manager). Called from the backup's worker.
class FolderBackupReport {
public:
    virtual ~FolderBackupReport() = default;
    // The copy of file `file` of `files` (counted from 1) stands at percent.
    virtual void ShowFolderProgress(int percent, int file, int files) = 0;
    // Every recording was tried; failure is empty when each was copied whole, else what to tell the user.
    virtual void FolderBackupDone(const QString& failure) = 0;
};

class CDiskDlg : public platform::Dialog {
public:
    static constexpr int kTemplateId = 155;
    enum SourceKind { kRemovableCard = 0, kBackupFile = 1, kLocalDisk = 2 };
    // Backup format codes.
    enum BackupFormat { kRawFormat = 0, kAviFormat = 1, kMp4Format = 6 };
    static constexpr int kChannelBoxes = 36;
    enum Control {
        kRemovableRadio = 1050,
        kBackupFileRadio = 1051,
        kLocalDiskRadio = 1052,
        kRemovableDriveList = 1010,
        kLocalDiskList = 1011,
        kBackupFileEdit = 1048,
        kBrowseButton = 1049,
        kVolumeLabel = 1194,
        kRecordList = 1005,
        kProgressBar = 1199,
        kSettingLabel = 1115,
        kFormatCombo = 1109,
        kFileEndTimeCombo = 1095,
        kFileEndTimeText = 1141,
        kNamingCombo = 1090,
        kDayCombo = 2169,
        kStartPicker = 1116,
        kEndPicker = 1117,
        kBackupFolderEdit = 1110,
        kBackupPathButton = 1112,
        kSnapshotPathEdit = 1566,
        kSnapshotPathButton = 1565,
        kBackupButton = 1113,
        kSearchButton = 1102,
        kChannelNumbers = 1082,
        kFirstAudioBox = 2251,  // audio of channel n: 2250 + n
        kFirstVideoBox = 2287,  // video of channel n: 2286 + n
    };
    // Columns of the recording list.
    enum Column { kIdColumn = 0, kRecordTimeColumn = 1, kEventColumn = 2, kTimeEndColumn = 3 };
    // Posted to itself when the progress position changed.
    static constexpr uint32_t kProgressMessage = 0x0401;

    CDiskDlg(platform::Window* parent, SourceDialogOwner& owner);

    // ---- Set-up, modes and backup settings (disk_dlg_modes.cpp) ----
    bool OnInitDialog() override;
    // Escape (and a window manager's close) hides the dialog, unless a backup or export runs: its progress stays in
    // sight until it ends.
    void OnCancel() override;
    void SetupChannelChecks();
    // Shows the dialog in playback (0) or backup (1) mode; the same mode again while visible hides it.
    void ShowMode(int newMode);
    // Titles the dialog and ends it right of the key control: the recording list in playback mode, the Backup
    // button in backup mode.
    void LayoutForMode(const QString& title, int keyControl);
    void OnSelchangeFormat();
    void OnFileEndTime();
    void OnSnapshotPath();
    void OnBackupPath();
    // Hides the boxes of channels 9 to 36 and the rows no recorder of ours has (mirror, audio channel).
    void HideChannelControls();
    // The backup-file source set up without opening anything.
    void EnterBackupFileMode();

    // ---- Drives and sources (disk_dlg_sources.cpp) ----
    // The disks where drives are read (driveTree).
    std::vector<platform::DiskInfo> ReadDisks() const;
    // Refills both drive lists: the volumes of removable disks with a size (all of them with force, readers
    // without medium included), then the volumes of fixed USB disks and the USB disks without partitions; the
    // system disk is never listed. Each item keeps its entry as item data.
    void FillDriveLists(bool force);
    // Takes the drive root text as the owner's card root and gives the owner the disk number of the disk that
    // holds it; false (the number left as it was) when no disk that may be read holds it.
    bool SetSourceDrive(const std::string& path);
    // The volume label and the root of the chosen removable drive.
    void ShowVolumeLabel();
    // The drive list item of that source kind (kRemovableCard or kLocalDisk) chosen as the source: it is
    // selected, the progress bar goes to 0, its radio is checked and only its list is enabled.
    void ChooseDriveSource(SourceKind kind, int item);
    // The root texts of the two lists' chosen items; empty when nothing is chosen.
    std::string RemovableDriveText() const;
    std::string LocalDiskText() const;
    void OnDropdownRemovableDrive();
    void OnDropdownLocalDisk();
    void OnSelchangeRemovableDrive();
    void OnSelchangeLocalDisk();
    void OnRadioRemovableStorage();
    void OnRadioBackupFile();
    void OnRadioLocalDisk();
    void OnBrowseBackupFile();
    // Opens a raw backup file as the source and lists its recordings; only a non-empty path ending in ".sd"
    // is taken.
    bool OpenBackupFile(const std::string& path);
    // Opens the first backup file of the backup folder whose recordings reach the start picker's time.
    void OnSearch();

    // ---- Recording list (disk_dlg_list.cpp) ----
    // Lists the recordings of the engine's open source in the dialog and the owner's listing, whose views follow
    // once the list is built; keepFilter 0 lists all event types, any other value keeps the event filter.
    void BuildTripList(int keepFilter);
    // Appends one trip to the dialog's list and the owner's listing, unless the event filter or the card's
    // events-only mode leaves it out.
    void InsertTrip(TripEntry entry);
    // Stops playback and empties the dialog's list and the owner's listing.
    void ClearRecordList();
    void SetEventFilter(int code);
    // -1 when the local zone's summer time moves the hour of record n's start date, else 0.
    int SystemDstOffset(int n) const;
    // 1 when the stored time t lies in one of the card's summer-time ranges, else 0.
    int UserDstOffset(int64_t t) const;
    // The start and end pickers as a backup by time range needs them: a range inside the listed recordings.
    bool ValidateTimeRange();
    // Moves the progress bar by the page time t of a copy (0 when none runs). Any thread.
    void UpdateProgress(int64_t t);
    // Enables the dialog and the owner's commands again after a list build or a copy.
    void EnableControls();
    // The selection of row n, and the start and end pickers at these shown times.
    void SelectRow(int n, int64_t from, int64_t to);
    void OnListClick(int row);
    void OnListItemChanged();
    void OnListDblClick(int row);
    void OnListRClick(int row);
    int OnListColumnClick(int column);
    void OnSelectDay();

    // ---- Backup command and raw backups (disk_dlg_backup.cpp) ----
    // Backs up or exports the checked recordings or the marked range, as the dialog is set.
    void OnBackup();
    // "/" and the file name of the Backup command's output.
    std::string MakeBackupName();
    // "/" and the file name of list row `row` exported on its own.
    std::string MakeRowBackupName(int row);
    // Raw backups into the ".sd" file at path: of the records in the chosen time range, or of every record of the
    // selected rows. False when nothing started (the user was told why, unless the engine refused).
    bool RawBackupRange(const std::string& path);
    bool RawBackupSelection(const std::string& path);
    // The folder backup: every listed recording into a ".sd" file of its own, named by rawBackupPrefix and its
    // start, one after the other on a worker; progress and the end go to the report. False when it cannot start.
    bool StartFolderBackup(FolderBackupReport& report);
    // The engine's end of a copy run (lParam of its end message) while a worker's copy runs: the folder backup or
    // an export.
    void NoteCopyEnd(intptr_t result);
    // The end of a raw backup the Backup command started: a file that replaces an existing one takes its name
    // now. False when the backup is not whole.
    bool FinishBackupFile(bool complete);
    // "Backup "source" to "destination" " and the translated outcome; the destination is the file a raw backup
    // wrote, or the backup folder.
    QString CopyReport(const char* outcome);
    // A backup or export started here runs.
    bool CopyBusy() const;

    // ---- Clip exports (disk_dlg_export.cpp) ----
    // Sets up and starts the export of list row n into clips named after path (ending in "-Cam.avi"); on the
    // user-interface thread. False when the engine refuses or cannot start.
    bool StartExport(const std::string& path, int n);
    // The video box of channel n (1 to 36) was clicked: its audio box follows it and is usable only with it.
    void OnVideoCheck(int channel);
    // The channel boxes as the engine takes them: sound only with its channel's pictures.
    void ApplyChannelChoices(engine::ClipExportOptions& options) const;

    SourceDialogOwner& mainDlg;

    // Controls.
    platform::Button removableRadio;
    platform::Button backupFileRadio;
    platform::Button localDiskRadio;
    platform::ComboBox removableDriveCombo;
    platform::ComboBox localDiskCombo;
    platform::Edit backupFileEdit;
    platform::Button browseButton;
    platform::ListCtrl recordingList;
    platform::ProgressCtrl progressBar;
    CLabel settingLabel;
    platform::ComboBox formatCombo;
    platform::ComboBox fileEndTimeCombo;
    platform::ComboBox namingCombo;
    platform::ComboBox dayCombo;
    platform::DateTimeCtrl startPicker;
    platform::DateTimeCtrl endPicker;
    platform::Button backupPathButton;
    platform::Button backupButton;
    std::array<platform::Button, kChannelBoxes> audioChecks;  // channels 1 to 36; only 1 and 2 are ever shown
    std::array<platform::Button, kChannelBoxes> videoChecks;

    // Where drives are read: a fake tree in tests and the gallery, the running system otherwise.
    std::optional<platform::DriveTree> driveTree;
    std::vector<platform::DiskInfo> disks;              // as the last FillDriveLists read them
    std::vector<platform::DriveEntry> removableDrives;  // the entries of the two lists, as the item data says
    std::vector<platform::DriveEntry> localDisks;

    int mode = 1;  // mode last shown: 1 backup, any other value playback
    int sourceKind = kLocalDisk;
    int backupFormat = kRawFormat;
    std::array<int, 10> formatItems;  // position of each format code in the format combo, -1 when not offered
    int fileEndSeconds = 600;         // length of one exported file
    std::string browsedBackupFile;    // the backup file last chosen with Browse

    // Recording list state.
    std::vector<TripEntry> trips;  // row i = element i
    int eventFilter = 0;           // event code listed, 0 all
    int indexOffset = 0;
    int toggledRow = 0;     // row + 1 unchecked by the last click, ~row checked by it, 0 none
    int checkAllState = 0;  // 0: the next ID-column click checks and selects every row; 1: clears them
    int64_t rangeFrom = 0;  // the start and end pickers, shown times
    int64_t rangeTo = 0;
    int selectedRow = -1;  // the row the owner selected last
    bool selectionChanged = false;
    bool suppressListNotify = false;  // while the list's style changes
    // Page-sequence range of the records a raw backup copies; set before the copy starts.
    std::atomic<uint32_t> backupFirstPage{0};
    std::atomic<uint32_t> backupLastPage{0};
    std::atomic<int> progressPosition{0};  // written by UpdateProgress on any thread, shown by the dialog

    QString typedUserName;  // what the password prompt was last given
    QString typedPassword;
    std::atomic<bool> exportBusy{false};  // an AVI or MP4 export worker runs
    bool multiSelect = false;             // the Backup command found more than one selected row
    std::string backupPath;              // the Backup command's output: the folder and the generated name
    std::string rawBackupPrefix;         // the folder backup's path and file-name prefix; set by its starter
    // The time "Backup Name by Backup Time" names files after; any thread.
    std::function<std::time_t()> clock = [] { return std::time(nullptr); };
    // The backup and export workers; the main window stops and joins them before the engine goes.
    platform::WorkerGroup workers;

private:
    // ---- Backup helpers (disk_dlg_backup.cpp) ----
    // The first record of each listed row, in list order.
    std::vector<engine::IndexRecord*> RowFirstRecords() const;
    NextRecord IndexWalk() const;
    // The existing file at path is replaced (Yes: the backup takes its name once it is finished) or kept (No: the
    // backup takes the next free name).
    void AskToReplace(const std::string& path);
    // Hands the records to the engine's copy; false, after telling the user, when there are none or too many.
    bool StartRawCopy(const std::string& path, const BackupRecords& taken);
    // A Backup command that started nothing: the dialog is ready for the next one.
    void EndRefusedBackup();
    // The source controls stay as they are while a copy reads the source.
    void LockSourceControls();
    struct FolderFile {
        std::string path;
        BackupRecords records;
    };
    void RawBackupThread(engine::SourceCalls* engine, std::vector<FolderFile> files, FolderBackupReport* report);
    // One file of the folder backup; false when it was not copied whole.
    bool CopyFolderFile(engine::SourceCalls& engine, const FolderFile& file, int number, int files,
                        FolderBackupReport& report);
    // ---- Worker helpers (disk_dlg_export.cpp) ----
    // From a worker: runs the task on the user-interface thread and waits for it; false when stopped first, and the
    // task then never runs.
    bool RunOnUi(std::function<void()> task);
    // From a worker: waits while the engine's copy run goes on; false when stopped first.
    bool WaitForCopyEnd(const engine::SourceCalls& engine, const std::function<void()>& poll = {});
    // From a worker: the engine stopped (which closes the clips), then anything the engine posted meanwhile
    // handled, before the worker goes on.
    bool StopEngineAndSettle();
    // How one export ended: whole, not started or incomplete, or given up because the worker was stopped.
    enum class ExportEnd { Done, Failed, Stopped };
    // From a worker: starts an export on the user-interface thread and waits until it ended.
    ExportEnd RunOneExport(engine::SourceCalls& engine, const std::function<bool()>& start);
    // The export workers: one range, or the selected rows one after the other, each of them tried; the user is
    // told once, at the end, naming the rows that failed.
    void ExportThread(engine::SourceCalls* engine, std::string path, int row);
    void MultiExportThread(engine::SourceCalls* engine, std::vector<int> rows, std::string folder, int naming);
    // The end of an export worker, on the user-interface thread: the user is told, the dialog ready again.
    void EndExport(const QString& failure);
    // A row of the recording list as the user finds it there: its number and record time.
    QString RowLabel(int row) const;
    bool StartExportWorker();
    const std::vector<RecordListEntry>& ListedRecords() const;
    std::vector<int> SelectedRows() const;

    std::string replaceTarget_;         // an existing file the running raw backup replaces when it is finished
    std::string completedBackup_;       // the file the last raw backup wrote
    bool rawCopyStarted_ = false;       // the running copy is a raw backup of the Backup command
    std::atomic<intptr_t> copyEnd_{0};  // the end message of a worker's current copy; 0 none yet

    void RouteCommands();
    // Progress 0, the kind's radio checked, its list (or the file path and Browse) the only source control
    // enabled.
    void ShowSourceKind(SourceKind kind);
    void SetUpRecordingList();
    // The pickers at the start and end of record n as its row shows them.
    void PickRecordTimes(int n);
    void SetPickers(int64_t from, int64_t to);
    // The pickers read back into rangeFrom and rangeTo.
    void ReadPickers();
    void SetRowMarked(int row, bool marked);
    void ClearMarks();
    int ProgressFor(int64_t t) const;
    // The day combo gets the date of the row just inserted when it is a new one.
    void AddListedDay(int row, const QString& startText);
    // The record-time shift of record n: its summer-time hours and the zone's seconds.
    int64_t RecordShift(int n) const;

    RecordListEntry recordScratch_;  // the recording BuildTripEntry gathered last
};

// The chosen format's code: the item's position is looked up in formatItems.
int FormatCodeOfItem(const std::array<int, 10>& formatItems, int item);
// The clip length of a file end time item: items 0 to 9 are 1 to 10 minutes, items 10 to 13 15 to 30 minutes.
int FileEndSecondsOfItem(int item);
