// The engine control object: its calls and the write idioms of the interface.
#include "engine/control/qlp_ctrl.h"

#include <gtest/gtest.h>

#include "engine/audio/audio_ctx.h"
#include "engine/video/video_ctx.h"
#include "tests/support/temp_folder.h"

namespace {

using engine::CQlpCtrl;
using engine::CropRect;

TEST(QlpCtrl, OpenSourceTrimsAndClassifiesTheString) {
    CQlpCtrl engine;
    engine.OpenSource("  /media/card/Backup.SD \n");
    EXPECT_EQ(engine.sourcePath, "/media/card/Backup.SD");
    EXPECT_EQ(engine.sourceKind, engine::kSourceRawBackup);
    engine.OpenSource(nullptr);
    EXPECT_EQ(engine.sourcePath, "");
    EXPECT_EQ(engine.sourceKind, engine::kSourceNone);
}

TEST(QlpCtrl, StopEngineResetsThePlayStateOfAnIdleEngine) {
    CQlpCtrl engine;
    engine.playRate.store(-4.0);
    engine.seekTime.store(1234);
    engine.paused.store(1);
    engine.playTime[0].store(5);
    engine.playTime[1].store(6);
    engine.playSecond.store(7);
    engine.recordingActive.store(1);
    engine.recordingOpen.store(1);
    engine.paceExpectedUs.store(99);
    engine.StopEngine();
    EXPECT_EQ(engine.playRate.load(), 1.0);
    EXPECT_EQ(engine.seekTime.load(), 0);
    EXPECT_EQ(engine.paused.load(), 0);
    EXPECT_EQ(engine.playTime[0].load(), 0);
    EXPECT_EQ(engine.playTime[1].load(), 0);
    EXPECT_EQ(engine.playSecond.load(), 0);
    EXPECT_EQ(engine.recordingActive.load(), 0);
    EXPECT_EQ(engine.recordingOpen.load(), 0);
    EXPECT_EQ(engine.paceExpectedUs.load(), 0u);
    EXPECT_EQ(engine.activeSource.load(), nullptr);
}

TEST(QlpCtrl, StartPlaybackRefusesUnreadableSourcesWithoutCreatingChannels) {
    CQlpCtrl engine;
    engine.OpenSource("http://example.com/live");
    EXPECT_FALSE(engine.StartPlayback(nullptr, 0));
    EXPECT_EQ(engine.videoQueue[0], nullptr);
    EXPECT_EQ(engine.videoCtx[0], nullptr);
    EXPECT_EQ(engine.running.load(), 0);
}

TEST(QlpCtrl, StartPlaybackWhileRunningOnlyResetsTheClocks) {
    CQlpCtrl engine;
    engine.running.store(1);
    engine.source.jumpResync.store(0);
    engine.paceMaster.store(1);
    EXPECT_TRUE(engine.StartPlayback(nullptr, 0));
    EXPECT_EQ(engine.source.jumpResync.load(), 1);
    EXPECT_EQ(engine.paceMaster.load(), -1);
    EXPECT_EQ(engine.videoCtx[0], nullptr);
    EXPECT_FALSE(engine.source.HasThreadHandle());
}

TEST(QlpCtrl, CreateChannelsMakesWhatIsMissing) {
    CQlpCtrl engine;
    ASSERT_TRUE(engine.CreateChannels());
    engine::CVBuffer2* queue = engine.videoQueue[1].get();
    engine.audioCtx[1].reset();
    ASSERT_TRUE(engine.CreateChannels());
    EXPECT_EQ(engine.videoQueue[1].get(), queue);
    ASSERT_NE(engine.audioCtx[1], nullptr);
    EXPECT_EQ(engine.videoQueue[1]->Channel(), 1);
    EXPECT_DOUBLE_EQ(engine.fpsCtrl[0]->intervalMs.load(), 1000.0 / 30.0);
    EXPECT_FALSE(engine.videoQueue[0]->Enabled());
}

TEST(QlpCtrl, SetRecordingKeepsTheFirstPathAndMarksClipExports) {
    testsupport::TempFolder folder;
    CQlpCtrl engine;
    const std::string clip = (folder / "clips" / "day" / "Drive.AVI").string();
    ASSERT_TRUE(engine.SetRecording(1, clip, 3));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "clips" / "day"));
    EXPECT_EQ(engine.recordingPath, clip.substr(0, clip.size() - 4));
    EXPECT_EQ(engine.recordingActive.load(), 1);
    EXPECT_EQ(engine.recordingPending.load(), 1);
    EXPECT_EQ(engine.recordingOpen.load(), 1);
    EXPECT_TRUE(engine.SetRecording(1, (folder / "other.sd").string(), 0));
    EXPECT_EQ(engine.recordingPath, clip.substr(0, clip.size() - 4));

    EXPECT_TRUE(engine.SetRecording(0, "", 0));
    EXPECT_EQ(engine.recordingOpen.load(), 0);
    EXPECT_EQ(engine.recordingActive.load(), 0);
    const std::string backup = (folder / "b.sd").string();
    ASSERT_TRUE(engine.SetRecording(1, backup, 0));
    EXPECT_EQ(engine.recordingPath, backup);
    EXPECT_EQ(engine.recordingActive.load(), 0);
    EXPECT_FALSE(engine.SetRecording(1, "", 0));
}

