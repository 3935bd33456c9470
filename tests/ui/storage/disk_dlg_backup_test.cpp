// The Backup command, the raw backups and clip exports it starts, and the folder backup: on backup files and a
// card image, with the engine copying for real and the end of each copy handed back as the main window hands it.
#include <QAbstractButton>
#include <QDateTimeEdit>
#include <algorithm>
#include <fstream>
#include <functional>
#include <set>

#include "engine/card/byte_order.h"
#include "engine/control/engine_messages.h"
#include "platform/core/raw_disk.h"
#include "platform/core/run_program.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/drive_tree/fake_drive_tree.h"
#include "tests/ui/engine_state_access.h"
#include "tests/ui/storage/disk_dlg_fixture.h"
#include "ui/storage/file_manager.h"

namespace storagetest {
namespace {

namespace fs = std::filesystem;

// Upper limit for one wait, a minute. The waits pass as soon as their condition holds, so a large
// value costs time just when a test is about to fail.
constexpr int kCopyWaitMs = 60'000;
constexpr int kCardDisk = 7;
// Room for a clip's headers and first frames, not for a whole clip.
constexpr rlim_t kFullDiskBytes = 16 << 10;

// What the folder backup reported, in order.
class RecordingReport final : public FolderBackupReport {
public:
    // The values are stored before the hook runs, so a hook that stops the backup still leaves its
    // last progress on record. The counters go into a set because one file reports many
    // percentages: "2 / 5" is kept once however often it comes.
    void ShowFolderProgress(int percent, int file, int files) override {
        progress.push_back(percent);
        counters.insert(std::to_string(file) + " / " + std::to_string(files));
        if (onProgress) onProgress(percent, file);
    }
    // An empty text means that the backup succeeded. The flag is set after the text, as the tests
    // wait for done and then read failure.
    void FolderBackupDone(const QString& text) override {
        failure = text;
        done = true;
    }
    std::vector<int> progress;
    std::set<std::string> counters;
    QString failure;
    bool done = false;
    // Optional hook, run inside the progress call itself, so a test can act at an exact point of
    // the copy.
    std::function<void(int percent, int file)> onProgress;
};

// A failed open or read is recorded as a test failure but does not end the test. The vector has
// the full requested length in either case, so callers may index into the result without checking
// its size.
std::vector<uint8_t> ReadBytes(const fs::path& path, uint64_t offset, size_t length) {
    platform::RawDisk file;
    std::vector<uint8_t> bytes(length);
    EXPECT_TRUE(file.OpenFile(path, platform::DiskAccess::ReadOnly));
    EXPECT_TRUE(file.ReadAt(offset, bytes.data(), bytes.size())) << offset;
    return bytes;
}

// Directory iteration has no defined order, so the paths are sorted before tests compare them with
// a list. A folder that does not exist makes the iterator throw, which is why tests create the
// output folder first. Subfolders are listed but not entered.
std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// ffprobe's "codec_name,duration" of a file's stream ("v:0", "a:0").
std::string Probe(const fs::path& file, const std::string& stream) {
    // The stream's codec name is printed first and the container's duration after it on a line of
    // its own. The export test depends on that order: it checks the start of the text for the
    // codec and takes the last line as the duration.
    return platform::RunProgram({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                                 "stream=codec_name:format=duration", "-of", "csv=p=0", file.string()})
        .output;
}

// Fixture that plays the main window's part around a dialog and a working engine. The engine posts
// the end of a copy to copyEnds_, which queues OnCopyEnd as a dialog task; that either passes the
// end on or closes the raw backup and adds to reports_. Tests start a command, process events
// until a report or message is there, and then look at the files.
class BackupTest : public DiskDlgTest {
protected:
    // The end of a copy arrives through the message target of channel 0, so without this
    // attachment no raw backup would ever be reported and each wait would run into its limit. The
    // member copyEnds_ is already built when this body runs.
    BackupTest() {
        engine::ChannelAttachment copyEndsTarget;
        copyEndsTarget.messageTarget = &copyEnds_;
        owner_.engine->AttachChannel(0, copyEndsTarget);
    }
    // Both stops must come in the body, while copyEnds_ and reports_ still exist, since the engine
    // holds a pointer to copyEnds_. Workers go first so that none of them is still using the
    // engine when it is stopped.
    ~BackupTest() override {
        dialog_.workers.Stop();
        owner_.engine->StopEngine();
    }

    // The main window's end of a copy: the folder backup and an export worker hear of it, anything else is ended and
    // reported.
    class CopyEnds final : public platform::MessageTarget {
    public:
        explicit CopyEnds(BackupTest& test) : test_(test) {}
        // Messages other than the end of a stream are dropped. The result is copied into the
        // queued task, and queuing keeps OnCopyEnd, which stops the engine, from running inside
        // the engine's own call to Post.
        void Post(uint32_t message, uintptr_t, intptr_t lParam) override {
            if (message != engine::WM_ENGINE_STREAM_END) return;
            test_.dialog_.PostTask([this, lParam] { test_.OnCopyEnd(lParam); });
        }

    private:
        BackupTest& test_;
    };

    // While a folder backup or an export is running, its worker owns the copy, and the end is just
    // noted for it. Resetting the engine or adding a report here as well would interfere with the
    // files that worker still has to copy.
    void OnCopyEnd(intptr_t result) {
        if (owner_.folderBackupRunning || dialog_.exportBusy.load()) {
            dialog_.NoteCopyEnd(result);
            return;
        }
        owner_.StopAndReset();
        // The engine is stopped before the file is finished. The outcome comes from what
        // FinishBackupFile returns, not from the copy's result alone, so a copy that reached its
        // end can still be reported as failed.
        const bool complete = dialog_.FinishBackupFile(result == engine::kCopyEndComplete);
        reports_.push_back(dialog_.CopyReport(complete ? "Completed!" : "Failed!"));
        owner_.backupRunning = false;
    }

