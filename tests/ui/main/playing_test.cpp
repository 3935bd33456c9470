// The whole road from a backup file on the command line to pictures in both channel windows.
#include "engine/video/video_ctx.h"
#include "tests/support/synthetic/synthetic_card.h"
#include "tests/ui/main/main_window_fixture.h"

namespace mainwindowtest {
namespace {

TEST_F(MainWindowTest, BackupFileFromTheCommandLinePlaysItsFirstRecordingOnBothChannels) {
    synthetic::CardRequest request;
    request.recordings.resize(2);
    request.recordings[1].start += 600;
    request.recordings[1].events.push_back({1, 1, true});  // a trip of its own
    const std::filesystem::path backup = folder_ / "demo.sd";
    synthetic::WriteRawBackup(request, backup);

    CMainDlg& window = Start({"-f", QString::fromStdString(backup.string())});
    ASSERT_EQ(window.records.size(), 2u);
    EXPECT_EQ(window.diskNumber, -1);
    EXPECT_EQ(window.diskDlg.sourceKind, CDiskDlg::kBackupFile);

    ASSERT_TRUE(window.OpenRecord(0));
    EXPECT_TRUE(window.channelWindows[0].IsVisible());
    EXPECT_TRUE(window.channelWindows[1].IsVisible());
    EXPECT_TRUE(qttest::ProcessUntil(
        [&] { return window.engine->framesShown[0].load() > 0 && window.engine->framesShown[1].load() > 0; }, 30'000));
    window.engine->StopEngine();
}

}  // namespace
}  // namespace mainwindowtest
