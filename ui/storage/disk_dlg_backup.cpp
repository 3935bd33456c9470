/*
 * Makes raw backups, either of chosen recordings into one file or of every listed row into a file
 * of its own, and starts the Backup command's clip exports. For a single file, OnBackup settles
 * name and records, StartRawCopy hands them to the engine and FinishBackupFile gives the file its
 * final name. The folder backup reads its rows first; its worker then copies one file after the
 * other, starting each on the user-interface thread and learning the result through copyEnd_.
 * CopyBusy keeps a second run from starting meanwhile.
 */
#include <algorithm>
#include <filesystem>
#include <utility>
#include <system_error>

#include "app/controls/translate.h"
#include "engine/card/card_dates.h"
#include "engine/card/sto_reader.h"
#include "engine/control/engine_messages.h"
#include "platform/qt/user_prompts.h"
#include "ui/storage/core/drive_routines.h"
#include "ui/storage/disk_dlg.h"

namespace {

constexpr int kBackupTimeNaming = 1;  // "Backup Name by Backup Time"

void Tell(QWidget* owner, const char* text) {
    platform::ShowMessageBox(owner, TranslateText(text), {}, platform::mb::kOk);
}

}  // namespace

const std::vector<RecordListEntry>& CDiskDlg::ListedRecords() const { return mainDlg.Listing().Entries(); }

// The rows come out in ascending order; MakeBackupName relies on this when it takes the front as
// the earliest row and the back as the highest index.
std::vector<int> CDiskDlg::SelectedRows() const {
    std::vector<int> rows;
    for (int row = 0; row < recordingList.GetItemCount(); ++row) {
        if (recordingList.IsSelected(row)) rows.push_back(row);
    }
    return rows;
}

// One element for each trip, so that an index into the result is also a row number, as
// RawBackupSelection and StartFolderBackup use it.
std::vector<engine::IndexRecord*> CDiskDlg::RowFirstRecords() const {
    std::vector<engine::IndexRecord*> firsts;
    firsts.reserve(trips.size());
    for (const TripEntry& trip : trips) firsts.push_back(trip.firstRecord);
    return firsts;
}

// The returned function keeps the engine pointer fetched now, so it must not be used after that
// engine is gone. Without an engine the walk ends at once, as at the end of the index.
NextRecord CDiskDlg::IndexWalk() const {
    engine::SourceCalls* engine = mainDlg.EngineCalls();
    return [engine](const engine::IndexRecord* record) {
        return engine ? engine->NextIndexRecord(record) : nullptr;
    };
}

bool CDiskDlg::CopyBusy() const {
    // The worker count alone is not enough: a raw copy started by the Backup command has no worker
    // here and shows only in the owner's flag.
    return workers.Running() > 0 || mainDlg.BackupRunning() || mainDlg.FolderBackupRunning();
}

void CDiskDlg::OnBackup() {
    // A backup file needs no unlocking; a drive does, unless there are no accounts.
    if (sourceKind != kBackupFile && !mainDlg.CardUnlocked() && !mainDlg.NoAccounts()) {
        Tell(Widget(), "Password Protected!");
        return;
    }
    // Mark Save reaches here without the button, which stays disabled while a copy runs.
    if (CopyBusy()) return;
    const std::string folder = Item(kBackupFolderEdit).Text().toStdString();
    if (folder.empty()) return;
    backupPath = BackupFilePath(folder, MakeBackupName());
    // What the previous backup left is cleared first, or FinishBackupFile could rename the new
    // file over a target chosen for an earlier one.
    completedBackup_.clear();
    replaceTarget_.clear();
    rawCopyStarted_ = false;
    mainDlg.StopPlayback();
    // Set before AskToReplace puts up its question, so that the command counts as running while
    // the user decides. EndRefusedBackup takes it back when nothing starts; otherwise it stays set
    // beyond this method.
    mainDlg.SetBackupRunning(true);
    // Fills rangeFrom and rangeTo, which RawBackupRange reads further on.
    ReadPickers();

    bool started = false;
    const bool severalRows = recordingList.GetSelectedCount() > 1;
    // Several selected rows name their records themselves, so the pickers are checked only when
    // one row or none is selected.
    if (severalRows || ValidateTimeRange()) {
        multiSelect = severalRows;
        if (backupFormat != kRawFormat) {
            started = StartExportWorker();
        } else {
            AskToReplace(backupPath);
            started = severalRows ? RawBackupSelection(backupPath) : RawBackupRange(backupPath);
        }
    }
    if (!started) EndRefusedBackup();
}

