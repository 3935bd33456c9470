#include <memory>
#include <mutex>

#include "app/controls/translate.h"
#include "engine/control/engine_messages.h"
#include "platform/qt/user_prompts.h"
#include "ui/storage/disk_dlg.h"

namespace {

// How often a worker looks at the copy and at its stop flag.
constexpr uint32_t kPollMs = 10;
// How often a file named by the time of the backup looks for the next second.
constexpr uint32_t kNextSecondPollMs = 100;
constexpr int kBackupTimeNaming = 1;

}  // namespace

// ---- Worker helpers ----

bool CDiskDlg::RunOnUi(std::function<void()> task) {
    // The task may refer to the worker's own variables: once the worker gave up waiting it must never run. The
    // lock makes running it and giving up exclude each other.
    struct Handoff {
        std::mutex lock;
        bool done = false;
        bool abandoned = false;
    };
    const auto handoff = std::make_shared<Handoff>();
    PostTask([task = std::move(task), handoff] {
        std::lock_guard guard(handoff->lock);
        if (handoff->abandoned) return;
        task();
        handoff->done = true;
    });
    for (bool stopped = false;; stopped = !workers.Sleep(kPollMs)) {
        std::lock_guard guard(handoff->lock);
        if (handoff->done) return true;
        if (stopped) {
            handoff->abandoned = true;
            return false;
        }
    }
}

bool CDiskDlg::WaitForCopyEnd(const engine::SourceCalls& engine, const std::function<void()>& poll) {
    while (engine.CopyRunning()) {
        if (poll) poll();
        if (!workers.Sleep(kPollMs)) return false;
    }
    return true;
}

bool CDiskDlg::StopEngineAndSettle() {
    // Stopping waits for the reader, which posts the copy's end message on its way out; the second task runs
    // after that message.
    return RunOnUi([this] { mainDlg.StopAndReset(); }) && RunOnUi([] {});
}

// ---- Channel boxes ----

void CDiskDlg::OnVideoCheck(int channel) {
    if (channel < 1 || channel > kChannelBoxes) return;
    const bool video = videoChecks[size_t(channel - 1)].GetCheck();
    platform::Button& audio = audioChecks[size_t(channel - 1)];
    audio.SetCheck(video);
    audio.Enable(video);
}

void CDiskDlg::ApplyChannelChoices(engine::ClipExportOptions& options) const {
    for (size_t c = 0; c < size_t(engine::kEngineChannels); ++c) {
        options.video[c] = videoChecks[c].GetCheck();
        options.sound[c] = options.video[c] && audioChecks[c].GetCheck();
    }
}

// ---- Exports ----

bool CDiskDlg::StartExport(const std::string& path, int n) {
    engine::SourceCalls* engine = mainDlg.EngineCalls();
    const std::vector<RecordListEntry>& records = ListedRecords();
    if (!engine || n < 0 || size_t(n) >= records.size()) return false;
    const RecordListEntry& row = records[size_t(n)];
    const int64_t shift = RecordShift(n);
    if (multiSelect) {
        // The progress follows the row being exported.
        rangeFrom = row.startTime + shift;
        rangeTo = row.endTime + shift;
    }
    engine::ClipExportOptions options;
    options.path = path;
    options.folder = Item(kBackupFolderEdit).Text().toStdString();
    ApplyChannelChoices(options);
    options.mp4 = backupFormat == kMp4Format;
    options.splitSeconds = fileEndSeconds;
    options.record = row.record;
    options.startBlock = row.startBlock;
    options.rangeStart = static_cast<int32_t>(rangeFrom - shift);
    options.rangeEnd = static_cast<int32_t>(rangeTo - shift);
    return engine->StartClipExport(options);
}

