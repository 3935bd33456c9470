/*
 * Prepares backups of a whole drive and clears out old ones, leaving the reading of recordings to
 * the source dialog. Choosing a drive leads to RefreshDevice, which opens it in the main window
 * and checks the source dialog's recording list. OnBackup settles folder and password, disables
 * the controls and starts the folder backup, which reports back through ShowFolderProgress and
 * FolderBackupDone. The state field moves between idle, backing up and stopped, and SetAuto and
 * SetStopped act only from certain states.
 */
#include "ui/storage/file_manager.h"

#include <QWidget>
#include <functional>
#include <system_error>
#include <utility>

#include "app/app_environment.h"
#include "app/controls/player_skin.h"
#include "app/controls/translate.h"
#include "platform/qt/user_prompts.h"
#include "ui/storage/core/backup_plan.h"
#include "ui/storage/core/recording_times.h"
#include "ui/storage/drive_combo.h"

namespace {

constexpr int64_t kDaySeconds = 86400;

}  // namespace

FileManager::FileManager(platform::Window* parent, CDiskDlg& sourceDialog)
    : Dialog(kTemplateId, parent), sourceDialog(sourceDialog) {
    Bind(kLocalRadio, localRadio);
    Bind(kRemovableRadio, removableRadio);
    Bind(kLocalCombo, localCombo);
    Bind(kRemovableCombo, removableCombo);
    Bind(kStatusLabel, statusLabel);
    Bind(kProgressBar, progressBar);
    Bind(kAutoCheck, autoCheck);
    Bind(kDeleteBeforeRadio, deleteBeforeRadio);
    Bind(kDatePicker, datePicker);
    RouteCommands();
}

// Both drive lists share one handler, since RefreshDevice finds out for itself which list is in
// use.
void FileManager::RouteCommands() {
    const std::pair<int, std::function<void()>> commands[] = {
        {kLocalRadio, [this] { OnRadioLocalDrive(); }},
        {kRemovableRadio, [this] { OnRadioRemovableDrive(); }},
        {kPathButton, [this] { ChooseBackupFolder(); }},
        {kBackupButton, [this] { OnBackup(); }},
        {kDeleteButton, [this] { OnDeleteOld(); }},
        {kDeleteBeforeRadio, [this] { OnRadioDeleteBefore(); }},
        {kDeleteRangeRadio, [this] { OnRadioDeleteRange(); }},
        {kAutoCheck, [this] { autoCheck.GetCheck() ? SetAuto() : SetStopped(); }},
    };
    for (const auto& [id, handler] : commands) HandleCommand(id, handler);
    HandleNotify(kLocalCombo, platform::notify::kSelChange, [this] { RefreshDevice(); });
    HandleNotify(kRemovableCombo, platform::notify::kSelChange, [this] { RefreshDevice(); });
}

bool FileManager::OnInitDialog() {
    if (QWidget* window = Widget()) window->setWindowIcon(sourceDialog.mainDlg.Icon());
    playerskin::Apply(Widget(), Template() ? Template()->fontPoints : 0);
    SetText(TranslateText("File Manager"));
    const std::pair<int, const char*> captions[] = {
        {1198, "File folder"},  {kPathButton, "Path"},           {kBackupButton, "Backup"},
        {kAutoCheck, "Auto"},   {kDeleteBeforeRadio, "Delete Data Before"}, {kDeleteRangeRadio, "Delete range"},
        {1211, "day ago"},      {kDeleteButton, "Delete"},
    };
    for (const auto& [id, text] : captions) Item(id).SetText(TranslateText(text));
    // SetStopped acts only on an idle dialog, and the field starts as kStopped; without this line
    // the Auto box and the state text would not be set.
    state = kIdle;
    SetStopped();
    backupFolder = GetConfigString("Config", "BackFilePath", "");
    Item(kFolderEdit).SetText(QString::fromStdString(backupFolder));
    progressBar.SetRange(0, 100);
    CheckRadioButton(kRemovableRadio, kRemovableRadio, kRemovableRadio);
    CheckRadioButton(kDeleteRangeRadio, kDeleteBeforeRadio, kDeleteBeforeRadio);
    datePicker.SetFormat("yyyy-MM-dd");
    // Starts from the source dialog's clock, the same one OnDeleteOld counts its days back from.
    datePicker.SetTime(QDateTime::fromSecsSinceEpoch(sourceDialog.clock()));
    Item(kDaysEdit).SetText("0");
    // Has to come before the radio handlers below, which look at what the lists contain.
    FillDriveLists();
    Item(kAutoButton).Show(false);
    Item(kStopButton).Show(false);
    OnRadioRemovableDrive();
    // Runs after the removable one, so the dialog opens with the local list enabled and the
    // removable list disabled.
    OnRadioLocalDrive();
    OnRadioDeleteBefore();
    return true;
}