void CDiskDlg::EndRefusedBackup() {
    replaceTarget_.clear();
    rawCopyStarted_ = false;
    mainDlg.SetBackupRunning(false);
    backupButton.Enable(true);
}

std::string CDiskDlg::MakeBackupName() {
    // Reading the card's headers again applies its page geometry to the engine before the copy.
    if (const std::string root = mainDlg.SourceCardRoot(); !root.empty()) {
        int number = -1;
        if (GetDeviceNumber(disks, root, number) && number >= 0) engine::IsLegacyCard(number);
    }
    const std::vector<int> selected = SelectedRows();
    const std::vector<RecordListEntry>& records = ListedRecords();
    const bool clip = backupFormat != kRawFormat;
    // The selection is ascending, so checking its last row against the listing covers the others
    // too.
    const bool severalRows = selected.size() > 1 && size_t(selected.back()) < records.size();
    if (severalRows && !clip) {
        if (namingCombo.GetCurSel() == kBackupTimeNaming) return BackupTimeName(clock());
        const size_t first = size_t(selected.front());
        const int64_t start = records[first].startTime + RecordShift(selected.front());
        // The span runs from the start of the first selected row to the end of the last, gaps
        // included: rows from 10:00 to 10:10 and from 11:00 to 11:20 give 4800 seconds.
        const auto span = static_cast<int32_t>(trips[size_t(selected.back())].endTime - trips[first].startTime);
        return SpanBackupName(start, span);
    }
    int64_t start = startPicker.GetTime().toSecsSinceEpoch();
    int64_t end = endPicker.GetTime().toSecsSinceEpoch();
    if (severalRows) {
        // The clips of several rows are named row by row; this name only stands for the first.
        const size_t first = size_t(selected.front());
        const int64_t shift = RecordShift(selected.front());
        start = records[first].startTime + shift;
        end = records[first].endTime + shift;
    }
    return RangeBackupName(start, end, clip ? fileEndSeconds : 0);
}

std::string CDiskDlg::MakeRowBackupName(int row) {
    if (namingCombo.GetCurSel() == kBackupTimeNaming) return BackupTimeName(clock());
    const std::vector<RecordListEntry>& records = ListedRecords();
    // A row outside the listing still gets a name, made from the current time.
    if (row < 0 || size_t(row) >= records.size()) return BackupTimeName(clock());
    const int64_t shift = RecordShift(row);
    return RangeBackupName(records[size_t(row)].startTime + shift, records[size_t(row)].endTime + shift,
                           kRowNameSeconds);
}

void CDiskDlg::AskToReplace(const std::string& path) {
    std::error_code error;
    // With an error code the check does not throw; a path that cannot be examined counts as not
    // existing, and no question is asked.
    if (!std::filesystem::exists(path, error)) return;
    const QString question = TranslateText("The file already exists. Replace it?") + "\n" + QString::fromStdString(path);
    const int answer =
        platform::ShowMessageBox(Widget(), question, {}, platform::mb::kYesNo | platform::mb::kIconQuestion);
    // Either way the copy is written under a free name; a replacement takes the old name only once it is whole.
    if (answer == platform::kIdYes) replaceTarget_ = path;
}

bool CDiskDlg::RawBackupRange(const std::string& path) {
    // Cleared first, so that a refused backup does not leave the page range of an earlier copy
    // behind.
    backupFirstPage.store(0);
    backupLastPage.store(0);
    const auto [markFrom, markTo] = mainDlg.ClampMarkedRange();
    // Brings the marked range to shown time, the scale of rangeFrom and rangeTo. With one
    // summer-time hour and a zone of 3600 seconds the shift is 7200.
    const int64_t markShift = int64_t{mainDlg.DstHours()} * 3600 + mainDlg.TimeZoneSeconds();
    const BackupWindow window = ChooseBackupWindow(markFrom + markShift, markTo + markShift, rangeFrom, rangeTo);
    const BackupRecords taken =
        RecordsInWindow(RowFirstRecords(), IndexWalk(), window, [this](size_t row, int64_t storedStart) {
            // The card's own summer time adds an hour and the system's takes one back, so both
            // together cancel out. In a zone of 3600 seconds, 1 and -1 leave 3600, while 0 and -1
            // leave 0.
            return int64_t{UserDstOffset(storedStart) + SystemDstOffset(int(row))} * 3600 + mainDlg.TimeZoneSeconds();
        });
    if (!taken.records.empty()) mainDlg.StopPlayback();
    return StartRawCopy(path, taken);
}

