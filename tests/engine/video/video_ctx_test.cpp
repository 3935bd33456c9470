#include "engine/video/video_ctx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/control/engine_messages.h"
#include "engine/audio/audio_ctx.h"
#include "engine/control/qlp_ctrl.h"
#include "engine/video/snapshot.h"
#include "tests/engine/audio/ffmpeg_tool.h"
#include "tests/engine/video/video_test_support.h"
#include "tests/support/sleep_gate.h"
#include "tests/support/temp_folder.h"

#include <stb/stb_image.h>

namespace {

using synthetic::VideoCodec;
using videotest::QueuedFrame;

constexpr int kFixtureFrames = 30;
constexpr int kFixtureWidth = 160;
constexpr int kFixtureHeight = 96;
// Mean byte difference to the ffmpeg tool's own decode: the same decoder and conversion give equal pictures,
// and neighbouring pictures of the fixture differ by 0.9 or more.
constexpr double kSamePicture = 0.5;

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 10'000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class VideoThread : public ::testing::Test {
protected:
    void SetUp() override {
        engine.channelWindow[0] = &surface;
        engine.notifyWindow[0] = &messages;
        ASSERT_TRUE(engine.CreateChannels());
        engine.videoQueue[0]->Reset();
        engine.running = 1;
    }

    engine::CVideoCtx& Video() { return *engine.videoCtx[0]; }
    int Shown() const { return engine.framesShown[0].load(); }

    void Queue(const std::vector<QueuedFrame>& frames) {
        for (const QueuedFrame& frame : frames) ASSERT_TRUE(engine.videoQueue[0]->Push(frame.record));
    }

    void QueueRecord(int32_t type, const uint8_t* data, int32_t length, int32_t fps = 0) {
        engine::FramePacket record;
        record.type = type;
        record.data = data;
        record.length = length;
        record.fps = fps;
        ASSERT_TRUE(engine.videoQueue[0]->Push(record));
    }

    void QueueEndOfStream() {
        static const uint8_t kLastBytes[4] = {1, 2, 3, 4};
        QueueRecord(engine::kPacketEndOfStream, kLastBytes, sizeof kLastBytes);
    }

    // Collects what was posted until a message with this number arrives.
    bool WaitForPosted(uint32_t message, int timeoutMs = 15'000) {
        return WaitUntil(
            [&] {
                for (const platform::WindowMessage& each : messages.TakeAll()) posted.push_back(each);
                return std::any_of(posted.begin(), posted.end(),
                                   [&](const platform::WindowMessage& each) { return each.message == message; });
            },
            timeoutMs);
    }

    engine::PageTrailer Telemetry() { return engine.CopyTelemetry().trailer; }

    testsupport::TempFolder folder;
    videotest::RecordingSurface surface;
    platform::RecordingMessageTarget messages;
    std::vector<platform::WindowMessage> posted;
    engine::CQlpCtrl engine;  // last: its threads stop before the surface and the message target go
};

class FixtureDecode : public VideoThread, public ::testing::WithParamInterface<VideoCodec> {
protected:
    // Each picture of the fixture once, in order, as the ffmpeg tool decodes it.
    void ExpectEveryPictureAsDecoded() {
        const std::vector<platform::BgraImage> reference = videotest::ReferencePictures(GetParam(), folder.path());
        ASSERT_EQ(reference.size(), size_t(kFixtureFrames));
        EXPECT_EQ(Shown(), kFixtureFrames);
        const std::vector<platform::BgraImage> pictures = surface.Pictures();
        ASSERT_EQ(pictures.size(), size_t(kFixtureFrames));
        for (size_t i = 0; i < pictures.size(); ++i) {
            ASSERT_EQ(pictures[i].width, kFixtureWidth) << i;
            ASSERT_EQ(pictures[i].height, kFixtureHeight) << i;
            EXPECT_LT(videotest::MeanDifference(pictures[i], reference[i]), kSamePicture) << "picture " << i;
            if (i > 0) { EXPECT_GT(videotest::MeanDifference(pictures[i], reference[i - 1]), kSamePicture) << i; }
        }
    }
};