// These entries belong to this dialog alone; the source dialog's own lists and disks are not
// refreshed by it.
void FileManager::FillDriveLists() {
    platform::DriveLists lists = platform::ListDrives(sourceDialog.ReadDisks(), false);
    removableDrives = std::move(lists.removable);
    localDisks = std::move(lists.local);
    ShowDriveEntries(removableCombo, removableDrives);
    ShowDriveEntries(localCombo, localDisks);
}

// Leaves exactly one of the two lists enabled. RefreshDevice takes the enabled list as the one in
// use, so the switch has to happen before it is called.
void FileManager::ChooseDriveList(bool removable) {
    CheckRadioButton(kLocalRadio, kRemovableRadio, removable ? kRemovableRadio : kLocalRadio);
    platform::ComboBox& chosen = removable ? removableCombo : localCombo;
    chosen.Enable(true);
    (removable ? localCombo : removableCombo).Enable(false);
    // A list with a choice is opened at once, one without a choice gets its first item selected,
    // and an empty one is left alone.
    if (!chosen.Text().isEmpty()) RefreshDevice();
    else if (chosen.GetCount() > 0) chosen.SetCurSel(0);
}

void FileManager::OnRadioLocalDrive() { ChooseDriveList(false); }

void FileManager::OnRadioRemovableDrive() { ChooseDriveList(true); }

void FileManager::RefreshDevice() {
    // The copy reads the open source: it is not changed under it.
    if (sourceDialog.CopyBusy()) return;
    const bool removable = removableCombo.IsEnabled();
    const platform::DriveEntry* entry =
        ChosenDriveEntry(removable ? removableCombo : localCombo, removable ? removableDrives : localDisks);
    if (entry) sourceDialog.mainDlg.OpenSourcePath(entry->rootText);
    // The source dialog's list tells whether there is anything to copy. It is looked at even when
    // no drive is chosen, so the status and the Backup button then follow the source that is
    // already open.
    const bool listed = sourceDialog.recordingList.GetItemCount() > 0;
    SetStatus(listed ? "" : "no data");
    Item(kBackupButton).Enable(listed);
}

void FileManager::ChooseBackupFolder() {
    // Reading the saved folder first means that a cancelled choice falls back to it, and that the
    // edit field shows what will be used.
    backupFolder = GetConfigString("Config", "BackFilePath", "");
    const auto folder = platform::Prompts().PickFolder(Widget(), QString());
    if (folder && !folder->empty()) {
        backupFolder = folder->string();
        WriteConfigString("BackFilePath", backupFolder);
    }
    Item(kFolderEdit).SetText(QString::fromStdString(backupFolder));
}

void FileManager::OnBackup() {
    if (sourceDialog.CopyBusy()) return;
    // Without a folder nothing is written anywhere: the user picks one first.
    if (backupFolder.empty()) ChooseBackupFolder();
    if (backupFolder.empty()) return;
    // The chosen drive is opened again right before the copy, because the main window may have
    // moved to another source since it was picked.
    RefreshDevice();
    const SourceDialogOwner& owner = sourceDialog.mainDlg;
    // A locked card stops the backup only if accounts exist; without accounts there is no password
    // to ask for.
    if (!owner.CardUnlocked() && !owner.NoAccounts()) {
        platform::ShowMessageBox(Widget(), TranslateText("Password Protected!"), {}, platform::mb::kOk);
        return;
    }
    if (state == kIdle || state == kStopped) {
        SetStatus("");
        state = kBackingUp;
        progressBar.SetPos(0);
        Item(kStateText).SetText(TranslateText("backuping"));
    }
    carFolder = "Empty";
    // The name serves twice, as subfolder and as start of the file names: with the backup folder
    // "/data" the files go to "/data/Empty" and the prefix is "/data/Empty/Empty".
    const std::filesystem::path folder = std::filesystem::path(backupFolder) / carFolder;
    std::error_code error;
    // An existing folder is no error here, so later backups go into the same one.
    std::filesystem::create_directory(folder, error);
    sourceDialog.multiSelect = true;
    // Disabled before the start, so that FolderBackupDone, which enables the controls again,
    // cannot be overtaken by this call.
    EnableCommands(false);
    sourceDialog.rawBackupPrefix = (folder / carFolder).string();
    // If the backup does not start, the controls and the state are put back here.
    if (!sourceDialog.StartFolderBackup(*this)) {
        EnableCommands(true);
        SetAuto();
    }
}

