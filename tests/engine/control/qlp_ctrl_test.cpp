// The engine control object: its calls and the write idioms of the interface.
#include "engine/control/qlp_ctrl.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/audio/audio_ctx.h"
#include "engine/video/video_ctx.h"
#include "tests/support/temp_folder.h"

namespace {

using engine::CQlpCtrl;
using engine::CropRect;

// Blanks and the line break around the path are dropped, and the extension is matched without
// regard to case while the stored path keeps its own. A null string counts as an empty one, which
// also clears the source chosen before.
TEST(QlpCtrl, OpenSourceTrimsAndClassifiesTheString) {
    CQlpCtrl engine;
    engine.OpenSource("  /media/card/Backup.SD \n");
    EXPECT_EQ(engine.sourcePath, "/media/card/Backup.SD");
    EXPECT_EQ(engine.sourceKind, engine::kSourceRawBackup);
    engine.OpenSource(nullptr);
    EXPECT_EQ(engine.sourcePath, "");
    EXPECT_EQ(engine.sourceKind, engine::kSourceNone);
}

// Each field first gets a value it must not keep, so the checks show a real reset. The engine was
// never started, so StopEngine also has to work with no channels and no threads. The rate returns
// to 1.0, not to zero.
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

// A stream is not a readable kind, so the refusal has to come before CreateChannels: queue and
// video context stay null and running stays 0.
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
    // Set by hand, with no thread behind it. StartPlayback must take the flag at its word and
    // return true, having only raised jumpResync and put the master back to -1; it creates no
    // channels and no source thread.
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
    // Kept only to compare addresses: the second CreateChannels must leave this queue in place,
    // because replacing it would lose what it holds, and rebuild just the audio context removed
    // below.
    engine::CVBuffer2* queue = engine.videoQueue[1].get();
    engine.audioCtx[1].reset();
    ASSERT_TRUE(engine.CreateChannels());
    EXPECT_EQ(engine.videoQueue[1].get(), queue);
    ASSERT_NE(engine.audioCtx[1], nullptr);
    EXPECT_EQ(engine.videoQueue[1]->Channel(), 1);
    // A new clock starts at 30 pictures a second, about 33.33 ms apart.
    EXPECT_DOUBLE_EQ(engine.fpsCtrl[0]->intervalMs.load(), 1000.0 / 30.0);
    EXPECT_FALSE(engine.videoQueue[0]->Enabled());
}

TEST(QlpCtrl, SetRecordingKeepsTheFirstPathAndMarksClipExports) {
    testsupport::TempFolder folder;
    CQlpCtrl engine;
    // The folders clips and day do not exist yet, and SetRecording has to make them. The path is
    // kept without its four-character extension, and recordingActive is set.
    const std::string clip = (folder / "clips" / "day" / "Drive.AVI").string();
    ASSERT_TRUE(engine.SetRecording(1, clip, 3));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "clips" / "day"));
    EXPECT_EQ(engine.recordingPath, clip.substr(0, clip.size() - 4));
    EXPECT_EQ(engine.recordingActive.load(), 1);
    EXPECT_EQ(engine.recordingPending.load(), 1);
    EXPECT_EQ(engine.recordingOpen.load(), 1);
    // A recording is already open, so this call succeeds but changes nothing; the new path would
    // count only after the recording is closed with 0, as done below.
    EXPECT_TRUE(engine.SetRecording(1, (folder / "other.sd").string(), 0));
    EXPECT_EQ(engine.recordingPath, clip.substr(0, clip.size() - 4));

    EXPECT_TRUE(engine.SetRecording(0, "", 0));
    EXPECT_EQ(engine.recordingOpen.load(), 0);
    EXPECT_EQ(engine.recordingActive.load(), 0);
    const std::string backup = (folder / "b.sd").string();
    // With an .sd path and 0 as the last argument the path is kept whole and recordingActive stays
    // 0, unlike the clip above.
    ASSERT_TRUE(engine.SetRecording(1, backup, 0));
    EXPECT_EQ(engine.recordingPath, backup);
    EXPECT_EQ(engine.recordingActive.load(), 0);
    // An empty path cannot start a recording, though the same empty path is accepted above when
    // the first argument is 0.
    EXPECT_FALSE(engine.SetRecording(1, "", 0));
}