TEST_P(FixtureDecode, ShowsEveryPictureInOrderAsTheFfmpegToolDecodesIt) {
    // Each frame names its codec: the decoder of a card whose format implies HEVC changes at the first H.264 one.
    Queue(videotest::FixtureFrames(GetParam(), 3));
    QueueEndOfStream();
    ASSERT_TRUE(Video().Start());
    ASSERT_TRUE(WaitForPosted(engine::WM_ENGINE_STREAM_END));
    Video().Stop(engine::kEngineStopWaitMs);

    ExpectEveryPictureAsDecoded();
    EXPECT_GE(Video().frameWidth.load(), kFixtureWidth);
    EXPECT_EQ(Video().frameHeight.load(), kFixtureHeight);
    EXPECT_EQ(surface.PreparedSizes().size(), 1u);

    // The size once, at the first picture; the end after the last.
    const auto wParam = reinterpret_cast<uintptr_t>(&engine);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].message, engine::WM_ENGINE_VIDEO_SIZE);
    EXPECT_EQ(posted[0].wParam, wParam);
    EXPECT_EQ(posted[0].lParam, 0);
    EXPECT_EQ(posted[1].message, engine::WM_ENGINE_STREAM_END);
    EXPECT_EQ(posted[1].lParam, 0);
}

// The key frame a seek lands on while playing is decoded on its own to be shown sooner, and then again for the frames
// after it: it is shown once, and they are decoded against it.
TEST_P(FixtureDecode, AfterASeekWhilePlayingShowsTheKeyFrameOnceAndThePicturesAfterItAsDecoded) {
    constexpr int32_t kSought = 1'700'000'000;
    engine.seekTime = kSought;
    ASSERT_TRUE(Video().Start());
    ASSERT_TRUE(WaitUntil([&] { return engine.playTime[0].load() == kSought; })) << "the seek is seen";
    engine.seekTime = 0;
    Queue(videotest::FixtureFrames(GetParam(), 3));
    QueueEndOfStream();
    ASSERT_TRUE(WaitForPosted(engine::WM_ENGINE_STREAM_END));
    Video().Stop(engine::kEngineStopWaitMs);

    ExpectEveryPictureAsDecoded();
}

INSTANTIATE_TEST_SUITE_P(Codecs, FixtureDecode, ::testing::Values(VideoCodec::H264, VideoCodec::Hevc),
                         [](const auto& info) { return info.param == VideoCodec::H264 ? "H264" : "Hevc"; });

// A window that draws the decoder's planes, converting their colours itself, or one that takes BGRA: the snapshot
// is the same conversion of the picture either way.
class SnapshotOfWindow : public VideoThread, public ::testing::WithParamInterface<bool> {};

TEST_P(SnapshotOfWindow, IsAPngOfTheChannelsPictureSize) {
    const bool planes = GetParam();
    surface.SetTakesYuv(planes);
    const std::vector<platform::BgraImage> reference = videotest::ReferencePictures(VideoCodec::Hevc, folder.path());
    ASSERT_FALSE(reference.empty());
    ASSERT_TRUE(engine.RequestSnapshot((folder / "shot.bmp").string()));
    Queue(videotest::FixtureFrames(VideoCodec::Hevc, 1));
    ASSERT_TRUE(Video().Start());
    ASSERT_TRUE(WaitUntil([&] { return Shown() >= 1 && Video().snapshotRequest.load() == 0; }));
    Video().Stop(engine::kEngineStopWaitMs);

    const std::vector<uint8_t> file = enginetest::ReadBytes(folder / "shot._Cam1.bmp");
    const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_GE(file.size(), sizeof kPngSignature);
    EXPECT_TRUE(std::equal(kPngSignature, kPngSignature + 8, file.begin()));
    // The conversion of planes where they are drawn rounds differently from FFmpeg's, by a level here and there.
    const double samePicture = planes ? 1.0 : kSamePicture;
    // The picture as the window shows it: the decoder's padding columns are no part of it.
    const platform::BgraImage snapshot = videotest::ReadSnapshot(folder / "shot._Cam1.bmp");
    EXPECT_EQ(snapshot.width, kFixtureWidth);
    EXPECT_EQ(snapshot.height, kFixtureHeight);
    EXPECT_LT(videotest::MeanDifference(snapshot, reference[0]), samePicture);

    // The window was handed the planes when it takes them, and their colours are the picture's.
    const std::vector<platform::BgraImage> pictures = surface.Pictures();
    ASSERT_FALSE(pictures.empty());
    EXPECT_EQ(surface.PlanesShown(), planes ? int(pictures.size()) : 0);
    EXPECT_LT(videotest::MeanDifference(pictures[0], reference[0]), samePicture);
    // The file holds exactly the colours of a picture the window was given, planes converted once for it.
    EXPECT_TRUE(std::any_of(pictures.begin(), pictures.end(),
                            [&](const platform::BgraImage& picture) { return picture.bytes == snapshot.bytes; }));
}