    // Recordings start ten minutes apart from 10:00, so three of them start at 10:00, 10:10 and
    // 10:20. Each has two video channels, the first with sound and the second without. The output
    // folder is typed into the dialog but not created here; a test that needs it has to create it.
    CDiskDlg& OpenBackupWith(int recordings, int seconds = 3,
                             synthetic::VideoCodec video = synthetic::VideoCodec::H264) {
        std::vector<synthetic::RecordingRequest> requests;
        for (int i = 0; i < recordings; ++i) {
            requests.push_back(Recording(kMay1At10 + 600 * i, {Event(1)}, seconds));
            requests.back().channels = {synthetic::ChannelMedia{true, video, synthetic::SoundCodec::MuLaw},
                                        synthetic::ChannelMedia{true, video, synthetic::SoundCodec::None}};
        }
        CDiskDlg& dialog = Start();
        EXPECT_TRUE(dialog.OpenBackupFile(WriteBackup(requests)));
        dialog.Item(CDiskDlg::kBackupFolderEdit).SetText(QString::fromStdString(out_.string()));
        return dialog;
    }

    // The combo row is looked up from the format code, because the two numbers need not agree. The
    // change handler is then called directly, so the dialog reacts as it would to a user's choice.
    void ChooseFormat(int code) {
        dialog_.formatCombo.SetCurSel(dialog_.formatItems[size_t(code)]);
        dialog_.OnSelchangeFormat();
    }

    // The prefix joins the folder and the start of each file name. With "Empty" the row of 10:10
    // becomes "Empty_2023-05-01_10-10-00.sd" inside out_.
    bool StartFolderBackup(RecordingReport& report) {
        dialog_.rawBackupPrefix = (out_ / "Empty").string();
        return dialog_.StartFolderBackup(report);
    }

    // Serves raw backups: OnCopyEnd adds to reports_ for them and returns early for exports and
    // folder backups. A test that copies twice must clear reports_ in between, or the second wait
    // would pass at once on the old report.
    bool WaitForReport() {
        return qttest::ProcessUntil([&] { return !reports_.empty(); }, kCopyWaitMs);
    }
    // An export's end: the worker tells the user and the dialog is ready again.
    // The report is shown and the worker that showed it has ended.
    bool WaitForExportEnd() {
        // All three conditions are needed: the busy flag may drop before the message is there, and
        // the worker can still be running after it has shown the message. Messages left from an
        // earlier step would meet the second condition too early, so tests that have caused some
        // clear them first.
        return qttest::ProcessUntil(
            [&] { return !dialog_.exportBusy.load() && !prompts_.messages.empty() && !dialog_.CopyBusy(); },
            kCopyWaitMs);
    }

    // The report of a copy from the open source.
    QString Report(const fs::path& destination, const char* outcome) const {
        // The source is read from the engine at the time of the call. The expected text must
        // therefore be built before another source is opened.
        return "Backup \"" + QString::fromStdString(owner_.engine->SourcePath()) + "\" to \"" +
               QString::fromStdString(destination.string()) + "\" " + outcome;
    }

    // Returning the texts as a list lets one comparison check their number and order along with
    // their wording.
    std::vector<QString> Shown() const {
        std::vector<QString> texts;
        for (const auto& message : prompts_.messages) texts.push_back(message.text);
        return texts;
    }