bool CDiskDlg::RawBackupSelection(const std::string& path) {
    mainDlg.SetBackupRunning(true);
    mainDlg.StopPlayback();
    // A refusal further on leaves the button disabled; OnBackup then calls EndRefusedBackup, which
    // enables it.
    backupButton.Enable(false);
    backupFirstPage.store(0);
    backupLastPage.store(0);
    const std::vector<engine::IndexRecord*> firsts = RowFirstRecords();
    const NextRecord next = IndexWalk();
    BackupRecords taken;
    for (int row : SelectedRows()) {
        // A row stands for a whole trip, so all its records are added, not just the first one that
        // the row points to.
        for (engine::IndexRecord* record : RowRecords(firsts, size_t(row), next)) taken.Add(record);
    }
    return StartRawCopy(path, taken);
}

bool CDiskDlg::StartRawCopy(const std::string& path, const BackupRecords& taken) {
    if (taken.records.empty()) {
        Tell(Widget(), "Please select valid time, and check some items");
        return false;
    }
    if (taken.TooMany()) {
        Tell(Widget(), "Too many records for one backup file");
        return false;
    }
    backupFirstPage.store(taken.firstPage);
    backupLastPage.store(taken.lastPage);
    engine::SourceCalls* engine = mainDlg.EngineCalls();
    // The engine's refusal is not shown: it says nothing the user could act on.
    if (!engine || !engine->ExportIndexRecords(path, taken.records.data(), int32_t(taken.records.size())))
        return false;
    // Set once the engine has accepted the copy. FinishBackupFile asks for the engine's output
    // file only when it finds this mark.
    rawCopyStarted_ = true;
    backupButton.Enable(false);
    LockSourceControls();
    return true;
}

// The Backup button is not among these controls, so callers disable it themselves.
void CDiskDlg::LockSourceControls() {
    for (platform::Window* control : std::initializer_list<platform::Window*>{
             &removableRadio, &backupFileRadio, &localDiskRadio, &removableDriveCombo, &localDiskCombo, &browseButton,
             &recordingList}) {
        control->Enable(false);
    }
}

bool CDiskDlg::FinishBackupFile(bool complete) {
    completedBackup_.clear();
    const bool rawCopy = rawCopyStarted_;
    // The mark and the replace target are used up here, so a later end that belongs to an export
    // cannot rename this backup again.
    rawCopyStarted_ = false;
    const std::string target = std::exchange(replaceTarget_, {});
    engine::SourceCalls* engine = mainDlg.EngineCalls();
    // An end that does not belong to a raw backup of the Backup command passes its result through
    // unchanged.
    if (!rawCopy || !engine) return complete;
    const std::filesystem::path written = engine->BackupOutput();
    // Without an output file there is no backup, even if the copy was reported complete.
    if (written.empty()) return false;
    completedBackup_ = written.string();
    // An incomplete copy never replaces the old file; it stays under the free name it was written
    // to.
    if (complete && !target.empty() && written != target) {
        // A rename within the folder replaces the old file in one step: it is never lost half-way.
        std::error_code error;
        std::filesystem::rename(written, target, error);
        // When the rename fails, the backup is still whole under its free name, and CopyReport
        // names that file.
        if (!error) completedBackup_ = target;
    }
    return complete;
}

QString CDiskDlg::CopyReport(const char* outcome) {
    std::string source = mainDlg.SourceCardRoot();
    if (source.empty()) {
        if (const engine::SourceCalls* engine = mainDlg.EngineCalls()) source = engine->SourcePath();
    }
    // completedBackup_ is filled by FinishBackupFile, so the report has to be made after it to
    // name the file instead of the folder.
    const QString destination =
        completedBackup_.empty() ? Item(kBackupFolderEdit).Text() : QString::fromStdString(completedBackup_);
    return TranslateText("Backup") + " \"" + QString::fromStdString(source) + "\" to \"" + destination + "\" " +
           TranslateText(outcome);
}

// ---- The folder backup ----