INSTANTIATE_TEST_SUITE_P(Windows, SnapshotOfWindow, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "TakingPlanes" : "TakingBgra"; });

// A window that draws nothing is handed every picture without converting it; a snapshot still converts its own.
TEST(VideoThreadOnACountingWindow, ShowsEveryPictureAndStillTakesASnapshot) {
    testsupport::TempFolder folder;
    platform::HeadlessVideoSurface window({1280, 720}, platform::HeadlessVideoSurface::Keep::CountsOnly);
    platform::RecordingMessageTarget messages;
    engine::CQlpCtrl engine;  // after the window and the message target: its threads stop before they go
    engine.channelWindow[0] = &window;
    engine.notifyWindow[0] = &messages;
    ASSERT_TRUE(engine.CreateChannels());
    engine.videoQueue[0]->Reset();
    engine.running = 1;
    ASSERT_TRUE(engine.RequestSnapshot((folder / "shot.bmp").string()));
    const std::vector<QueuedFrame> frames = videotest::FixtureFrames(VideoCodec::H264, 3);
    for (const QueuedFrame& frame : frames) ASSERT_TRUE(engine.videoQueue[0]->Push(frame.record));
    static const uint8_t kLastBytes[4] = {1, 2, 3, 4};
    engine::FramePacket end;
    end.type = engine::kPacketEndOfStream;
    end.data = kLastBytes;
    end.length = sizeof kLastBytes;
    ASSERT_TRUE(engine.videoQueue[0]->Push(end));
    engine::CVideoCtx& video = *engine.videoCtx[0];
    ASSERT_TRUE(video.Start());
    ASSERT_TRUE(WaitUntil([&] { return engine.framesShown[0].load() == kFixtureFrames; }));
    video.Stop(engine::kEngineStopWaitMs);

    EXPECT_EQ(window.UploadCount(), kFixtureFrames);
    EXPECT_TRUE(window.LastPicture().bytes.empty());
    EXPECT_EQ(video.snapshotRequest.load(), 0);
    EXPECT_GT(enginetest::ReadBytes(folder / "shot._Cam1.bmp").size(), 8u);
}

TEST(SnapshotFileName, CutsThreeCharactersAndNamesTheCamera) {
    struct Case {
        const char* path;
        int32_t channel;
        const char* want;
    };
    const Case cases[] = {
        {"/media/shots/20240305_102030.png", 0, "/media/shots/20240305_102030._Cam1.bmp"},
        {"/media/shots/clip", 1, "/media/shots/c_Cam2.bmp"},
        {"abc", 0, "_Cam1.bmp"},
        {"ab", 1, "_Cam2.bmp"},
        {"", 0, "_Cam1.bmp"},
    };
    for (const Case& c : cases) EXPECT_EQ(engine::SnapshotFileName(c.path, c.channel), c.want) << c.path;
}

class TelemetryStep : public VideoThread {
protected:
    static constexpr size_t kSampleBytesEnd = 0x02C + 50 * 6;

    void SetUp() override {
        VideoThread::SetUp();
        trailer.setMagic(engine::kPageTrailerMagic);
        trailer.setSampleCount(200);  // more than the 50 samples a trailer holds
        std::fill(trailer.bytes.begin() + kSampleBytesEnd, trailer.bytes.end(), uint8_t{0x5A});
    }

    // What the reader gathered, given before the video thread starts.
    void SetReaderSamples(int count) {
        for (int i = 0; i < count; ++i) {
            engine.source.sampleX.push_back(i);
            engine.source.sampleY.push_back(1000 + i);
            engine.source.sampleZ.push_back(2000 + i);
        }
    }

    engine::PageTrailer trailer;
};

TEST_F(TelemetryStep, TrailerTakesAtMostFiftyOfTheReadersSamplesAndIsPosted) {
    // 60 samples: room for 50 from index 5, not for the 200 the count byte claims.
    SetReaderSamples(60);
    QueueRecord(engine::kPacketPageTrailer, trailer.bytes.data(), int32_t(trailer.bytes.size()), 5);
    ASSERT_TRUE(Video().Start());
    ASSERT_TRUE(WaitForPosted(engine::WM_ENGINE_TELEMETRY));
    Video().Stop(engine::kEngineStopWaitMs);

    const engine::PageTrailer telemetry = Telemetry();
    EXPECT_EQ(telemetry.magic(), engine::kPageTrailerMagic);
    EXPECT_EQ(telemetry.sampleCount(), 200);
    for (size_t slot : {size_t{0}, size_t{49}}) {
        const engine::GsensorSample sample = telemetry.sample(slot);
        EXPECT_EQ(sample.x, int16_t(5 + slot));
        EXPECT_EQ(sample.y, int16_t(1005 + slot));
        EXPECT_EQ(sample.z, int16_t(2005 + slot));
    }
    EXPECT_TRUE(std::equal(telemetry.bytes.begin() + kSampleBytesEnd, telemetry.bytes.end(),
                           trailer.bytes.begin() + kSampleBytesEnd))
        << "nothing behind the sample slots is written";
    EXPECT_EQ(posted.back().lParam, 0);
}