    fs::path out_ = folder_.path() / "out";
    std::vector<QString> reports_;
    CopyEnds copyEnds_{*this};
};

// The source kind is set by hand while a backup file stays open, so the three steps differ in the
// conditions alone. No row is selected, so the last two steps may still show some other message;
// they check just that it is not the one about the password.
TEST_F(BackupTest, AskForThePlaybackPasswordUnlessTheSourceIsABackupFile) {
    CDiskDlg& dialog = OpenBackupWith(1);
    owner_.cardUnlocked = false;
    owner_.noAccounts = false;
    dialog.sourceKind = CDiskDlg::kRemovableCard;
    dialog.OnBackup();
    EXPECT_EQ(Shown(), std::vector<QString>{"Password Protected!"});
    EXPECT_FALSE(owner_.backupRunning);

    owner_.noAccounts = true;  // a card without accounts needs none
    prompts_.messages.clear();
    dialog.OnBackup();
    EXPECT_NE(Shown(), std::vector<QString>{"Password Protected!"});

    owner_.noAccounts = false;
    dialog.sourceKind = CDiskDlg::kBackupFile;
    prompts_.messages.clear();
    dialog.OnBackup();
    EXPECT_NE(Shown(), std::vector<QString>{"Password Protected!"});
}

TEST_F(BackupTest, TwoCheckedRowsOfACardGiveABackupOfTheirBlocksThatListsThemAgain) {
    synthetic::CardRequest request;
    request.pagesPerBlock = 2;
    request.recordings = {Recording(kMay1At10, {Event(1)}), Recording(kMay1At10 + 600, {Event(1)}),
                          Recording(kMay1At10 + 1200, {Event(1)})};
    const fs::path image = folder_.path() / "card.img";
    const synthetic::SyntheticCard card = synthetic::WriteCardImage(request, image);
    // Makes the image answer as disk 7 for as long as this object lives. It has to be in place
    // before the engine opens the source.
    synthetic::DiskImageRegistration disk(kCardDisk, image);
    CDiskDlg& dialog = Start();
    owner_.engine->OpenSource(("vtr2://" + std::to_string(kCardDisk)).c_str());
    dialog.BuildTripList(0);
    ASSERT_EQ(dialog.recordingList.GetItemCount(), 3);
    const QString first = dialog.recordingList.GetItemText(0, CDiskDlg::kRecordTimeColumn);
    const QString third = dialog.recordingList.GetItemText(2, CDiskDlg::kRecordTimeColumn);
    // The middle row is left out on purpose. The blocks of the first and third recordings do not
    // follow each other in the selection, so the backup has to pack them together instead of
    // copying one continuous stretch.
    dialog.recordingList.SetSelected(0, true);
    dialog.recordingList.SetSelected(2, true);
    dialog.Item(CDiskDlg::kBackupFolderEdit).SetText(QString::fromStdString(out_.string()));
    fs::create_directories(out_);

    dialog.OnBackup();
    ASSERT_TRUE(owner_.backupRunning);
    EXPECT_FALSE(dialog.backupButton.IsEnabled());
    ASSERT_TRUE(WaitForReport());
    // The file name holds the start of the first selected row and the seconds from there to the
    // end of the last one. The third row starts 1200 seconds after the first, so the number is
    // 1200 plus the third row's length.
    const int64_t span = dialog.trips[2].endTime - dialog.trips[0].startTime;
    const fs::path written = out_ / ("2023-05-01_10-00-00_" + std::to_string(span) + ".sd");
    EXPECT_EQ(reports_[0], Report(written, "Completed!"));

    const uint64_t blockBytes = engine::BlockBytes(card.geometry);
    EXPECT_EQ(engine::LoadLe32(ReadBytes(written, engine::kBackupHeaderSectorOffset, 512).data()), card.header.magic());
    // Each selected recording has its index record in a sector of its own and its data in a block
    // of its own, both in selection order. For i = 1 that is card recording 2, sector 1 and the
    // second data block.
    for (size_t i = 0; i < 2; ++i) {
        const synthetic::WrittenRecording& recording = card.recordings[i * 2];
        const std::vector<uint8_t> index = ReadBytes(written, i * 512, 512);
        // The index record keeps the page number from the card although the data now lies
        // elsewhere in the backup file.
        EXPECT_EQ(engine::LoadBe32(&index[0x0C8]), recording.firstPage);
        // The last page is part of the recording, hence the + 1: pages 4 to 5 are two pages. The
        // comparison covers these pages and leaves out the rest of the block.
        const size_t bytes = (recording.lastPage - recording.firstPage + 1) * card.geometry.pageBytes;
        EXPECT_EQ(ReadBytes(written, engine::kBackupDataOffset + i * blockBytes, bytes),
                  ReadBytes(image, recording.dataOffset, bytes));
    }
    // The fixture's OnCopyEnd does not enable the button again, so the test does it before it
    // opens the written file as the next source.
    dialog.backupButton.Enable(true);
    ASSERT_TRUE(dialog.OpenBackupFile(written.string()));
    ASSERT_EQ(dialog.recordingList.GetItemCount(), 2);
    EXPECT_EQ(dialog.recordingList.GetItemText(0, CDiskDlg::kRecordTimeColumn), first);
    EXPECT_EQ(dialog.recordingList.GetItemText(1, CDiskDlg::kRecordTimeColumn), third);
}

TEST_F(BackupTest, AnExistingBackupIsReplacedOnlyWhenTheUserSaysSo) {
    for (int answer : {platform::kIdYes, platform::kIdNo}) {
        SCOPED_TRACE(answer);
        // Without this, the second round would find the first round's backup in the folder and the
        // names checked below would not hold.
        fs::remove_all(out_);
        CDiskDlg& dialog = OpenBackupWith(2);
        fs::create_directories(out_);
        dialog.recordingList.SetSelected(0, true);
        dialog.recordingList.SetSelected(1, true);
        const int64_t span = dialog.trips[1].endTime - dialog.trips[0].startTime;
        const fs::path wanted = out_ / ("2023-05-01_10-00-00_" + std::to_string(span) + ".sd");
        // Three bytes under the very name the backup will want. The temporary stream is closed at
        // the end of the statement, so the file is complete before the command looks for it.
        std::ofstream(wanted) << "old";
        prompts_.answer = answer;
        prompts_.messages.clear();
        reports_.clear();

        dialog.OnBackup();
        // The question comes before the copy starts. The final report of a raw backup goes to
        // reports_, not to the prompts, so exactly one message is expected here.
        ASSERT_EQ(prompts_.messages.size(), 1u);  // the question
        ASSERT_TRUE(WaitForReport());
        const fs::path numbered = out_ / ("2023-05-01_10-00-00_" + std::to_string(span) + "_2.sd");
        // Yes writes over the wanted name; No keeps the old file and moves the new backup to the
        // same name with "_2" added.
        const fs::path told = answer == platform::kIdYes ? wanted : numbered;
        EXPECT_TRUE(reports_[0].contains(QString::fromStdString(told.string()))) << reports_[0].toStdString();
        EXPECT_GT(fs::file_size(told), engine::kBackupDataOffset);
        EXPECT_EQ(fs::exists(numbered), answer == platform::kIdNo);
        // A size of 3 bytes shows that "old" is still there. Comparing the two truths covers both
        // answers: it must be 3 after No and must not be 3 after Yes.
        EXPECT_EQ(fs::file_size(wanted) == 3u, answer == platform::kIdNo);  // the old file kept
        dialog_.DestroyWindow();
    }
}

TEST_F(BackupTest, TheCompletedReportNamesTheBackupWithOneSeparatorHoweverTheFolderIsTyped) {
    for (const char* typedEnd : {"", "/", "//"}) {
        SCOPED_TRACE(std::string("folder typed with \"") + typedEnd + "\" at its end");
        fs::remove_all(out_);
        CDiskDlg& dialog = OpenBackupWith(2);
        fs::create_directories(out_);
        dialog.Item(CDiskDlg::kBackupFolderEdit).SetText(QString::fromStdString(out_.string() + typedEnd));
        dialog.recordingList.SetSelected(0, true);
        dialog.recordingList.SetSelected(1, true);
        reports_.clear();

        dialog.OnBackup();
        ASSERT_TRUE(WaitForReport());
        const int64_t span = dialog.trips[1].endTime - dialog.trips[0].startTime;
        const fs::path written = out_ / ("2023-05-01_10-00-00_" + std::to_string(span) + ".sd");
        // This text comparison is what catches a doubled separator. Paths compare by their parts,
        // so "out//x.sd" and "out/x.sd" would be equal as fs::path in the check below.
        EXPECT_EQ(reports_[0], Report(written, "Completed!"));
        EXPECT_EQ(FilesIn(out_), std::vector<fs::path>{written});
        dialog_.DestroyWindow();
    }
}

TEST_F(BackupTest, FolderBackupCopiesEveryRowIntoAFileOfItsOwn) {
    CDiskDlg& dialog = OpenBackupWith(5);
    fs::create_directories(out_);
    RecordingReport report;
    ASSERT_TRUE(StartFolderBackup(report));
    EXPECT_TRUE(owner_.folderBackupRunning);
    EXPECT_FALSE(dialog.OpenBackupFile((folder_.path() / "other.sd").string()));  // the source stays while it copies
    ASSERT_TRUE(qttest::ProcessUntil([&] { return report.done; }, kCopyWaitMs));
    EXPECT_TRUE(report.failure.isEmpty()) << report.failure.toStdString();
    // The set shows that each file was announced with its place and the right total, while the
    // number of progress calls per file is left open.
    EXPECT_EQ(report.counters, (std::set<std::string>{"1 / 5", "2 / 5", "3 / 5", "4 / 5", "5 / 5"}));
    EXPECT_FALSE(owner_.folderBackupRunning);
    EXPECT_FALSE(owner_.backupRunning);
    const std::vector<fs::path> files = FilesIn(out_);
    ASSERT_EQ(files.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        // Rows are 600 seconds apart, so the row number is the tens digit of the minutes: i = 3
        // gives "10-30-00".
        EXPECT_EQ(files[size_t(i)].filename(), "Empty_2023-05-01_10-" + std::to_string(i) + "0-00.sd");
        // A separate engine reads the file back, so the check does not depend on the state of the
        // one that wrote it. One record and no next one means that no neighbouring row slipped
        // into the file.
        engine::CQlpCtrl reopened;
        reopened.OpenSource(files[size_t(i)].string().c_str());
        engine::IndexRecord* first = reopened.OpenIndex();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(reopened.NextIndexRecord(first), nullptr) << "one record listed";
    }
}

TEST_F(BackupTest, FolderBackupOnAFullDiskIsReportedAsFailed) {
    OpenBackupWith(2);
    fs::create_directories(out_);
    RecordingReport report;
    {
        // The limit of 1 MiB per file has to last until the worker is done, as the writing happens
        // during the wait. The braces lift it again before the results are checked.
        const testsupport::FileSizeLimit full(1 << 20);
        ASSERT_TRUE(StartFolderBackup(report));
        ASSERT_TRUE(qttest::ProcessUntil([&] { return report.done; }, kCopyWaitMs));
    }
    // The failure names the folder, not the file that could not be written, and no partial file
    // may remain.
    EXPECT_EQ(report.failure, Report(out_, "Failed!"));
    EXPECT_TRUE(FilesIn(out_).empty());
}

TEST_F(BackupTest, FolderBackupWorkerStoppedMidCopyLeavesNoTaskToStartACopy) {
    CDiskDlg& dialog = OpenBackupWith(3);
    fs::create_directories(out_);
    RecordingReport report;
    // The second file's first progress is posted just before its copy is handed to this thread: the stop finds
    // that hand-over queued, and the worker's frame is gone before it could run.
    report.onProgress = [&](int percent, int file) {
        // This runs within the progress call, so the worker is asked to stop at that very point of
        // the second file.
        if (file == 2 && percent == 0) dialog.workers.Stop();
    };
    ASSERT_TRUE(StartFolderBackup(report));
    // The wait is for the worker to be gone, not for done, because a stopped backup reports
    // nothing.
    ASSERT_TRUE(qttest::ProcessUntil([&] { return dialog.workers.Running() == 0; }, kCopyWaitMs));
    // Runs whatever is still queued. A leftover task that starts a copy would act here and be
    // caught by the checks that follow.
    qttest::ProcessPending();
    EXPECT_FALSE(owner_.engine->CopyRunning());
    EXPECT_FALSE(owner_.engine->IsRunning());
    // The one file is the first row's, whose copy had ended before the stop.
    EXPECT_EQ(FilesIn(out_).size(), 1u);
    EXPECT_FALSE(report.done);
}

// Each container is tried with each video codec, as the video is expected to keep its codec while
// the sound is converted to suit the container.
TEST_F(BackupTest, ExportsTheRangeAsClipsOfTheCheckedChannels) {
    struct Case {
        int format;
        synthetic::VideoCodec video;
        const char* videoName;
    } cases[] = {
        {CDiskDlg::kAviFormat, synthetic::VideoCodec::H264, "h264"},
        {CDiskDlg::kMp4Format, synthetic::VideoCodec::H264, "h264"},
        {CDiskDlg::kAviFormat, synthetic::VideoCodec::Hevc, "hevc"},
        {CDiskDlg::kMp4Format, synthetic::VideoCodec::Hevc, "hevc"},
    };
    for (const Case& c : cases) {
        const int format = c.format;
        SCOPED_TRACE(testing::Message() << format << " " << c.videoName);
        fs::remove_all(out_);
        fs::create_directories(out_);
        CDiskDlg& dialog = OpenBackupWith(1, 4, c.video);
        ChooseFormat(format);
        // Clicking the row puts its start and end into the range that the export uses.
        dialog.OnListClick(0);
        dialog.videoChecks[1].SetCheck(false);
        // The handler's argument 2 goes with array index 1. It runs after the box is cleared and
        // must also clear and disable the sound box of the same channel.
        dialog.OnVideoCheck(2);
        EXPECT_FALSE(dialog.audioChecks[1].GetCheck());
        EXPECT_FALSE(dialog.audioChecks[1].IsEnabled());
        prompts_.messages.clear();

        dialog.OnBackup();
        EXPECT_TRUE(dialog.exportBusy.load());
        ASSERT_TRUE(WaitForExportEnd());
        EXPECT_EQ(Shown(), std::vector<QString>{Report(out_, "Completed!")});
        EXPECT_TRUE(dialog.backupButton.IsEnabled());
        EXPECT_FALSE(owner_.backupRunning);
        const std::vector<fs::path> files = FilesIn(out_);
        ASSERT_EQ(files.size(), 1u);  // no file of the second channel
        const std::string extension = format == CDiskDlg::kMp4Format ? ".mp4" : ".avi";
        const int64_t end = RecordingEnd(0);
        const std::string name = RangeBackupName(kMay1At10, end, 600);
        // Cuts one character from the front and three from the end of the range name, leaving the
        // stem to which the camera and the clip's extension are added.
        EXPECT_EQ(files[0].filename().string(), name.substr(1, name.size() - 4) + "-Cam1" + extension);
        const std::string video = Probe(files[0], "v:0");
        EXPECT_TRUE(video.starts_with(c.videoName)) << video;
        const std::string sound = Probe(files[0], "a:0");
        // The source sound is mu-law, which neither expected name matches: MP4 gets AAC and AVI
        // gets 16-bit PCM.
        EXPECT_TRUE(sound.starts_with(format == CDiskDlg::kMp4Format ? "aac" : "pcm_s16le")) << sound;
        // Takes the last line of the output. The search starts at size - 2 to step over the final
        // line break: in "h264\n4.000000\n", 14 characters long, it starts at 12, finds the break
        // at 4 and leaves "4.000000".
        const double duration = std::stod(video.substr(video.rfind('\n', video.size() - 2) + 1));
        // A second of difference is allowed, since a clip is made of whole frames and need not
        // match the range exactly.
        EXPECT_NEAR(duration, double(end - kMay1At10), 1.0);
        dialog_.DestroyWindow();
    }
}

TEST_F(BackupTest, ExportWhoseClipsCannotBeWrittenIsReportedAsFailed) {
    for (const int format : {CDiskDlg::kAviFormat, CDiskDlg::kMp4Format}) {
        for (const bool fullDisk : {false, true}) {
            SCOPED_TRACE(testing::Message() << format << (fullDisk ? " full disk" : " no folder"));
            CDiskDlg& dialog = OpenBackupWith(1, 4);
            // Comes after the backup is opened, and does not touch it, because the source file
            // lies outside out_.
            fs::remove_all(out_);
            // A full disk takes the clip's first bytes only; a file where the folder should be takes no clip.
            if (fullDisk) fs::create_directories(out_);
            else std::ofstream(out_) << "x";
            ChooseFormat(format);
            dialog.OnListClick(0);
            prompts_.messages.clear();
            {
                // RLIM_INFINITY sets no bound, so the missing-folder case runs through the same
                // scope without being limited.
                const testsupport::FileSizeLimit full(fullDisk ? kFullDiskBytes : RLIM_INFINITY);
                dialog.OnBackup();
                ASSERT_TRUE(WaitForExportEnd());
            }
            EXPECT_EQ(Shown(), std::vector<QString>{Report(out_, "Failed!")});
            EXPECT_TRUE(dialog.backupButton.IsEnabled());
            EXPECT_FALSE(owner_.backupRunning);
            dialog_.DestroyWindow();
        }
    }
}

TEST_F(BackupTest, ExportRangeThatNoRowEndsAfterStartsNothingAndSaysSo) {
    CDiskDlg& dialog = OpenBackupWith(2);
    ChooseFormat(CDiskDlg::kMp4Format);
    // Summer time moves the second row an hour on, and the first ends last: a range past the end of each row as it
    // is shown still lies inside the list's span.
    RecordListing& listing = owner_.listing;
    std::vector<RecordListEntry> records = listing.Entries();
    std::vector<RecordListing::RowTexts> texts;
    // The texts are fetched before the list is cleared, because each row is added again with the
    // texts it had.
    for (size_t n = 0; n < records.size(); ++n) texts.push_back(listing.Texts(n));
    records[0].endTime = records[1].endTime + 10;
    {
        RecordListing::Batch batch(listing);
        listing.Clear();
        for (size_t n = 0; n < records.size(); ++n) listing.Add(records[n], texts[n]);
    }
    // The summer time range is one second long and holds just the second row's start. The first
    // row starts 600 seconds earlier and is not moved.
    owner_.dstRanges[0] = int32_t(records[1].startTime);
    owner_.dstRanges[1] = int32_t(records[1].startTime + 1);
    // With E as the second row's stored end, that row is shown as ending at E + 3600 and the first
    // at E + 10. The range from E + 3601 to E + 3605 is therefore past both.
    const int64_t from = records[1].endTime + 3601;
    dialog.startPicker.SetTime(QDateTime::fromSecsSinceEpoch(from));
    dialog.endPicker.SetTime(QDateTime::fromSecsSinceEpoch(from + 4));
    prompts_.messages.clear();
    dialog.OnBackup();
    EXPECT_EQ(Shown(), std::vector<QString>{"Please select valid time, and check some items"});
    // A refused command must leave no trace: no worker, no busy flag, no running engine, and a
    // button that can be clicked again.
    EXPECT_EQ(dialog.workers.Running(), 0);
    EXPECT_FALSE(dialog.exportBusy.load());
    EXPECT_FALSE(owner_.engine->IsRunning());
    EXPECT_TRUE(dialog.backupButton.IsEnabled());
    EXPECT_FALSE(owner_.backupRunning);
}

TEST_F(BackupTest, SelectionOfMoreRecordsThanOneBackupFileIndexesIsRefused) {
    CDiskDlg& dialog = OpenBackupWith(2);
    fs::create_directories(out_);
    // The first row's records run on past what one file indexes: copies of its record, listed one after another.
    std::vector<engine::IndexRecord> copies(size_t(engine::kBackupIndexRecords), *owner_.engine->OpenIndex());
    std::vector<engine::IndexRecord*> listed;
    // The list holds addresses inside copies, so that vector must not grow or move from here on.
    for (engine::IndexRecord& copy : copies) listed.push_back(&copy);
    // Swaps the engine's record list for the long one and keeps the original pointers, so that
    // they can be put back after the command.
    std::vector<engine::IndexRecord*> kept = EngineStateAccess::ListRecords(*owner_.engine, listed);
    dialog.trips[0].firstRecord = listed[0];
    dialog.recordingList.SetSelected(0, true);
    dialog.recordingList.SetSelected(1, true);
    prompts_.messages.clear();
    dialog.OnBackup();
    // Put back before the checks and before copies goes out of scope. Otherwise the engine would
    // be left with pointers to records that no longer exist.
    EngineStateAccess::ListRecords(*owner_.engine, std::move(kept));
    EXPECT_EQ(Shown(), std::vector<QString>{"Too many records for one backup file"});
    EXPECT_FALSE(owner_.engine->IsRunning());
    EXPECT_TRUE(FilesIn(out_).empty());
    EXPECT_TRUE(dialog.backupButton.IsEnabled());
    EXPECT_FALSE(owner_.backupRunning);
}

TEST_F(BackupTest, ExportThatCannotStartEndsTheCommandAndEnablesBackup) {
    CDiskDlg& dialog = OpenBackupWith(1);
    ChooseFormat(CDiskDlg::kMp4Format);
    dialog.OnListClick(0);
    EngineStateAccess::MarkRunning(*owner_.engine, true);  // an engine that is busy refuses the export
    dialog.OnBackup();
    // The refusal comes back through the worker like any other failed export, so the same wait
    // serves here.
    ASSERT_TRUE(WaitForExportEnd());
    // Takes the mark back, so that the fixture's StopEngine does not meet a run that was never
    // started.
    EngineStateAccess::MarkRunning(*owner_.engine, false);
    EXPECT_EQ(Shown(), std::vector<QString>{Report(out_, "Failed!")});
    EXPECT_TRUE(dialog.backupButton.IsEnabled());
    EXPECT_FALSE(owner_.backupRunning);
}

// A row whose export fails does not end the command: every selected row is tried, and one message at the end
// names the rows that failed as the list shows them.
TEST_F(BackupTest, ExportOfSeveralRowsTriesEveryRowAndNamesTheFailedOnes) {
    fs::create_directories(out_);
    CDiskDlg& dialog = OpenBackupWith(3);
    ChooseFormat(CDiskDlg::kMp4Format);
    // The first row is listed as ending before it starts: its export is refused.
    RecordListing& listing = owner_.listing;
    std::vector<RecordListEntry> records = listing.Entries();
    std::vector<RecordListing::RowTexts> texts;
    for (size_t n = 0; n < records.size(); ++n) texts.push_back(listing.Texts(n));
    // An end one second before the start leaves a range with nothing in it. The other two rows
    // keep their times and must still be exported.
    records[0].endTime = records[0].startTime - 1;
    {
        RecordListing::Batch batch(listing);
        listing.Clear();
        for (size_t n = 0; n < records.size(); ++n) listing.Add(records[n], texts[n]);
    }
    for (int row : {0, 1, 2}) dialog.recordingList.SetSelected(row, true);
    prompts_.messages.clear();
    dialog.OnBackup();
    ASSERT_TRUE(WaitForExportEnd());

    std::vector<std::string> names;
    for (const fs::path& file : FilesIn(out_)) names.push_back(file.filename().string());
    std::vector<std::string> expected;
    // Rows 1 and 2 start at 10:10 and 10:20 and give one clip per channel, four files in all. They
    // are built in the order of their names, which is how FilesIn sorts them.
    for (size_t row : {1, 2}) {
        const std::string name = RangeBackupName(kMay1At10 + 600 * int64_t(row), RecordingEnd(row), 600);
        for (const char* camera : {"-Cam1.mp4", "-Cam2.mp4"})
            expected.push_back(name.substr(1, name.size() - 4) + camera);
    }
    EXPECT_EQ(names, expected);
    // The failed row is named by its number and its time as the list shows them, joined by a
    // space.
    const QString firstRow = dialog.recordingList.GetItemText(0, CDiskDlg::kIdColumn) + " " +
                             dialog.recordingList.GetItemText(0, CDiskDlg::kRecordTimeColumn);
    // One message for the whole command, with the failed row on a line below the report. The two
    // rows that worked are not mentioned.
    EXPECT_EQ(Shown(), std::vector<QString>{Report(out_, "Failed!") + "\n" + firstRow});
    EXPECT_TRUE(dialog.backupButton.IsEnabled());
}

TEST_F(BackupTest, RowsNamedByBackupTimeInOneSecondTakeNamesOfTheirOwn) {
    fs::create_directories(out_);
    CDiskDlg& dialog = OpenBackupWith(2);
    ChooseFormat(CDiskDlg::kMp4Format);
    dialog.namingCombo.SetCurSel(1);
    // Atomic because the clock may be read on the export worker's thread as well as on this one.
    std::atomic<int> calls{0};
    // The clock stays in one second for the first three readings.
    dialog.clock = [&] { return std::time_t(kMay1At10 + 3600 + (calls++ < 3 ? 0 : 1)); };
    dialog.recordingList.SetSelected(0, true);
    dialog.recordingList.SetSelected(1, true);
    dialog.OnBackup();
    ASSERT_TRUE(WaitForExportEnd());
    const std::vector<fs::path> files = FilesIn(out_);
    std::vector<std::string> names;
    for (const fs::path& file : files) names.push_back(file.filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"2023-05-01_11-00-00-Cam1.mp4", "2023-05-01_11-00-00-Cam2.mp4",
                                               "2023-05-01_11-00-01-Cam1.mp4", "2023-05-01_11-00-01-Cam2.mp4"}));
}

