// Both channels played from a synthetic card through the whole engine: the reader queues the frames, the video
// threads decode, pace and show them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <cstdio>
#include <string_view>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/control/engine_messages.h"
#include "engine/audio/audio_ctx.h"
#include "engine/control/qlp_ctrl.h"
#include "engine/video/video_ctx.h"
#include "tests/engine/audio/ffmpeg_tool.h"
#include "tests/engine/source/source_fixture.h"
#include "tests/engine/video/video_test_support.h"
#include "tests/support/sleep_gate.h"
#include "tests/support/temp_folder.h"

namespace {

using synthetic::VideoCodec;

const std::string kDiskSource = "vtr2://" + std::to_string(sourcetest::kTestDisk);
constexpr double kSamePicture = 0.5;

synthetic::CardRequest OneRecordingBothCodecs() {
    synthetic::CardRequest request;
    request.channels = {synthetic::ChannelMedia{true, VideoCodec::H264, synthetic::SoundCodec::None},
                        synthetic::ChannelMedia{true, VideoCodec::Hevc, synthetic::SoundCodec::None}};
    synthetic::RecordingRequest recording;
    recording.seconds = 3;
    request.recordings.push_back(recording);
    return request;
}

class EnginePlayback : public ::testing::Test {
protected:
    explicit EnginePlayback(const synthetic::CardRequest& request = OneRecordingBothCodecs()) : card(request) {}

    // The fixtures are decoded once.
    static void SetUpTestSuite() {
        if (!reference[0].empty()) return;
        const testsupport::TempFolder scratch;
        reference[0] = videotest::ReferencePictures(VideoCodec::H264, scratch.path());
        reference[1] = videotest::ReferencePictures(VideoCodec::Hevc, scratch.path());
    }

    void SetUp() override {
        ASSERT_EQ(reference[0].size(), 30u);
        ASSERT_EQ(reference[1].size(), 30u);
        engine().channelWindow = {&surfaces[0], &surfaces[1]};
        engine().notifyWindow[1] = &card.messages;
        ASSERT_NE(card.Open(kDiskSource), nullptr);
    }

    engine::CQlpCtrl& engine() { return *card.engine; }

    // Waits for the end of both channels, collecting what was posted.
    bool WaitForBothEnds(int timeoutMs = 20'000) {
        return sourcetest::WaitUntil(
            [&] {
                for (const platform::WindowMessage& each : card.messages.TakeAll()) posted.push_back(each);
                return std::count_if(posted.begin(), posted.end(), [](const platform::WindowMessage& each) {
                           return each.message == engine::WM_ENGINE_STREAM_END;
                       }) >= 2;
            },
            timeoutMs);
    }

    // For each picture a channel showed, the index of the reference picture it equals (-1: none).
    std::vector<int> ShownIndices(int channel) const {
        std::vector<int> indices;
        for (const platform::BgraImage& picture : surfaces[channel].Pictures()) {
            int found = -1;
            for (size_t i = 0; i < reference[channel].size() && found < 0; ++i) {
                if (videotest::MeanDifference(picture, reference[channel][i]) < kSamePicture) found = int(i);
            }
            indices.push_back(found);
        }
        return indices;
    }