TEST_F(TelemetryStep, SamplesBeyondTheReadersListsLeaveTheTrailersOwn) {
    SetReaderSamples(55);  // index 5 + 50 is not below 55
    trailer.setSample(0, engine::GsensorSample{7, 8, 9});
    QueueRecord(engine::kPacketPageTrailer, trailer.bytes.data(), int32_t(trailer.bytes.size()), 5);
    ASSERT_TRUE(Video().Start());
    ASSERT_TRUE(WaitForPosted(engine::WM_ENGINE_TELEMETRY));
    Video().Stop(engine::kEngineStopWaitMs);
    EXPECT_EQ(Telemetry().sample(0).x, 7);
    EXPECT_EQ(Telemetry().sample(0).z, 9);
}

// On a long play the reader drops its oldest samples; a trailer's index still counts from the last reset.
TEST_F(TelemetryStep, SampleIndexCountsTheSamplesTheReaderDropped) {
    SetReaderSamples(60);
    engine.source.sampleBase = 1000;
    trailer.setSample(0, engine::GsensorSample{7, 8, 9});
    QueueRecord(engine::kPacketPageTrailer, trailer.bytes.data(), int32_t(trailer.bytes.size()), 1005);
    ASSERT_TRUE(Video().Start());
    ASSERT_TRUE(WaitForPosted(engine::WM_ENGINE_TELEMETRY));
    EXPECT_EQ(Telemetry().sample(0).x, 5);
    EXPECT_EQ(Telemetry().sample(49).z, 2054);

    posted.clear();
    QueueRecord(engine::kPacketPageTrailer, trailer.bytes.data(), int32_t(trailer.bytes.size()), 995);
    ASSERT_TRUE(WaitForPosted(engine::WM_ENGINE_TELEMETRY));
    Video().Stop(engine::kEngineStopWaitMs);
    EXPECT_EQ(Telemetry().sample(0).x, 7) << "samples dropped by the reader leave the trailer's own";
    EXPECT_EQ(Telemetry().sample(0).z, 9);
}