// The backup folder manager on a card drive whose opening lists a backup file's recordings.
class FileManagerTest : public BackupTest {
protected:
    // The dialog is pointed at a made-up tree with one USB disk and one mounted partition, so what
    // the manager lists does not depend on the drives of the machine running the test.
    FileManagerTest() {
        tree_.AddDisk("sdb", 8ull << 30, true, testsupport::Bus::Usb);
        tree_.Mount(tree_.AddPartition("sdb", 1, 80ull << 20), "/media/user/CARD");
        dialog_.driveTree = platform::DriveTree{treeFolder_.path(), "/opt/vantor2"};
    }
    // Closes the manager's window before the base destructor stops the workers and the engine.
    ~FileManagerTest() override { manager_.DestroyWindow(); }

    // A backup is opened first to get a path that really works, even when no recordings are
    // wanted. From then on each request to open a drive opens that backup, whatever path was asked
    // for.
    FileManager& StartManager(int recordings) {
        OpenBackupWith(std::max(recordings, 1));
        const std::string backup = owner_.engine->SourcePath();
        // The path is copied into the function because it is called later, when the engine's
        // source may have changed and this method has returned.
        owner_.openSource = [this, backup, recordings](const std::string&) {
            if (recordings > 0) dialog_.OpenBackupFile(backup);
            else dialog_.ClearRecordList();
            // An empty drive also counts as opened. That keeps "no data" apart from a drive that
            // cannot be opened.
            return true;
        };
        EXPECT_TRUE(manager_.Create());
        qttest::ProcessPending();
        return manager_;
    }