bool CDiskDlg::StartFolderBackup(FolderBackupReport& report) {
    engine::SourceCalls* engine = mainDlg.EngineCalls();
    if (!engine || CopyBusy()) return false;
    // The rows are read here: the worker touches no window and no list.
    const std::vector<engine::IndexRecord*> firsts = RowFirstRecords();
    const NextRecord next = IndexWalk();
    std::vector<FolderFile> files;
    for (size_t row = 0; row < firsts.size(); ++row) {
        FolderFile file;
        // The name uses the stored start, without the zone and summer-time shift that the row's
        // shown time has.
        file.path = FolderBackupFileName(rawBackupPrefix, engine::LocalTimeFromDateBytes(firsts[row]->startDate()));
        for (engine::IndexRecord* record : RowRecords(firsts, row, next)) file.records.Add(record);
        // A row whose records cannot be copied keeps its place, so the file count matches the
        // list; CopyFolderFile counts it as failed later.
        files.push_back(std::move(file));
    }
    mainDlg.StopPlayback();
    // Both flags are set before the worker starts, and taken back below when it cannot. The
    // worker's final task clears them otherwise.
    mainDlg.SetFolderBackupRunning(true);
    mainDlg.SetBackupRunning(true);
    backupButton.Enable(false);
    LockSourceControls();
    // The worker holds plain pointers to the engine and the report, so both must live until it has
    // ended.
    if (workers.Start([this, engine, files = std::move(files), report = &report]() mutable {
            RawBackupThread(engine, std::move(files), report);
        }))
        return true;
    mainDlg.SetFolderBackupRunning(false);
    mainDlg.SetBackupRunning(false);
    EnableControls();
    return false;
}

// CopyFolderFile clears this value before each copy and reads it once the engine has stopped and
// its messages are handled.
void CDiskDlg::NoteCopyEnd(intptr_t result) { copyEnd_.store(result); }

void CDiskDlg::RawBackupThread(engine::SourceCalls* engine, std::vector<FolderFile> files,
                                  FolderBackupReport* report) {
    int failed = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        // A stopped worker leaves without calling FolderBackupDone.
        if (workers.StopRequested()) return;
        // One failed file does not end the run; the failures are counted and reported once after
        // the last file.
        if (!CopyFolderFile(*engine, files[i], int(i) + 1, int(files.size()), *report)) ++failed;
    }
    // The flags and controls belong to the user-interface thread, so the worker hands this over
    // instead of touching them itself.
    RunOnUi([this, failed, report] {
        backupFirstPage.store(0);
        backupLastPage.store(0);
        mainDlg.SetBackupRunning(false);
        mainDlg.SetFolderBackupRunning(false);
        EnableControls();
        report->FolderBackupDone(failed == 0 ? QString() : CopyReport("Failed!"));
    });
}

bool CDiskDlg::CopyFolderFile(engine::SourceCalls& engine, const FolderFile& file, int number, int files,
                              FolderBackupReport& report) {
    // Announced before the records are checked, so a file that is skipped still shows up in the
    // progress.
    PostTask([&report, number, files] { report.ShowFolderProgress(0, number, files); });
    if (file.records.records.empty() || file.records.TooMany()) return false;
    // Cleared before the start; otherwise the previous file's result could be taken for this
    // one's.
    copyEnd_.store(0);
    bool started = false;
    // Capturing by reference works because RunOnUi waits for the task, and a task it gives up on
    // never runs.
    const bool ran = RunOnUi([&] {
        backupFirstPage.store(file.records.firstPage);
        backupLastPage.store(file.records.lastPage);
        started = engine.ExportIndexRecords(file.path, file.records.records.data(),
                                            int32_t(file.records.records.size()));
    });
    if (!ran || !started) return false;
    const uint32_t first = file.records.firstPage;
    const uint32_t last = file.records.lastPage;
    int shown = -1;
    const bool ended = WaitForCopyEnd(engine, [&] {
        const uint32_t sequence = engine.CopyTelemetry().trailer.sequence();
        // Stays 100 when the file covers a single page sequence, where the division below would be
        // by zero.
        int percent = 100;
        if (last != first) {
            // A sequence before the first page is caught because the unsigned subtraction would
            // wrap. For pages 100 to 200, sequence 149 gives 50 percent; sequence 200 gives 101
            // and is capped at 100.
            percent = sequence < first ? 0 : int(std::min<uint64_t>(uint64_t(sequence - first + 1) * 100 / (last - first), 100));
        }
        // A task is posted only when the percentage changes, which keeps the polling from filling
        // the message queue.
        if (percent == shown) return;
        shown = percent;
        PostTask([&report, percent, number, files] { report.ShowFolderProgress(percent, number, files); });
    });
    // The end message of the copy is handled before the worker looks at it.
    if (!ended || !StopEngineAndSettle()) return false;
    // Any other result counts as failed, and so does the 0 that stays when no end message came.
    if (copyEnd_.load() != engine::kCopyEndComplete) return false;
    // The last poll may have seen less than 100 percent, so the full value is posted once the copy
    // is known to be whole.
    PostTask([&report, number, files] { report.ShowFolderProgress(100, number, files); });
    return true;
}