TEST(QlpCtrl, ZoomChannelMovesTheCropTowardsThePointerAndStopsGrowing) {
    CQlpCtrl engine;
    EXPECT_TRUE(engine.CreateChannels());
    engine.videoCtx[0]->frameWidth.store(1280);
    engine.videoCtx[0]->frameHeight.store(720);

    engine.ZoomChannel(0, 0, 0, -1);
    EXPECT_EQ(engine.cropRect[0], CropRect{});
    engine.ZoomChannel(0, 0, 0, 1);
    EXPECT_EQ(engine.cropRect[0], (CropRect{13, 8, -13, -8}));
    engine.cropRect[0] = CropRect{};
    engine.ZoomChannel(0, 24000, 0, 1);  // pointer at the right edge
    EXPECT_EQ(engine.cropRect[0], (CropRect{17, 8, -9, -8}));

    for (int i = 0; i < 200; ++i) engine.ZoomChannel(0, 0, 0, 1);
    const CropRect& crop = engine.cropRect[0];
    EXPECT_GT(crop.left - crop.right, 1800);
    EXPECT_LE(crop.left - crop.right, 1800 + 26);
    // Zooming out ends in the whole frame.
    for (int i = 0; i < 200; ++i) engine.ZoomChannel(0, 0, 0, -1);
    EXPECT_EQ(engine.cropRect[0], CropRect{});
    engine.ZoomChannel(5, 0, 0, 1);  // no such channel
}

TEST(QlpCtrl, TickSecondStepsInTheDirectionOfPlay) {
    CQlpCtrl engine;
    engine.TickSecond();
    EXPECT_EQ(engine.playSecond.load(), 1);
    engine.playRate.store(-0.5);
    engine.TickSecond();
    engine.TickSecond();
    EXPECT_EQ(engine.playSecond.load(), -1);
}

TEST(QlpCtrl, SeekAndTransportIdiomsWriteTheSharedFields) {
    CQlpCtrl engine;
    ASSERT_TRUE(engine.CreateChannels());
    engine.source.jumpResync.store(1);
    engine.Seek(1'700'000'000);
    EXPECT_EQ(engine.seekTime.load(), 1'700'000'000);
    EXPECT_EQ(engine.source.jumpResync.load(), 0);
    EXPECT_EQ(engine.source.seekResync.load(), 1);
    EXPECT_EQ(engine.audioCtx[0]->flushRequest.load(), 1);
    EXPECT_EQ(engine.audioCtx[1]->flushRequest.load(), 1);

    engine.seekTime.store(0);
    engine.ChangeRate(2.0);
    EXPECT_EQ(engine.seekTime.load(), 0);
    engine.playTime[0].store(1'700'000'100);
    engine.ChangeRate(-1.0);  // turning while a picture is shown seeks to it
    EXPECT_EQ(engine.playRate.load(), -1.0);
    EXPECT_EQ(engine.seekTime.load(), 1'700'000'100);

    engine.SetPaused(true);
    EXPECT_EQ(engine.paused.load(), 1);
    engine.source.pauseResync.store(0);
    engine.StepFrame(false);
    EXPECT_EQ(engine.playRate.load(), -1.1);
    EXPECT_EQ(engine.paused.load(), 0);
    EXPECT_EQ(engine.source.pauseResync.load(), 1);
}

}  // namespace