    QString Status() { return manager_.statusLabel.Text(); }

    // Declared before tree_, which is built from its path, and so destroyed after it.
    testsupport::TempFolder treeFolder_;
    testsupport::FakeDriveTree tree_{treeFolder_.path()};
    FileManager manager_{nullptr, dialog_};
};

TEST_F(FileManagerTest, BacksUpEveryRecordingOfTheDriveIntoTheChosenFolder) {
    FileManager& manager = StartManager(3);
    EXPECT_EQ(manager.state, FileManager::kStopped);
    manager.OnRadioRemovableDrive();
    prompts_.folder = out_;
    // Forgets the openings made so far, so that the next check sees those of this command alone.
    owner_.opened.clear();
    manager.OnBackup();  // no folder yet: the user picks one first
    EXPECT_EQ(owner_.opened, std::vector<std::string>{"/media/user/CARD/"});
    EXPECT_EQ(manager.state, FileManager::kBackingUp);
    EXPECT_FALSE(manager.Item(FileManager::kBackupButton).IsEnabled());
    // A second command during the copy must change nothing. The counter of three and the three
    // files below show that it added no work.
    manager.OnBackup();  // one copy at a time
    ASSERT_TRUE(qttest::ProcessUntil([&] { return Status() == "finished"; }, kCopyWaitMs));
    EXPECT_EQ(manager.state, FileManager::kIdle);
    EXPECT_EQ(manager.Item(FileManager::kCounter).Text(), "3 / 3");
    EXPECT_EQ(manager.progressBar.GetPos(), 100);
    // The files go into a subfolder of the chosen folder, while backupFolder keeps the folder as
    // the user picked it.
    EXPECT_EQ(FilesIn(out_ / "Empty").size(), 3u);
    EXPECT_EQ(manager.backupFolder, out_.string());
}