TEST_F(TelemetryStep, TrailersAreIgnoredBackwardsShortOrWithAnotherTag) {
    engine::PageTrailer foreign = trailer;
    foreign.setMagic(0x12345678);
    QueueRecord(engine::kPacketPageTrailer, foreign.bytes.data(), int32_t(foreign.bytes.size()), 0);
    QueueRecord(engine::kPacketPageTrailer, trailer.bytes.data(), 100, 0);
    ASSERT_TRUE(Video().Start());
    ASSERT_TRUE(WaitUntil([&] { return engine.videoQueue[0]->Count() == 0; }));
    engine.playRate = -1.0;
    QueueRecord(engine::kPacketPageTrailer, trailer.bytes.data(), int32_t(trailer.bytes.size()), 0);
    ASSERT_TRUE(WaitUntil([&] { return engine.videoQueue[0]->Count() == 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Video().Stop(engine::kEngineStopWaitMs);

    EXPECT_EQ(Telemetry().magic(), 0u);
    EXPECT_TRUE(messages.TakeAll().empty());
}

TEST_F(VideoThread, DisabledChannelOnlyEmptiesItsQueue) {
    engine::PageTrailer trailer;
    trailer.setMagic(engine::kPageTrailerMagic);
    engine.enableVideo[0] = 0;
    Queue(videotest::FixtureFrames(VideoCodec::Hevc, 1));
    QueueRecord(engine::kPacketPageTrailer, trailer.bytes.data(), int32_t(trailer.bytes.size()));
    ASSERT_TRUE(Video().Start());
    ASSERT_TRUE(WaitUntil([&] { return engine.videoQueue[0]->Count() == 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Video().Stop(engine::kEngineStopWaitMs);

    EXPECT_EQ(Shown(), 0);
    EXPECT_TRUE(surface.Pictures().empty());
    EXPECT_TRUE(messages.TakeAll().empty());
    EXPECT_EQ(Telemetry().magic(), 0u);
}

TEST_F(VideoThread, SingleStepShowsOnePictureAndPausesUntilTheNext) {
    const std::vector<platform::BgraImage> reference = videotest::ReferencePictures(VideoCodec::Hevc, folder.path());
    ASSERT_FALSE(reference.empty());
    engine.StepFrame(true);
    Queue(videotest::FixtureFrames(VideoCodec::Hevc, 1));
    ASSERT_TRUE(Video().Start());
    ASSERT_TRUE(WaitUntil([&] { return Shown() == 1 && engine.paused.load() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(Shown(), 1);

    engine.StepFrame(true);
    ASSERT_TRUE(WaitUntil([&] { return Shown() == 2 && engine.paused.load() == 1; }));
    Video().Stop(engine::kEngineStopWaitMs);
    const std::vector<platform::BgraImage> pictures = surface.Pictures();
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_LT(videotest::MeanDifference(pictures[0], reference[0]), kSamePicture);
    EXPECT_LT(videotest::MeanDifference(pictures[1], reference[1]), kSamePicture);
    EXPECT_EQ(engine.seekTime.load(), 0) << "a single step does not seek";
}

TEST_F(VideoThread, LeavingAPauseAtNormalSpeedSeeksToTheLaterChannel) {
    const std::vector<QueuedFrame> frames = videotest::FixtureFrames(VideoCodec::Hevc, 1);
    engine.paused = 1;
    Queue(frames);
    ASSERT_TRUE(Video().Start());
    ASSERT_TRUE(WaitUntil([&] { return Shown() == 1 && engine.audioCtx[0]->videoPaused.load() == 1; }));
    const int32_t later = int32_t(frames[0].record.time) + 100;
    engine.playTime[1] = later;
    engine.paused = 0;
    ASSERT_TRUE(WaitUntil([&] { return engine.seekTime.load() != 0; }));
    Video().Stop(engine::kEngineStopWaitMs);

    EXPECT_EQ(engine.seekTime.load(), later);
    EXPECT_EQ(engine.audioCtx[0]->videoPaused.load(), 0);
    EXPECT_EQ(engine.source.seekResync.load(), 1);
    EXPECT_EQ(engine.source.jumpResync.load(), 0);
}

TEST_F(VideoThread, APausedPictureIsShownAgainAtItsProportionsOnceItsWindowWasLaidOutAnew) {
    engine.paused = 1;
    Queue(videotest::FixtureFrames(VideoCodec::Hevc, 1));
    ASSERT_TRUE(Video().Start());
    // The picture is presented once more at its own repaint; a notice taken while that one is under way would be
    // measured against the wrong present.
    ASSERT_TRUE(WaitUntil([&] { return Shown() == 1 && surface.PresentCount() > 0 && Video().repaint.load() == 0; }));
    EXPECT_FALSE(surface.PresentedAtProportions()) << "stretched unless asked";

    engine.SetKeepProportion(true);
    const int presents = surface.PresentCount();
    engine.NoteLayoutChanged();
    EXPECT_TRUE(WaitUntil([&] { return surface.PresentCount() > presents; }));
    EXPECT_TRUE(surface.PresentedAtProportions());
    EXPECT_EQ(Video().layoutChanged.load(), 0) << "the notice is taken";
    EXPECT_EQ(Shown(), 1) << "no new picture: the paused one again";
    Video().Stop(engine::kEngineStopWaitMs);
}

TEST_F(VideoThread, ShowsTheFirstKeyFrameQueuedAfterASeekEnds) {
    const std::vector<QueuedFrame> frames = videotest::FixtureFrames(VideoCodec::Hevc, 1);
    testsupport::SleepGate gate(std::chrono::seconds(30));
    engine.seekTime = 1'700'000'000;
    ASSERT_TRUE(Video().Start());
    // The thread idles while the seek is pending. Caught at its idle sleep, it goes on to look at the seek and
    // then waits for the queue, which the test holds while the reader's part is played: the seek ends and the
    // first key frame after it is queued.
    ASSERT_TRUE(gate.WaitForHeldSleep());
    {
        std::lock_guard hold(engine.videoQueue[0]->lock);
        gate.Open();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // lets the thread reach the queue's lock
        engine.seekTime = 0;
        Queue({frames.front()});
    }
    EXPECT_TRUE(WaitUntil([&] { return Shown() == 1; }));
    Video().Stop(engine::kEngineStopWaitMs);
}

TEST_F(VideoThread, KeyFrameOnlyRunPacesInLargerStepsWhileTheChannelIsShownAlone) {
    const std::vector<QueuedFrame> frames = videotest::FixtureFrames(VideoCodec::H264, 1);
    const QueuedFrame& key = frames.front();  // its record points into its payload, kept here
    ASSERT_EQ(key.record.type, engine::kPacketKeyFrame);
    struct Case {
        uint8_t soloChannel0;
        uint8_t soloChannel1;
        int32_t step;
    };
    for (const Case& c : {Case{0, 0, 5}, Case{1, 0, 25}, Case{0, 1, 5}}) {
        engine.source.soloView[0] = c.soloChannel0;
        engine.source.soloView[1] = c.soloChannel1;
        // The step measured at the second key frame is in place once the third is shown.
        const int shownBefore = Shown();
        Queue({key, key, key});
        ASSERT_TRUE(Video().Start());
        ASSERT_TRUE(WaitUntil([&] { return Shown() == shownBefore + 3; }));
        Video().Stop(engine::kEngineStopWaitMs);
        EXPECT_EQ(Video().paceStep, c.step) << int(c.soloChannel0) << int(c.soloChannel1);
    }
}

TEST_F(VideoThread, DamagedFramesAreSkippedAndTheChannelPlaysOn) {
    std::vector<QueuedFrame> frames = videotest::FixtureFrames(VideoCodec::H264, 3);
    // A frame cut short, a frame of noise, a frame of zeros where pictures 3 to 5 were; the rest is intact.
    frames[3].payload.resize(frames[3].payload.size() / 3);
    uint32_t noise = 12345;
    for (uint8_t& byte : frames[4].payload) byte = uint8_t((noise = noise * 1103515245 + 12345) >> 16);
    std::fill(frames[5].payload.begin(), frames[5].payload.end(), uint8_t{0});
    for (QueuedFrame& frame : frames) {
        frame.record.data = frame.payload.data();
        frame.record.length = int32_t(frame.payload.size());
    }
    Queue(frames);
    QueueEndOfStream();
    ASSERT_TRUE(Video().Start());
    ASSERT_TRUE(WaitForPosted(engine::WM_ENGINE_STREAM_END));
    Video().Stop(engine::kEngineStopWaitMs);

    // The pictures after the next key frame (picture 10) are whole again.
    const std::vector<platform::BgraImage> reference = videotest::ReferencePictures(VideoCodec::H264, folder.path());
    const std::vector<platform::BgraImage> pictures = surface.Pictures();
    ASSERT_GE(pictures.size(), 20u);
    const size_t fromKey = pictures.size() - 20;
    for (size_t i = 0; i < 20; ++i)
        EXPECT_LT(videotest::MeanDifference(pictures[fromKey + i], reference[10 + i]), kSamePicture) << i;
}

TEST(Snapshot, NeverReplacesAFileButTakesTheNextFreeName) {
    testsupport::TempFolder folder;
    const std::vector<uint8_t> bgra(8 * 4 * 2, 0x80);
    const std::filesystem::path shot = folder / "shot_Cam1.bmp";
    std::ofstream(shot) << "kept";
    ASSERT_TRUE(engine::WriteSnapshot(shot.string(), {bgra.data(), 8, 2, 32}));
    EXPECT_EQ(std::filesystem::file_size(shot), 4u);
    int width = 0, height = 0, components = 0;
    stbi_uc* png = stbi_load((folder / "shot_Cam1_2.bmp").c_str(), &width, &height, &components, 4);
    ASSERT_NE(png, nullptr);
    stbi_image_free(png);
    EXPECT_EQ(width, 8);
    EXPECT_EQ(height, 2);
}

TEST(Snapshot, UnwritableFileWritesNothingAndSaysSo) {
    testsupport::TempFolder folder;
    const std::vector<uint8_t> bgra(8 * 4 * 2, 0x80);
    EXPECT_FALSE(engine::WriteSnapshot((folder / "missing" / "shot_Cam1.bmp").string(), {bgra.data(), 8, 2, 32}));
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
    EXPECT_FALSE(engine::WriteSnapshot((folder / "empty_Cam1.bmp").string(), {bgra.data(), 0, 2, 32}));
    EXPECT_FALSE(std::filesystem::exists(folder / "empty_Cam1.bmp"));
}

}  // namespace