// The volume is kept for the next start as given; the sound plays it at once, silent from the threshold down.
TEST(QlpCtrl, SetVolumeKeepsTheValueAndAppliesItToTheSound) {
    CQlpCtrl engine;
    // With no audio context to write to, the value can only be kept in volume[1].
    engine.SetVolume(1, -1200);  // before the channels exist
    EXPECT_EQ(engine.volume[1].load(), -1200);
    ASSERT_TRUE(engine.CreateChannels());
    struct Case {
        int32_t given;
        int32_t heard;
    };
    // The kept and the heard value part below the threshold: -2560 is still played as given, while
    // -2700 is kept as -2700 but heard as kSilentVolume.
    for (const Case& c : {Case{0, 0}, Case{-2560, -2560}, Case{-2700, engine::kSilentVolume},
                          Case{-4320, engine::kSilentVolume}}) {
        engine.SetVolume(0, c.given);
        EXPECT_EQ(engine.volume[0].load(), c.given);
        EXPECT_EQ(engine.audioCtx[0]->dsVolume.load(), c.heard) << c.given;
    }
    EXPECT_EQ(engine.audioCtx[1]->dsVolume.load(), 0) << "set before the channel existed: applied at the start";
    // Has nothing to check afterwards; the call only has to return without touching an array out
    // of range.
    engine.SetVolume(2, -100);  // no such channel
}

TEST(QlpCtrl, ASnapshotIsAskedForOnlyWhenItsFoldersExist) {
    engine::EngineOptions options;
    std::vector<std::string> created;
    // Stands in for the file system: it records each path it is asked about and fails for those
    // containing "readonly". It holds a reference to created, which is declared before the engine
    // and so outlives it.
    options.createFolders = [&](const std::string& path) {
        created.push_back(path);
        return path.find("readonly") == std::string::npos;
    };
    CQlpCtrl engine(options);
    ASSERT_TRUE(engine.CreateChannels());
    EXPECT_FALSE(engine.RequestSnapshot(""));
    EXPECT_FALSE(engine.RequestSnapshot("/readonly/shots/img-1_Ch"));
    for (const auto& video : engine.videoCtx) EXPECT_EQ(video->snapshotRequest.load(), 0);
    EXPECT_TRUE(engine.RequestSnapshot("/media/shots/img-2_Ch"));
    for (const auto& video : engine.videoCtx) EXPECT_EQ(video->snapshotRequest.load(), 1);
    // The empty path is missing here because it is refused before the callback is asked. The
    // callback gets the whole snapshot path, not just its folder part.
    EXPECT_EQ(created, (std::vector<std::string>{"/readonly/shots/img-1_Ch", "/media/shots/img-2_Ch"}));
}