TEST_F(FileManagerTest, StartsNothingWithoutAFolderOrThePlaybackPassword) {
    FileManager& manager = StartManager(1);
    // No folder has been given to the prompts yet, which stands for the user closing the picker.
    manager.OnBackup();  // the folder picker cancelled
    EXPECT_EQ(manager.state, FileManager::kStopped);
    EXPECT_FALSE(fs::exists(folder_.path() / "Empty"));

    prompts_.folder = out_;
    // Now a folder can be picked, so the password is the one thing left to stop the backup.
    owner_.cardUnlocked = false;
    owner_.noAccounts = false;
    manager.OnBackup();
    EXPECT_EQ(Shown(), std::vector<QString>{"Password Protected!"});
    EXPECT_FALSE(fs::exists(out_ / "Empty"));
    EXPECT_FALSE(owner_.folderBackupRunning);
}

TEST_F(FileManagerTest, DriveWithoutRecordingsShowsNoData) {
    FileManager& manager = StartManager(0);
    manager.OnRadioRemovableDrive();
    manager.RefreshDevice();
    // The device opened without error but lists nothing, so the status says so and there is
    // nothing to back up.
    EXPECT_EQ(Status(), "no data");
    EXPECT_FALSE(manager.Item(FileManager::kBackupButton).IsEnabled());
}