bool CDiskDlg::StartExportWorker() {
    engine::SourceCalls* engine = mainDlg.EngineCalls();
    if (!engine) return false;
    exportBusy.store(true);
    backupButton.Enable(false);
    LockSourceControls();
    bool started = false;
    if (multiSelect) {
        started = workers.Start([this, engine, rows = SelectedRows(), folder = Item(kBackupFolderEdit).Text().toStdString(),
                                 naming = namingCombo.GetCurSel()] { MultiExportThread(engine, rows, folder, naming); });
    } else {
        // The range starts in the first recording that ends after its start.
        const std::vector<RecordListEntry>& records = ListedRecords();
        int row = -1;
        for (size_t i = 0; i < records.size() && row < 0; ++i) {
            if (records[i].endTime + RecordShift(int(i)) > rangeFrom) row = int(i);
        }
        if (row >= 0) {
            started = workers.Start(
                [this, engine, path = ClipPathOf(backupPath), row] { ExportThread(engine, path, row); });
        } else {
            platform::ShowMessageBox(Widget(), TranslateText("Please select valid time, and check some items"), {},
                                     platform::mb::kOk);
        }
    }
    if (started) return true;
    exportBusy.store(false);
    EnableControls();
    return false;
}

CDiskDlg::ExportEnd CDiskDlg::RunOneExport(engine::SourceCalls& engine, const std::function<bool()>& start) {
    copyEnd_.store(0);
    bool started = false;
    if (!RunOnUi([&] { started = start(); })) return ExportEnd::Stopped;
    // A worker stopped before the copy ended was given up: nobody waits for its report.
    if (started && !(WaitForCopyEnd(engine) && StopEngineAndSettle())) return ExportEnd::Stopped;
    // The copy's end message was handled before the worker looks at it.
    return started && copyEnd_.load() == engine::kCopyEndComplete ? ExportEnd::Done : ExportEnd::Failed;
}

void CDiskDlg::ExportThread(engine::SourceCalls* engine, std::string path, int row) {
    const ExportEnd end = RunOneExport(*engine, [&] {
        progressBar.SetPos(0);
        return StartExport(path, row);
    });
    if (end == ExportEnd::Stopped) return;
    RunOnUi([this, end] { EndExport(end == ExportEnd::Done ? QString() : CopyReport("Failed!")); });
}

void CDiskDlg::MultiExportThread(engine::SourceCalls* engine, std::vector<int> rows, std::string folder, int naming) {
    std::string previous;
    // Every row is tried; the rows that failed are named once, at the end.
    QStringList failedRows;
    for (int row : rows) {
        std::string name;
        if (!RunOnUi([&] { name = MakeRowBackupName(row); })) return;
        // Two rows named in the same second would take one name: the second waits for the next second.
        while (naming == kBackupTimeNaming && name == previous) {
            if (!workers.Sleep(kNextSecondPollMs) || !RunOnUi([&] { name = MakeRowBackupName(row); })) return;
        }
        previous = name;
        const ExportEnd end = RunOneExport(*engine, [&] {
            progressBar.SetPos(0);
            backupPath = name;
            mainDlg.StopAndReset();
            return StartExport(ClipPathOf(BackupFilePath(folder, name)), row);
        });
        if (end == ExportEnd::Stopped) return;
        if (end == ExportEnd::Failed && !RunOnUi([&] { failedRows << RowLabel(row); })) return;
    }
    RunOnUi([this, &failedRows] {
        EndExport(failedRows.isEmpty() ? QString() : CopyReport("Failed!") + "\n" + failedRows.join("\n"));
    });
}

QString CDiskDlg::RowLabel(int row) const {
    return recordingList.GetItemText(row, kIdColumn) + " " + recordingList.GetItemText(row, kRecordTimeColumn);
}

void CDiskDlg::EndExport(const QString& failure) {
    progressBar.SetPos(100);
    EnableControls();
    platform::ShowMessageBox(Widget(), failure.isEmpty() ? CopyReport("Completed!") : failure, {}, platform::mb::kOk);
    progressBar.SetPos(0);
    exportBusy.store(false);
    mainDlg.SetBackupRunning(false);
    backupButton.Enable(true);
}