// On the way back only the list of the ticked radio button is enabled, which restores the rule
// ChooseDriveList set up. The radio buttons keep their choice during the copy, so nothing else has
// to be remembered.
void FileManager::EnableCommands(bool enable) {
    for (int id : {kLocalRadio, kRemovableRadio, kPathButton, kBackupButton, kDeleteButton}) Item(id).Enable(enable);
    if (!enable) {
        localCombo.Enable(false);
        removableCombo.Enable(false);
        return;
    }
    const bool removable = removableRadio.GetCheck();
    removableCombo.Enable(removable);
    localCombo.Enable(!removable);
}

void FileManager::ShowFolderProgress(int percent, int file, int files) {
    progressBar.SetPos(percent);
    Item(kCounter).SetText(QString::asprintf("%d / %d", file, files));
}

// An empty failure text means success. The controls and the state are restored before the message
// box, so the dialog is ready again whether or not the user has answered it.
void FileManager::FolderBackupDone(const QString& failure) {
    EnableCommands(true);
    SetAuto();
    if (failure.isEmpty()) {
        SetStatus("finished");
        return;
    }
    SetStatus("Failed!");
    platform::ShowMessageBox(Widget(), failure, {}, platform::mb::kOk);
}

// Returns to idle from a finished backup as well as from stopped, and ticks Auto to match. An idle
// dialog is left untouched.
void FileManager::SetAuto() {
    if (state == kIdle) return;
    state = kIdle;
    autoCheck.SetCheck(true);
    Item(kStateText).SetText(TranslateText("idle"));
}

// Works from idle only: unticking Auto during a backup does not change the state.
void FileManager::SetStopped() {
    if (state != kIdle) return;
    state = kStopped;
    autoCheck.SetCheck(false);
    Item(kStateText).SetText(TranslateText("stop"));
}

// Only the input of the chosen rule is enabled: the date here, the number of days in
// OnRadioDeleteRange.
void FileManager::OnRadioDeleteBefore() {
    CheckRadioButton(kDeleteRangeRadio, kDeleteBeforeRadio, kDeleteBeforeRadio);
    Item(kDaysEdit).Enable(false);
    datePicker.Enable(true);
}

void FileManager::OnRadioDeleteRange() {
    CheckRadioButton(kDeleteRangeRadio, kDeleteBeforeRadio, kDeleteRangeRadio);
    Item(kDaysEdit).Enable(true);
    datePicker.Enable(false);
}

// Works out a day, moves it back to local midnight and, after the user agrees, removes the backups
// dated before it. With 3 days entered on the afternoon of 10 March the cutoff is the start of 7
// March, so backups of 7 March stay. Text that is not a number counts as 0 days, which makes today
// the cutoff.
void FileManager::OnDeleteOld() {
    const std::time_t day = deleteBeforeRadio.GetCheck()
                                ? std::time_t(datePicker.GetTime().toSecsSinceEpoch())
                                : sourceDialog.clock() - Item(kDaysEdit).Text().toLongLong() * kDaySeconds;
    const std::time_t cutoff = StartOfLocalDay(day);
    const QString question =
        "Will delete the backup file that defore " + QString::fromStdString(LocalTimeText(cutoff, "%Y-%m-%d"));
    if (platform::ShowMessageBox(Widget(), question, {}, platform::mb::kOkCancel) != platform::kIdOk) return;
    // The folder is searched only after the user agrees, and the result is kept with the folder
    // and cutoff it was made for.
    oldBackups = {CollectOldBackups(backupFolder, cutoff), backupFolder, cutoff};
    for (const std::filesystem::path& file : oldBackups.files) {
        std::error_code error;
        // The error is taken per file and does not throw, so a file that cannot be removed does
        // not keep the others from being deleted.
        std::filesystem::remove(file, error);
    }
}

void FileManager::SetStatus(const char* text) {
    // An empty text clears the line without going through translation. The text is read at once,
    // so it must not be null.
    statusLabel.SetText(*text ? TranslateText(text) : QString());
    statusLabel.SetTextColor(Qt::red);
}