// A refused export starts nothing and leaves the engine as it was.
TEST(QlpCtrl, StartClipExportRefusesWhatCannotStart) {
    testsupport::TempFolder folder;
    engine::ClipExportOptions options;
    options.path = (folder / "clips" / "first-Cam.avi").string();
    options.mp4 = true;
    options.rangeStart = 100;
    options.rangeEnd = 200;
    // One way to be refused: the source to open, where null means none, and a change made to a
    // copy of the options or to the engine just before the call.
    struct Case {
        const char* name;
        const char* source;
        std::function<void(engine::ClipExportOptions&, CQlpCtrl&)> change;
    };
    const Case cases[] = {
        {"no source", nullptr, [](auto&, auto&) {}},
        {"a stream", "http://example.com/live", [](auto&, auto&) {}},
        {"no path", "/media/backup.sd", [](engine::ClipExportOptions& o, auto&) { o.path.clear(); }},
        {"range ends before it starts", "/media/backup.sd",
         [](engine::ClipExportOptions& o, auto&) { o.rangeEnd = o.rangeStart - 1; }},
        {"engine running", "/media/backup.sd", [](auto&, CQlpCtrl& e) { e.running.store(1); }},
        {"source cannot be read", "/media/missing.sd", [](auto&, auto&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CQlpCtrl engine;
        engine.OpenSource(c.source);
        engine::ClipExportOptions refused = options;
        c.change(refused, engine);
        // Remembered because one case sets running itself; a refusal must leave the flag at 1
        // there and at 0 in the others.
        const int32_t wasRunning = engine.running.load();
        EXPECT_FALSE(engine.StartClipExport(refused));
        EXPECT_EQ(engine.running.load(), wasRunning);
        EXPECT_FALSE(engine.source.HasThreadHandle());
        EXPECT_EQ(engine.source.copyActive.load(), 0);
        EXPECT_EQ(engine.recordingOpen.load(), 0);
        // Takes back the flag the running case set by hand, before the engine is destroyed at the
        // end of the round.
        engine.running.store(0);
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "clips" / "first-Cam1.mp4"));
}

TEST(QlpCtrl, ZoomChannelMovesTheCropTowardsThePointerAndStopsGrowing) {
    CQlpCtrl engine;
    EXPECT_TRUE(engine.CreateChannels());
    // No picture is decoded here, so the frame size that the zoom step is worked out from has to
    // be written by hand.
    engine.videoCtx[0]->frameWidth.store(1280);
    engine.videoCtx[0]->frameHeight.store(720);

    // Zooming out of the whole frame must not give a crop that reaches beyond it.
    engine.ZoomChannel(0, 0, 0, -1);
    EXPECT_EQ(engine.cropRect[0], CropRect{});
    engine.ZoomChannel(0, 0, 0, 1);
    // Left and top grow while right and bottom go negative, so one step takes 13 + 13 = 26 off the
    // width and 8 + 8 = 16 off the height.
    EXPECT_EQ(engine.cropRect[0], (CropRect{13, 8, -13, -8}));
    engine.cropRect[0] = CropRect{};
    engine.ZoomChannel(0, 24000, 0, 1);  // pointer at the right edge
    // The step still takes 26 off the width, but the crop is moved 4 towards the pointer: 13 + 4 =
    // 17 on the left and -13 + 4 = -9 on the right.
    EXPECT_EQ(engine.cropRect[0], (CropRect{17, 8, -9, -8}));

    for (int i = 0; i < 200; ++i) engine.ZoomChannel(0, 0, 0, 1);
    const CropRect& crop = engine.cropRect[0];
    EXPECT_GT(crop.left - crop.right, 1800);
    // The last step may begin just at the limit and pass it by its own 26. Without a limit, 200
    // steps would add 5200.
    EXPECT_LE(crop.left - crop.right, 1800 + 26);
    // Zooming out ends in the whole frame.
    for (int i = 0; i < 200; ++i) engine.ZoomChannel(0, 0, 0, -1);
    EXPECT_EQ(engine.cropRect[0], CropRect{});
    engine.ZoomChannel(5, 0, 0, 1);  // no such channel
}

// Only the sign of the rate counts: at -0.5 each tick still takes a whole second, so the count
// goes from 1 to 0 and then to -1.
TEST(QlpCtrl, TickSecondStepsInTheDirectionOfPlay) {
    CQlpCtrl engine;
    engine.TickSecond();
    EXPECT_EQ(engine.playSecond.load(), 1);
    engine.playRate.store(-0.5);
    engine.TickSecond();
    engine.TickSecond();
    EXPECT_EQ(engine.playSecond.load(), -1);
}

// A seekTime of zero means that no seek is pending. Any other value replaces the play time of both
// channels, and without an argument channel 0 is meant.
TEST(QlpCtrl, PresentTimeIsThePendingSeekElseTheChannelsPlayTime) {
    CQlpCtrl engine;
    engine.playTime[0].store(1'700'000'010);
    engine.playTime[1].store(1'700'000'020);
    EXPECT_EQ(engine.PresentTime(), 1'700'000'010);
    EXPECT_EQ(engine.PresentTime(1), 1'700'000'020);
    engine.seekTime.store(1'700'000'500);
    EXPECT_EQ(engine.PresentTime(), 1'700'000'500);
    EXPECT_EQ(engine.PresentTime(1), 1'700'000'500);
}

TEST(QlpCtrl, SeekAndTransportIdiomsWriteTheSharedFields) {
    CQlpCtrl engine;
    ASSERT_TRUE(engine.CreateChannels());
    engine.source.jumpResync.store(1);
    engine.Seek(1'700'000'000);
    EXPECT_EQ(engine.seekTime.load(), 1'700'000'000);
    // Seek lowers jumpResync while it raises seekResync; the two flags have opposite senses.
    EXPECT_EQ(engine.source.jumpResync.load(), 0);
    EXPECT_EQ(engine.source.seekResync.load(), 1);
    EXPECT_EQ(engine.audioCtx[0]->flushRequest.load(), 1);
    EXPECT_EQ(engine.audioCtx[1]->flushRequest.load(), 1);

    // Clears the pending seek, so that a value found later must come from ChangeRate. Going from
    // 1x to 2x keeps the direction and asks for no seek.
    engine.seekTime.store(0);
    engine.ChangeRate(2.0);
    EXPECT_EQ(engine.seekTime.load(), 0);
    engine.playTime[0].store(1'700'000'100);
    engine.ChangeRate(-1.0);  // turning while a picture is shown seeks to it
    EXPECT_EQ(engine.playRate.load(), -1.0);
    EXPECT_EQ(engine.seekTime.load(), 1'700'000'100);

    engine.SetPaused(true);
    EXPECT_EQ(engine.paused.load(), 1);
    // Pausing leaves this raised, so it is cleared first to show that StepFrame raises it again.
    engine.source.pauseResync.store(0);
    engine.StepFrame(false);
    // A step back is passed on as the special rate -1.1 and ends the pause, so that the picture
    // can move.
    EXPECT_EQ(engine.playRate.load(), -1.1);
    EXPECT_EQ(engine.paused.load(), 0);
    EXPECT_EQ(engine.source.pauseResync.load(), 1);
}

// The queries the window tests read back through say what the calls left for the threads, per channel, and no for a
// channel that is not there.
TEST(QlpCtrl, RequestQueriesFollowTheFieldsTheThreadsTake) {
    engine::EngineOptions options;
    options.asyncDelayTime = [] { return 7; };
    options.createFolders = [](const std::string&) { return true; };
    CQlpCtrl engine(options);
    EXPECT_EQ(engine.AsyncDelaySetting(), 7);
    // Whether everything the calls ask of the threads waits (`asked`); a channel's requests also need the channel.
    const auto expectAsked = [&](bool asked, std::initializer_list<int> channels) {
        EXPECT_EQ(engine.SeekWaits(), asked);
        EXPECT_EQ(engine.PauseChangeWaits(), asked);
        EXPECT_EQ(engine.SoundAwaitsJump(), asked);
        for (int c : channels) {
            // The channel queries must answer no for -1 and 2 instead of reading outside the
            // arrays.
            const bool channelAsked = asked && (c == 0 || c == 1);
            EXPECT_EQ(engine.SoundFlushAsked(c), channelAsked) << c;
            EXPECT_EQ(engine.SnapshotAsked(c), channelAsked) << c;
            EXPECT_EQ(engine.RepaintAsked(c), channelAsked) << c;
            EXPECT_EQ(engine.LayoutChangeAsked(c), channelAsked) << c;
        }
    };
    const auto expectChannels = [&](bool made) {
        for (int c : {-1, 0, 1, 2}) {
            const bool there = made && (c == 0 || c == 1);
            EXPECT_EQ(engine.HasSoundChannel(c), there) << c;
            // The one picture is pushed to channel 1, so the expected count happens to equal the
            // channel number: 0 for channel 0 and 1 for channel 1.
            EXPECT_EQ(engine.QueuedPictures(c), there ? c : 0) << c;
        }
    };
    // Asked before CreateChannels, so even channels 0 and 1 have no context yet and the queries
    // have to cope with null pointers.
    expectAsked(false, {-1, 0, 1, 2});
    expectChannels(false);

    ASSERT_TRUE(engine.CreateChannels());
    engine.Seek(1'700'000'000);
    engine.SetPaused(true);
    engine.RepaintChannels();
    engine.NoteLayoutChanged();
    ASSERT_TRUE(engine.RequestSnapshot("/media/shots/img-1_Ch"));
    const uint8_t payload[4] = {};
    engine::FramePacket picture;
    picture.type = engine::kPacketKeyFrame;
    picture.data = payload;
    picture.length = sizeof payload;
    ASSERT_TRUE(engine.videoQueue[1]->Push(picture));
    expectAsked(true, {-1, 0, 1, 2});
    expectChannels(true);

    // The threads took everything.
    engine.source.seekResync.store(0);
    engine.source.pauseResync.store(0);
    // Set to 1 where the others go to 0: the sound waits for a jump while this is 0, which is how
    // Seek left it.
    engine.source.jumpResync.store(1);
    for (int c : {0, 1}) {
        engine.audioCtx[size_t(c)]->flushRequest.store(0);
        engine.videoCtx[size_t(c)]->repaint.store(0);
        engine.videoCtx[size_t(c)]->layoutChanged.store(0);
        engine.videoCtx[size_t(c)]->snapshotRequest.store(0);
    }
    expectAsked(false, {0, 1});
}

}  // namespace
