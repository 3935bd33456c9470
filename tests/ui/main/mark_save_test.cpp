// The main window's routed backup and source commands: each Mark Save backs up the recording that was playing raw,
// and the backup opens again; the playback page and the file manager buttons show their dialogs.
#include <QRegularExpression>
#include <functional>

#include "engine/card/card_dates.h"
#include "tests/support/synthetic/synthetic_card.h"
#include "tests/ui/engine_state_access.h"
#include "tests/ui/main/main_window_fixture.h"

namespace {

class MarkSaveTest : public mainwindowtest::MainWindowTest {
protected:
    qttest::FakePrompts prompts_;
};

TEST_F(MarkSaveTest, RoutedCommandsBackUpThePlayingRecordingOrShowTheirDialogs) {
    platform::SetPrompts(&prompts_);
    synthetic::CardRequest request;
    request.pagesPerBlock = 2;
    for (int i = 0; i < 3; ++i) {
        synthetic::RecordingRequest recording;
        recording.start = 1'709'634'030 + 600 * i;
        recording.events = {{0, 1, false}};  // each its own row
        request.recordings.push_back(recording);
    }
    const std::filesystem::path source = folder_.path() / "trips.sd";
    synthetic::WriteRawBackup(request, source);
    CMainDlg& window = Start({"-F", QString::fromStdString(source.string())});
    ASSERT_EQ(window.records.size(), 3u);
    const std::filesystem::path out = folder_.path() / "out";
    std::filesystem::create_directories(out);
    window.diskDlg.Item(CDiskDlg::kBackupFolderEdit).SetText(QString::fromStdString(out.string()));
    ASSERT_TRUE(window.gsensorPanel.IsCreated());

    struct Case {
        const char* command;
        std::function<void()> send;
        int playing;  // the recording a Mark Save backs up; -1: the command shows a dialog
        std::function<bool()> shown;
    } cases[] = {
        {"control bar Mark Save", [&] { window.videoCtrlPanel.OnMarkSave(); }, 1, {}},
        {"G-sensor panel Mark Save", [&] { window.gsensorPanel.SendCommand(GsensorPanel::kMarkSave); }, 0, {}},
        {"backup shortcut", [&] { window.SendCommand(CMainDlg::kBackupShortcut); }, 2, {}},
        {"playback page", [&] { window.SendCommand(CMainDlg::kPlaybackPage); }, -1,
         [&] { return window.diskDlg.IsVisible() && window.diskDlg.mode == 2; }},
        {"file manager", [&] { window.SendCommand(CMainDlg::kFileManager); }, -1,
         [&] { return window.fileManager.IsVisible(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        prompts_.shown.clear();
        if (c.playing < 0) {
            c.send();
            EXPECT_TRUE(c.shown());
            EXPECT_TRUE(prompts_.shown.empty());
            continue;
        }
        ASSERT_TRUE(window.engine->CreateChannels());
        MainDlgTestAccess::Play(window).isPlaying = 1;
        const RecordListEntry playing = window.records[size_t(c.playing)];
        EngineStateAccess::SetShownPicture(*window.engine, 0, playing.startTime + 1);
        // The recording was chosen in the source list, which set the pickers to its times; the selection the
        // command makes leaves them as they are.
        for (int row = 0; row < window.diskDlg.recordingList.GetItemCount(); ++row)
            window.diskDlg.recordingList.SetSelected(row, row == c.playing);
        c.send();

        ASSERT_TRUE(qttest::ProcessUntil([&] { return !prompts_.shown.empty(); }, 60'000));
        const QRegularExpressionMatch report =
            QRegularExpression("^Backup \".*\" to \"(.*)\" Completed!$").match(prompts_.shown.back().text);
        ASSERT_TRUE(report.hasMatch()) << prompts_.shown.back().text.toStdString();
        EXPECT_FALSE(window.BackupRunning());

        engine::CQlpCtrl reopened;
        reopened.OpenSource(report.captured(1).toStdString().c_str());
        engine::IndexRecord* first = reopened.OpenIndex();
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(reopened.NextIndexRecord(first), nullptr) << "one record listed";
        EXPECT_EQ(engine::LocalTimeFromDateBytes(first->startDate()), playing.startTime);
    }
}

}  // namespace