    videotest::RecordingSurface surfaces[2];
    sourcetest::CardEngine card;
    static inline std::vector<platform::BgraImage> reference[2];  // the H.264 and the HEVC fixture
    std::vector<platform::WindowMessage> posted;
};

struct Speed {
    const char* name;
    double rate;
    std::vector<int> pictures;  // the fixture pictures each channel shows, in order
    bool telemetry;             // page trailers become telemetry (not while playing backwards)
};

std::vector<int> Range(int count) {
    std::vector<int> indices(size_t(count), 0);
    for (int i = 0; i < count; ++i) indices[size_t(i)] = i;
    return indices;
}

class PlaybackSpeed : public EnginePlayback, public ::testing::WithParamInterface<Speed> {};

TEST_P(PlaybackSpeed, BothChannelsShowTheirPicturesInOrderUntilTheEnd) {
    const Speed& speed = GetParam();
    engine().playRate = speed.rate;
    // Backwards from the end of the recording.
    if (speed.rate < 0) engine().Seek(sourcetest::LocalSeconds(card.card.recordings.back().endSeconds));
    ASSERT_TRUE(engine().StartPlayback(nullptr, 0));
    ASSERT_TRUE(WaitForBothEnds());
    engine().StopEngine();

    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c == 0 ? "H.264 channel" : "HEVC channel");
        EXPECT_EQ(ShownIndices(c), speed.pictures);
        EXPECT_EQ(engine().framesShown[size_t(c)].load(), int(speed.pictures.size()));
        for (const platform::BgraImage& picture : surfaces[c].Pictures()) {
            EXPECT_EQ(picture.width, 160);
            EXPECT_EQ(picture.height, 96);
        }
        const auto sizeMessages = std::count_if(posted.begin(), posted.end(), [c](const platform::WindowMessage& m) {
            return m.message == engine::WM_ENGINE_VIDEO_SIZE && m.lParam == c;
        });
        EXPECT_EQ(sizeMessages, 1);
        const auto endMessages = std::count_if(posted.begin(), posted.end(), [c](const platform::WindowMessage& m) {
            return m.message == engine::WM_ENGINE_STREAM_END && m.lParam == c;
        });
        EXPECT_EQ(endMessages, 1);
    }
    const bool telemetryPosted = std::any_of(posted.begin(), posted.end(), [](const platform::WindowMessage& m) {
        return m.message == engine::WM_ENGINE_TELEMETRY;
    });
    EXPECT_EQ(telemetryPosted, speed.telemetry);
    EXPECT_EQ(engine().CopyTelemetry().trailer.magic() == engine::kPageTrailerMagic, speed.telemetry);
}

