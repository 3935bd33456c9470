// Mark Save on the control bar: the recording that was playing is backed up raw, and the backup opens again.
#include <QRegularExpression>

#include "engine/card/card_dates.h"
#include "engine/video/video_ctx.h"
#include "tests/support/synthetic/synthetic_card.h"
#include "tests/ui/main/main_window_fixture.h"

namespace {

class MarkSaveTest : public mainwindowtest::MainWindowTest {
protected:
    qttest::FakePrompts prompts_;
};

TEST_F(MarkSaveTest, WritesThePlayingRecordingsBackupThatOpensWithTheEngine) {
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

    // Recording 1 is playing.
    ASSERT_TRUE(window.engine->CreateChannels());
    window.play.isPlaying = 1;
    window.engine->videoCtx[0]->lastFrameIndex.store(window.records[1].startTime + 1);
    window.videoCtrlPanel.OnMarkSave();

    ASSERT_TRUE(qttest::ProcessUntil([&] { return !prompts_.shown.empty(); }, 60'000));
    const QRegularExpressionMatch report =
        QRegularExpression("^Backup \".*\" to \"(.*)\" Completed!$").match(prompts_.shown.back().text);
    ASSERT_TRUE(report.hasMatch()) << prompts_.shown.back().text.toStdString();
    EXPECT_EQ(window.play.backupRunning.load(), 0);

    engine::CQlpCtrl reopened;
    reopened.OpenSource(report.captured(1).toStdString().c_str());
    engine::IndexRecord* first = reopened.source.OpenIndex();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reopened.source.recordList.size(), 1u);
    EXPECT_EQ(engine::LocalTimeFromDateBytes(first->startDate()), window.records[1].startTime);
}

}  // namespace