TEST_F(FileManagerTest, DeletesTheBackupsDatedBeforeTheChosenDay) {
    FileManager& manager = StartManager(1);
    manager.backupFolder = out_.string();
    fs::create_directories(out_ / "Empty");
    // Both files are created now, so their file times are equally recent. The date that decides
    // has to come from the name.
    const fs::path older = out_ / "Empty" / "Empty_2024-03-05_12-00-00.sd";
    const fs::path sameDay = out_ / "Empty" / "Empty_2024-03-06_00-00-00.sd";
    std::ofstream(older) << "x";
    std::ofstream(sameDay) << "x";
    // The picker stands at 01:00, an hour after the time in the second file's name. That file must
    // stay all the same, because whole days are compared and the hour is ignored.
    manager.datePicker.SetTime(QDateTime::fromSecsSinceEpoch(1'709'683'200 + 3600));  // 2024-03-06 01:00
    // Cancelling the question must leave the older file in place.
    prompts_.answer = platform::kIdCancel;
    manager.OnDeleteOld();
    EXPECT_TRUE(fs::exists(older));
    EXPECT_EQ(Shown(), std::vector<QString>{"Will delete the backup file that defore 2024-03-06"});

    prompts_.answer = platform::kIdOk;
    manager.OnDeleteOld();
    EXPECT_FALSE(fs::exists(older));
    EXPECT_TRUE(fs::exists(sameDay));

    // "Delete range" of 0 days: everything dated before today.
    manager.OnRadioDeleteRange();
    // The clock reads ten minutes past midnight on 7 March. With 0 days the limit is that day
    // itself, so the file of 6 March, kept before, is now deleted.
    dialog_.clock = [] { return std::time_t(1'709'683'200 + 86400 + 600); };  // 2024-03-07
    manager.OnDeleteOld();
    EXPECT_FALSE(fs::exists(sameDay));
}

// Each button clicked twice as the user clicks it; the second click of a command must work as the first did.
TEST_F(FileManagerTest, EveryButtonWorksOnEachOfTwoClicks) {
    FileManager& manager = StartManager(1);
    manager.Show(true);
    // Goes through the real Qt button, so the connection to the handler is tested too. Qt ignores
    // a click on a disabled button, so a command that left its button disabled would fail in the
    // second round.
    const auto click = [&](int id) {
        auto* button = qobject_cast<QAbstractButton*>(manager.Item(id).Widget());
        ASSERT_NE(button, nullptr) << id;
        button->click();
    };
    const auto enabled = [&](int id) { return manager.Item(id).IsEnabled(); };
    // Gives each click on the path button a folder of its own, so the second click cannot pass on
    // the result of the first.
    int pick = 0;
    // The optional first step clears what the previous round left behind, and the check then looks
    // for the effect of this click.
    struct Case {
        int id;
        std::function<void()> before;
        std::function<void()> check;
    };
    // The order counts: the folder chosen by the path button is the one the backup button writes
    // to later, and the removable drive stays selected after its radio button.
    const Case cases[] = {
        {FileManager::kLocalRadio, nullptr,
         [&] { EXPECT_TRUE(enabled(FileManager::kLocalCombo) && !enabled(FileManager::kRemovableCombo)); }},
        {FileManager::kRemovableRadio, nullptr,
         [&] { EXPECT_TRUE(enabled(FileManager::kRemovableCombo) && !enabled(FileManager::kLocalCombo)); }},
        {FileManager::kDeleteRangeRadio, nullptr,
         [&] { EXPECT_TRUE(enabled(FileManager::kDaysEdit) && !enabled(FileManager::kDatePicker)); }},
        {FileManager::kDeleteBeforeRadio, nullptr,
         [&] { EXPECT_TRUE(enabled(FileManager::kDatePicker) && !enabled(FileManager::kDaysEdit)); }},
        {FileManager::kPathButton, [&] { prompts_.folder = out_ / std::to_string(++pick); },
         [&] { EXPECT_EQ(manager.backupFolder, (out_ / std::to_string(pick)).string()); }},
        {FileManager::kDeleteButton, [&] { prompts_.messages.clear(); },
         [&] { EXPECT_EQ(prompts_.messages.size(), 1u) << "the question before deleting"; }},
        {FileManager::kBackupButton, [&] { manager.Item(FileManager::kCounter).SetText({}); },
         [&] {
             // The copy's worker ends just after it handed its end over; until then a click finds it busy.
             ASSERT_TRUE(qttest::ProcessUntil(
                 [&] { return Status() == "finished" && dialog_.workers.Running() == 0; }, kCopyWaitMs));
             // The counter was emptied before the click, so this text comes from the copy just
             // made.
             EXPECT_EQ(manager.Item(FileManager::kCounter).Text(), "1 / 1");
         }},
    };
    for (const Case& c : cases) {
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(testing::Message() << "control " << c.id << ", click " << round);
            if (c.before) c.before();
            click(c.id);
            c.check();
        }
    }
    // The Auto box switches between idle and stopped each time.
    for (int round = 1; round <= 2; ++round) {
        // The state is taken anew in each round, since the second click has to undo the first.
        // Comparing with the box afterwards shows that the two did not drift apart.
        const int before = manager.state;
        click(FileManager::kAutoCheck);
        EXPECT_NE(manager.state, before) << "click " << round;
        EXPECT_EQ(manager.state, manager.autoCheck.GetCheck() ? FileManager::kIdle : FileManager::kStopped);
    }
}

}  // namespace
}  // namespace storagetest