// At 8x and backwards only key frames (every tenth picture) are shown.
INSTANTIATE_TEST_SUITE_P(Speeds, PlaybackSpeed,
                         ::testing::Values(Speed{"Normal", 1.0, Range(30), true},
                                           Speed{"Eightfold", 8.0, {0, 10, 20}, true},
                                           Speed{"Backwards", -1.0, {20, 10, 0}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EnginePlayback, SingleStepsShowOnePictureEach) {
    // Both channels pause on one shared flag, so a step of one can end before the other left its pause: the steps
    // are counted on a channel of its own.
    engine().enableVideo[1] = 0;
    engine().StepFrame(true);
    ASSERT_TRUE(engine().StartPlayback(nullptr, 0));
    for (int step = 1; step <= 3; ++step) {
        ASSERT_TRUE(sourcetest::WaitUntil(
            [&] { return engine().framesShown[0].load() == step && engine().paused.load() == 1; }))
            << step;
        // Paused: nothing more comes until the next step.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        EXPECT_EQ(engine().framesShown[0].load(), step);
        if (step < 3) engine().StepFrame(true);
    }
    engine().StopEngine();
    EXPECT_EQ(ShownIndices(0), (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(surfaces[1].Pictures().empty());
}

// Frames of a recorder's usual size, several pages for each, so that the page trailers between two pictures tell
// them apart; long enough that the reader still reads while the test steps.
synthetic::CardRequest LargeFramesCard() {
    synthetic::CardRequest request = OneRecordingBothCodecs();
    request.videoPadding = 60'000;
    request.pagesPerBlock = 512;
    request.recordings.front().seconds = 25;
    return request;
}

class StepsWhilePlaying : public EnginePlayback {
protected:
    StepsWhilePlaying() : EnginePlayback(LargeFramesCard()) {}

    // Channel 0's frames by their time: their place in the recording, the sequence of the page trailer the
    // windows are shown with their picture, the trailer of the page before the one the frame ends in (its own
    // page's trailer is queued behind it; -1 for none), and that page's own.
    struct Frame {
        int index;
        int64_t trailerBefore;
        int64_t page;
    };
    std::map<int64_t, Frame> FramesByTime() const {
        const synthetic::WrittenRecording& recording = card.card.recordings.front();
        std::map<int64_t, Frame> frames;
        uint64_t end = 0;
        for (const engine::FrameHeader& frame : recording.frames) {
            end += frame.totalLength;
            if (frame.type != engine::kFrameTypeVideo || frame.channel != 0) continue;
            const uint32_t page = recording.firstPage + uint32_t((end - 1) / card.card.geometry.payloadBytes);
            const int64_t before = page == recording.firstPage ? -1 : int64_t(page) - 1;
            // Numbered before the insertion grows the map (the thread-sanitizer build inserted first).
            const int index = int(frames.size());
            frames[int64_t(frame.microseconds)] = {index, before, int64_t(page)};
        }
        return frames;
    }

    int64_t ShownTrailer() {
        const engine::PageTrailer trailer = engine().CopyTelemetry().trailer;
        return trailer.magic() == engine::kPageTrailerMagic ? int64_t(trailer.sequence()) : -1;
    }

    // Steps once as the main window does and waits until the step's picture is shown and the channel paused again.
    void Step(bool forward) {
        const int shown = engine().framesShown[0].load();
        engine().ChangeRate(forward ? 1.1 : -1.1);
        engine().StepFrame(forward);
        ASSERT_TRUE(sourcetest::WaitUntil(
            [&] { return engine().framesShown[0].load() == shown + 1 && engine().paused.load() == 1; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a pause shows nothing more
        ASSERT_EQ(engine().framesShown[0].load(), shown + 1);
    }
};

// Forward play, single steps both ways and play on: every picture is the ffmpeg tool's decode of its frame, the
// frames come in order, and the telemetry the windows have with each picture is the trailer of the page before the
// picture's own, never one that the decoder reached ahead of the pictures shown.
TEST_F(StepsWhilePlaying, EachPictureComesWithItsOwnPagesTelemetry) {
    engine().enableVideo[1] = 0;  // both channels pause on one flag: the steps are counted on a channel of its own
    surfaces[0].NoteAtEachPicture(
        [this] { return std::vector<int64_t>{int64_t(engine().videoCtx[0]->frameTimeUs.load()), ShownTrailer()}; });
    const std::map<int64_t, Frame> frames = FramesByTime();
    ASSERT_EQ(frames.size(), 250u);

    ASSERT_TRUE(engine().StartPlayback(nullptr, 0));
    // Into the fourth second: each step back shows the key frame of an earlier second, which the recording has.
    ASSERT_TRUE(sourcetest::WaitUntil([&] { return engine().framesShown[0].load() >= 31; }));
    engine().SetPaused(true);
    ASSERT_TRUE(sourcetest::WaitUntil([&] { return engine().audioCtx[0]->videoPaused.load() == 1; }));
    const size_t played = size_t(engine().framesShown[0].load());
    std::vector<int64_t> pausedTrailers;
    for (int i = 0; i < 3; ++i) {
        ASSERT_NO_FATAL_FAILURE(Step(true));
        pausedTrailers.push_back(ShownTrailer());
    }
    for (int i = 0; i < 2; ++i) ASSERT_NO_FATAL_FAILURE(Step(false));
    const size_t stepped = played + 5;
    engine().ChangeRate(1.0);
    engine().SetPaused(false);
    ASSERT_TRUE(sourcetest::WaitUntil([&] { return engine().framesShown[0].load() >= int(stepped) + 25; }));
    engine().StopEngine();

    const std::vector<platform::BgraImage> pictures = surfaces[0].Pictures();
    const std::vector<std::vector<int64_t>> notes = surfaces[0].Notes();
    ASSERT_EQ(notes.size(), pictures.size());
    std::vector<Frame> shown;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const auto found = frames.find(notes[i][0]);
        ASSERT_NE(found, frames.end()) << "picture " << i << " has the time of no frame";
        shown.push_back(found->second);
        EXPECT_LT(videotest::MeanDifference(pictures[i], reference[0][size_t(found->second.index % 30)]), kSamePicture)
            << "picture " << i << " is not the tool's picture of its frame";
    }
    // Played and stepped forward: one frame after the other from the first, each with its page's telemetry.
    for (size_t i = 0; i < played + 3; ++i) {
        EXPECT_EQ(shown[i].index, int(i));
        EXPECT_EQ(notes[i][1], shown[i].trailerBefore) << "picture " << i;
    }
    EXPECT_EQ(pausedTrailers, (std::vector<int64_t>{notes[played][1], notes[played + 1][1], notes[played + 2][1]}))
        << "a paused step's telemetry stays its picture's";
    // Stepped back: key frames (every tenth), each before the last.
    for (size_t i = played + 3; i < stepped; ++i) {
        EXPECT_EQ(shown[i].index % 10, 0) << "picture " << i;
        EXPECT_LT(shown[i].index, shown[i - 1].index) << "picture " << i;
    }
    // Played on from a key frame, one frame after the other; once the pages read since the seek reach the
    // picture's, each with its page's telemetry.
    EXPECT_EQ(shown[stepped].index % 10, 0);
    for (size_t i = stepped + 1; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i].index, shown[i - 1].index + 1) << "picture " << i;
        if (shown[i].trailerBefore > shown[stepped].trailerBefore + 1) {
            EXPECT_EQ(notes[i][1], shown[i].trailerBefore) << "picture " << i;
        }
    }
}

// A seek, single steps both ways and the end of a pause are taken by threads that wait on what the engine sets for
// them, never by a sleep or a timed wait that runs out: from the fifth picture on, every sleep and timed wait of the
// engine's threads lasts longer than the test waits for each picture unless what it waits for comes, and each of
// them still shows its picture. Play goes on from there once its paced waits run out as they should again.
TEST_F(StepsWhilePlaying, SeeksStepsAndResumingWakeTheThreadsThatWaitForThem) {
    engine().enableVideo[1] = 0;  // both channels pause on one flag: the steps are counted on a channel of its own
    const int64_t startUs = card.card.recordings.front().startSeconds * 1'000'000;
    const auto shownUs = [&] { return int64_t(engine().videoCtx[0]->frameTimeUs.load()); };
    ASSERT_TRUE(engine().StartPlayback(nullptr, 0));
    ASSERT_TRUE(sourcetest::WaitUntil([&] { return engine().framesShown[0].load() >= 5; }));
    // Longer than sourcetest::WaitUntil gives each picture below.
    const auto held = std::chrono::seconds(15);
    std::optional<testsupport::SleepGate> waitsHeld(std::in_place, held,
                                                    testsupport::SleepGate::Holds::SleepsAndTimedWaits);

    const int64_t soughtUs = startUs + 12'000'000;
    engine().Seek(sourcetest::LocalSeconds(soughtUs / 1'000'000));
    ASSERT_TRUE(sourcetest::WaitUntil([&] { return engine().seekTime.load() == 0 && shownUs() >= soughtUs; }))
        << "the seek's picture";
    engine().SetPaused(true);
    ASSERT_TRUE(sourcetest::WaitUntil([&] { return engine().audioCtx[0]->videoPaused.load() == 1; }));
    const int64_t pausedUs = shownUs();
    ASSERT_NO_FATAL_FAILURE(Step(true));
    const int64_t steppedUs = shownUs();
    EXPECT_GT(steppedUs, pausedUs);
    ASSERT_NO_FATAL_FAILURE(Step(false));
    EXPECT_LT(shownUs(), steppedUs);
    const int shown = engine().framesShown[0].load();
    engine().ChangeRate(1.0);
    engine().SetPaused(false);
    EXPECT_TRUE(sourcetest::WaitUntil([&] { return engine().framesShown[0].load() > shown; }))
        << "the first picture after the pause";
    waitsHeld.reset();
    EXPECT_TRUE(sourcetest::WaitUntil([&] { return engine().framesShown[0].load() >= shown + 5; },
                                      int(std::chrono::milliseconds(held).count()) + 10'000))
        << "play after the pause";
    engine().StopEngine();
}

// A seek while paused shows the picture at the position with its own page's telemetry, also where no page before
// it was read since the seek (the recording's first picture), and never what the picture shown before told.
TEST_F(StepsWhilePlaying, ASeekWhilePausedShowsItsPictureWithTheTelemetryOfItsPage) {
    engine().enableVideo[1] = 0;  // both channels pause on one flag: the steps are counted on a channel of its own
    const std::map<int64_t, Frame> frames = FramesByTime();
    const int64_t startSeconds = card.card.recordings.front().startSeconds;
    ASSERT_TRUE(engine().StartPlayback(nullptr, 0));
    // Into the fourth second, then paused.
    ASSERT_TRUE(sourcetest::WaitUntil([&] { return engine().framesShown[0].load() >= 31; }));
    engine().SetPaused(true);
    ASSERT_TRUE(sourcetest::WaitUntil([&] { return engine().audioCtx[0]->videoPaused.load() == 1; }));
    for (const int64_t second : {int64_t{12}, int64_t{0}}) {
        SCOPED_TRACE(second);
        const int64_t positionUs = (startSeconds + second) * 1'000'000;
        ASSERT_TRUE(frames.contains(positionUs));
        // As the main window shows the picture at a position while paused.
        const int shown = engine().framesShown[0].load();
        engine().ChangeRate(1.1);
        engine().Seek(sourcetest::LocalSeconds(startSeconds + second));
        engine().StepFrame(true);
        ASSERT_TRUE(sourcetest::WaitUntil([&] {
            return engine().framesShown[0].load() > shown && engine().paused.load() == 1 &&
                   int64_t(engine().videoCtx[0]->frameTimeUs.load()) == positionUs;
        }));
        EXPECT_EQ(ShownTrailer(), frames.at(positionUs).page);
    }
    engine().StopEngine();
}

// What the user does while both channels play, and where the pictures are to go on from.
struct PositionAction {
    const char* name;
    int64_t seconds;    // into the recording: the second sought; -1 for a pause and its end
    int64_t fractionUs; // a position within that second: its picture's media time
};

// After a pause and after each seek, both channels first show the picture at the position: the paused picture
// itself, or the first picture at or after the position sought, decoded from the key frame before it. Nothing of
// the group before it shows, and playback then goes on one picture after the other.
TEST_F(StepsWhilePlaying, APauseAndASeekShowThePictureAtThePositionFirst) {
    const std::map<int64_t, Frame> frames = FramesByTime();
    const int64_t startUs = card.card.recordings.front().startSeconds * 1'000'000;
    for (int c : {0, 1}) {
        surfaces[c].NoteAtEachPicture(
            [this, c] { return std::vector<int64_t>{int64_t(engine().videoCtx[c]->frameTimeUs.load())}; });
    }
    const auto shownTimes = [&](int c) {
        std::vector<int64_t> times;
        for (const std::vector<int64_t>& note : surfaces[c].Notes()) times.push_back(note[0]);
        return times;
    };
    ASSERT_TRUE(engine().StartPlayback(nullptr, 0));
    // Half-way through a group of pictures (a key frame every ten).
    ASSERT_TRUE(sourcetest::WaitUntil([&] { return engine().framesShown[0].load() >= 25; }));

    const PositionAction actions[] = {
        {"pause and play on", -1, 0},
        {"seek back to a second", 1, 0},
        {"seek forward into a second", 12, 500'000},
        {"seek back into a second", 4, 700'000},
    };
    for (const PositionAction& action : actions) {
        SCOPED_TRACE(action.name);
        size_t before[2] = {shownTimes(0).size(), shownTimes(1).size()};
        int64_t positionUs = 0;
        if (action.seconds < 0) {
            engine().SetPaused(true);
            ASSERT_TRUE(sourcetest::WaitUntil([&] {
                return engine().audioCtx[0]->videoPaused.load() == 1 && engine().audioCtx[1]->videoPaused.load() == 1;
            }));
            before[0] = shownTimes(0).size();
            before[1] = shownTimes(1).size();
            // Channel 0's picture, unless channel 1 paused in a later second.
            const int64_t paused[2] = {shownTimes(0).back(), shownTimes(1).back()};
            positionUs = paused[1] / 1'000'000 > paused[0] / 1'000'000 ? paused[1] : paused[0];
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            engine().SetPaused(false);
        } else {
            const int64_t secondUs = startUs + action.seconds * 1'000'000;
            positionUs = secondUs + action.fractionUs;
            engine().Seek(engine::SeekPosition{sourcetest::LocalSeconds(secondUs / 1'000'000),
                                               action.fractionUs == 0 ? 0 : uint64_t(positionUs)});
        }
        ASSERT_TRUE(frames.contains(positionUs));
        const size_t wanted = 12;
        ASSERT_TRUE(sourcetest::WaitUntil([&] {
            return shownTimes(0).size() >= before[0] + wanted + 2 && shownTimes(1).size() >= before[1] + wanted + 2;
        }));
        for (int c : {0, 1}) {
            SCOPED_TRACE(c);
            const std::vector<int64_t> times = shownTimes(c);
            // A picture on its way when the seek came may still show, going on from the one before; a channel one
            // picture behind the other at a pause may so reach the position before the seek shows it again.
            size_t at = before[c];
            while (at < before[c] + 2 && times[at] == times[at - 1] + 100'000 &&
                   (times[at] != positionUs || times[at + 1] == positionUs))
                ++at;
            ASSERT_EQ(times[at], positionUs) << "the first picture is " << (times[at] - positionUs) / 1000
                                             << " ms from the position";
            for (size_t i = at + 1; i < at + wanted; ++i) ASSERT_EQ(times[i], times[i - 1] + 100'000) << i;
        }
    }
    engine().StopEngine();

    // Every picture is the ffmpeg tool's decode of its frame.
    for (int c : {0, 1}) {
        const std::vector<platform::BgraImage> pictures = surfaces[c].Pictures();
        const std::vector<std::vector<int64_t>> notes = surfaces[c].Notes();
        ASSERT_EQ(notes.size(), pictures.size());
        for (size_t i = 0; i < pictures.size(); ++i) {
            const auto found = frames.find(notes[i][0]);
            ASSERT_NE(found, frames.end()) << "picture " << i << " has the time of no frame";
            EXPECT_LT(videotest::MeanDifference(pictures[i], reference[c][size_t(found->second.index % 30)]),
                      kSamePicture)
                << "channel " << c << " picture " << i << " is not the tool's picture of its frame";
        }
    }
}

// Two recordings in a row, as a recorder leaves them in two blocks, the first from page 1 on; a picture takes
// several pages, as at a recorder's usual bit rate.
synthetic::CardRequest TwoRecordingsInARow() {
    synthetic::CardRequest request = OneRecordingBothCodecs();
    request.videoPadding = 60'000;
    request.pagesPerBlock = 512;
    synthetic::RecordingRequest second = request.recordings.front();
    second.start += second.seconds;
    request.recordings.push_back(second);
    return request;
}

class StepsBack : public EnginePlayback {
protected:
    StepsBack() : EnginePlayback(TwoRecordingsInARow()) {}
};

// Each step back shows the key frame before the picture on screen, whichever recording it is in: held half a
// second into the second recording, the steps go to that recording's first key frame, then to the last one of the
// recording before it, and on back through that one.
TEST_F(StepsBack, EachStepShowsTheKeyFrameBeforeThePictureAlsoAcrossTheStartOfARecording) {
    engine().enableVideo[1] = 0;  // both channels pause on one flag: the steps are counted on a channel of its own
    std::vector<uint64_t> keyFrames;  // channel 0's, oldest first
    for (const synthetic::WrittenRecording& recording : card.card.recordings) {
        for (const engine::FrameHeader& frame : recording.frames) {
            const bool key = frame.subtype == 0 || frame.subtype == 2;
            if (frame.type == engine::kFrameTypeVideo && frame.channel == 0 && key)
                keyFrames.push_back(frame.microseconds);
        }
    }
    const int64_t secondStart = card.card.recordings[1].startSeconds;
    const auto firstKey = std::find(keyFrames.begin(), keyFrames.end(), uint64_t(secondStart) * 1'000'000);
    ASSERT_NE(firstKey, keyFrames.end());
    ASSERT_EQ(firstKey - keyFrames.begin(), 3) << "a key frame a second";
    const auto heldAfter = [&](int pictures) {
        return sourcetest::WaitUntil(
            [&] { return engine().framesShown[0].load() == pictures && engine().paused.load() == 1; });
    };

    const uint64_t heldUs = uint64_t(secondStart) * 1'000'000 + 500'000;
    engine().ChangeRate(1.1);
    engine().Seek(engine::SeekPosition{sourcetest::LocalSeconds(secondStart), heldUs});
    engine().StepFrame(true);
    ASSERT_TRUE(engine().StartPlayback(nullptr, 0));
    ASSERT_TRUE(heldAfter(1));
    ASSERT_EQ(engine().videoCtx[0]->frameTimeUs.load(), heldUs);
    for (int step = 1; step <= 3; ++step) {
        engine().ChangeRate(-1.1);
        engine().StepFrame(false);
        ASSERT_TRUE(heldAfter(1 + step)) << step;
        EXPECT_EQ(engine().videoCtx[0]->frameTimeUs.load(), *(firstKey - (step - 1))) << step;
    }
    engine().StopEngine();
}

// Both channels pause on one flag: a step still moves each of them by one picture, however quickly the first one
// to show its picture pauses the engine again.
TEST_F(EnginePlayback, SingleStepsMoveBothChannels) {
    engine().StepFrame(true);
    ASSERT_TRUE(engine().StartPlayback(nullptr, 0));
    for (int step = 1; step <= 4; ++step) {
        ASSERT_TRUE(sourcetest::WaitUntil([&] {
            return engine().framesShown[0].load() == step && engine().framesShown[1].load() == step &&
                   engine().paused.load() == 1;
        })) << step;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a pause shows nothing more
        ASSERT_EQ(engine().framesShown[0].load(), step);
        ASSERT_EQ(engine().framesShown[1].load(), step);
        if (step < 4) engine().StepFrame(true);
    }
    engine().StopEngine();
    EXPECT_EQ(ShownIndices(0), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(ShownIndices(1), (std::vector<int>{0, 1, 2, 3}));
}

// Each channel's thread writes its own snapshot file of the base path handed in while it plays.
TEST_F(EnginePlayback, ASnapshotRequestWritesOneFilePerChannel) {
    engine().ChangeRate(0.125);  // slow enough that the request meets pictures still to come
    ASSERT_TRUE(engine().StartPlayback(nullptr, 0));
    ASSERT_TRUE(sourcetest::WaitUntil(
        [&] { return engine().framesShown[0].load() > 0 && engine().framesShown[1].load() > 0; }));
    const std::string base = (card.folder / "shots" / "img-2024_42_Ch").string();
    ASSERT_TRUE(engine().RequestSnapshot(base));
    ASSERT_TRUE(sourcetest::WaitUntil([&] {
        return engine().videoCtx[0]->snapshotRequest.load() == 0 && engine().videoCtx[1]->snapshotRequest.load() == 0;
    }));
    engine().StopEngine();

    for (int channel : {0, 1}) {
        SCOPED_TRACE(channel);
        const std::string name = "img-2024_42_Cam" + std::to_string(channel + 1) + ".bmp";
        const std::vector<uint8_t> file = enginetest::ReadBytes(card.folder / "shots" / name);
        const uint8_t kPngStart[16] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
        ASSERT_GE(file.size(), 24u);
        EXPECT_TRUE(std::equal(kPngStart, kPngStart + 16, file.begin()));
        const auto word = [&](size_t at) { return file[at] << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3]; };
        EXPECT_EQ(word(16), 160);  // as shown, without the decoder's padding columns
        EXPECT_EQ(word(20), 96);
    }
}

// A snapshot is of the pictures the windows show, not of those the decoders give out next: stepped to the fourth
// picture and held there, as the Snap command holds playback, each channel's file is the picture on its screen.
TEST_F(EnginePlayback, SnapshotsAreOfThePicturesOnScreen) {
    constexpr int kSteps = 3;
    engine().StepFrame(true);
    ASSERT_TRUE(engine().StartPlayback(nullptr, 0));
    for (int step = 1; step <= kSteps + 1; ++step) {
        ASSERT_TRUE(sourcetest::WaitUntil([&] {
            return engine().framesShown[0].load() == step && engine().framesShown[1].load() == step &&
                   engine().paused.load() == 1;
        })) << step;
        if (step <= kSteps) engine().StepFrame(true);
    }
    const std::string base = (card.folder / "shots" / "img-2024_42_Ch").string();
    ASSERT_TRUE(engine().RequestSnapshot(base));
    ASSERT_TRUE(sourcetest::WaitUntil([&] {
        return engine().videoCtx[0]->snapshotRequest.load() == 0 && engine().videoCtx[1]->snapshotRequest.load() == 0;
    }));
    engine().StopEngine();

    for (int channel : {0, 1}) {
        SCOPED_TRACE(channel);
        const std::string name = "img-2024_42_Cam" + std::to_string(channel + 1) + ".bmp";
        const platform::BgraImage saved = videotest::ReadSnapshot(card.folder / "shots" / name);
        const std::vector<platform::BgraImage> shown = surfaces[channel].Pictures();
        ASSERT_EQ(shown.size(), size_t(kSteps + 1));
        EXPECT_LT(videotest::MeanDifference(saved, shown.back()), kSamePicture);
        EXPECT_LT(videotest::MeanDifference(saved, reference[channel][kSteps]), kSamePicture);
    }
}

// Copies taken while the reader and the video threads write the telemetry are whole trailers: the page's date
// and the time of its GPS sentence always belong to one page.
TEST_F(EnginePlayback, TheTelemetryCopyIsOneWholeTrailer) {
    ASSERT_TRUE(engine().StartPlayback(nullptr, 0));
    int copies = 0;
    bool ended = false;
    while (!ended) {
        ended = WaitForBothEnds(0);
        const engine::TelemetryCopy copy = engine().CopyTelemetry();
        EXPECT_TRUE(copy.readerRunning);
        const engine::PageTrailer& trailer = copy.trailer;
        if (trailer.magic() != engine::kPageTrailerMagic) continue;
        ++copies;
        const engine::DateBytes date = trailer.date();
        char time[16];
        std::snprintf(time, sizeof time, "%02d%02d%02d", date[3], date[4], date[5]);
        const std::string_view sentence = trailer.gpsText(0);
        ASSERT_TRUE(sentence.starts_with("$GPRMC,")) << sentence;
        ASSERT_EQ(sentence.substr(7, 6), time) << "a trailer mixed from two pages";
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    engine().StopEngine();
    EXPECT_GT(copies, 0);
    EXPECT_FALSE(engine().CopyTelemetry().readerRunning);
}

// Two recordings whose channels change codec between them: channel 1 from H.264 to HEVC, channel 2 the other way.
// Each channel's decoder must change exactly at the first frame of the other codec, however far the reader ran
// ahead of the picture.
synthetic::CardRequest CodecChangeCard() {
    constexpr int kSeconds = 1;
    const synthetic::ChannelMedia h264{true, VideoCodec::H264, synthetic::SoundCodec::None};
    const synthetic::ChannelMedia hevc{true, VideoCodec::Hevc, synthetic::SoundCodec::None};
    synthetic::CardRequest request;
    request.channels = {h264, hevc};
    synthetic::RecordingRequest first;
    first.seconds = kSeconds;
    synthetic::RecordingRequest second = first;
    second.start = first.start + kSeconds;
    second.channels = {hevc, h264};
    request.recordings = {first, second};
    return request;
}

// A fixture picture: the codec that recorded it and its place in the fixture.
struct FixturePicture {
    VideoCodec codec;
    int index;
};

struct CodecChangeSpeed {
    const char* name;
    double rate;
    std::vector<int> pictures;  // the fixture pictures each recording shows, in the order played
};

class CodecChangePlayback : public EnginePlayback, public ::testing::WithParamInterface<CodecChangeSpeed> {
protected:
    CodecChangePlayback() : EnginePlayback(CodecChangeCard()) {}

    // What a channel should show: each recording's pictures, the recordings in the order played.
    std::vector<FixturePicture> Expected(int channel) const {
        const VideoCodec first = channel == 0 ? VideoCodec::H264 : VideoCodec::Hevc;
        const VideoCodec second = channel == 0 ? VideoCodec::Hevc : VideoCodec::H264;
        std::vector<FixturePicture> expected;
        const bool backwards = GetParam().rate < 0;
        for (VideoCodec codec : backwards ? std::vector{second, first} : std::vector{first, second}) {
            for (int index : GetParam().pictures) expected.push_back({codec, index});
        }
        return expected;
    }

    const platform::BgraImage& Reference(const FixturePicture& picture) const {
        return reference[picture.codec == VideoCodec::H264 ? 0 : 1][size_t(picture.index)];
    }

    videotest::FfmpegLogCapture ffmpegLog;
};

TEST_P(CodecChangePlayback, EveryPictureOfBothCodecsIsShownWithoutADecoderError) {
    engine().playRate = GetParam().rate;
    if (GetParam().rate < 0) engine().Seek(sourcetest::LocalSeconds(card.card.recordings.back().endSeconds));
    ASSERT_TRUE(engine().StartPlayback(nullptr, 0));
    ASSERT_TRUE(WaitForBothEnds());
    engine().StopEngine();

    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c == 0 ? "H.264, then HEVC" : "HEVC, then H.264");
        const std::vector<FixturePicture> expected = Expected(c);
        const std::vector<platform::BgraImage> shown = surfaces[c].Pictures();
        ASSERT_EQ(shown.size(), expected.size());
        for (size_t i = 0; i < shown.size(); ++i)
            EXPECT_LT(videotest::MeanDifference(shown[i], Reference(expected[i])), kSamePicture) << "picture " << i;
    }
    EXPECT_EQ(ffmpegLog.Messages(), std::vector<std::string>{});
}

// A recording of one second: ten pictures, the first a key frame, the only one shown at 8x and backwards.
INSTANTIATE_TEST_SUITE_P(Speeds, CodecChangePlayback,
                         ::testing::Values(CodecChangeSpeed{"Normal", 1.0, Range(10)},
                                           CodecChangeSpeed{"Eightfold", 8.0, {0}},
                                           CodecChangeSpeed{"Backwards", -1.0, {0}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
