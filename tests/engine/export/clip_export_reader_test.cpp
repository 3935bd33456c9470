// A clip export of a synthetic card the way the storage tools start one: the engine records to a path and the
// reader copies a time range, handing its frames to the clip writers.
#include "engine/control/qlp_ctrl.h"
#include "engine/export/avi_riff.h"

#include "tests/engine/export/clip_export_feed.h"
#include "tests/engine/export/export_test_media.h"
#include "tests/engine/source/source_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

namespace {

using namespace exporttest;
using synthetic::ChannelMedia;
using synthetic::SoundCodec;
using synthetic::VideoCodec;

// The media fixtures with the pictures in the form the recorder stores them.
void WriteRecorderFixtures(const std::filesystem::path& folder) {
    const std::filesystem::path fixtures = synthetic::FixtureFolder();
    WriteAll(folder / "video.h264", clipexport::RecorderForm(ReadAll(fixtures / "video.h264"), false));
    std::filesystem::copy_file(fixtures / "sound.ulaw", folder / "sound.ulaw");
}

// What the storage tools' export set-up does for a range of the record: channel 1's clip, named "first-Cam1".
void ExportRange(engine::CQlpCtrl& engine, engine::IndexRecord* record, const std::filesystem::path& clips, bool mp4,
                 int seconds) {
    engine::ClipExportOptions options = clipexport::ChannelOneExport(clips, mp4, 600, clipexport::kStart + seconds);
    options.record = record;
    options.rangeStart = int32_t(clipexport::kStart);
    ASSERT_TRUE(engine.StartClipExport(options));
    ASSERT_TRUE(sourcetest::WaitUntil([&] { return engine.source.copyActive.load() == 0; }, 30000));
    engine.StopEngine();
}

// Both channels' clips of the recording's first `seconds`, named "first-Cam1" and "first-Cam2".
void ExportBothChannels(engine::CQlpCtrl& engine, engine::IndexRecord* record, const std::filesystem::path& clips,
                        bool mp4, int seconds) {
    engine::ClipExportOptions options = clipexport::ChannelOneExport(clips, mp4, 600, clipexport::kStart + seconds);
    options.video = {true, true};
    options.record = record;
    options.rangeStart = int32_t(clipexport::kStart);
    ASSERT_TRUE(engine.StartClipExport(options));
    ASSERT_TRUE(sourcetest::WaitUntil([&] { return engine.source.copyActive.load() == 0; }, 30000));
    engine.StopEngine();
}

std::vector<int16_t> SamplesOf(const std::vector<uint8_t>& bytes) {
    std::vector<int16_t> samples(bytes.size() / 2);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return samples;
}

uint32_t Le32At(const std::vector<uint8_t>& bytes, uint64_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
}

// One recording from clipexport::kStart made of the fixtures in the recorder's form in media: pictures with the
// given sound on channel 1, H.264 pictures on channel 2 when asked, with the given sound.
synthetic::CardRequest RecorderCard(const std::filesystem::path& media, SoundCodec sound, int seconds,
                                    bool secondChannel = false, SoundCodec secondSound = SoundCodec::None) {
    WriteRecorderFixtures(media);
    synthetic::CardRequest request;
    request.channels = {ChannelMedia{true, VideoCodec::H264, sound},
                        ChannelMedia{secondChannel, VideoCodec::H264, secondSound}};
    synthetic::RecordingRequest recording;
    recording.start = clipexport::kStart;
    recording.seconds = seconds;
    request.recordings = {recording};
    request.fixtureFolder = media;
    return request;
}

TEST(ClipExportThroughTheReader, RecordingARangeWritesTheChannelsPicturesAndSound) {
    testsupport::TempFolder media;
    sourcetest::CardEngine card(RecorderCard(media.path(), SoundCodec::MuLaw, 6), "UTC");
    engine::IndexRecord* record = card.Open("vtr2://" + std::to_string(sourcetest::kTestDisk));
    ASSERT_NE(record, nullptr);
    engine::CQlpCtrl& engine = *card.engine;
    const std::vector<int16_t> tone = SamplesOf(ReadAll(synthetic::FixtureFolder() / "sound.pcm"));
    const std::filesystem::path clips = card.folder / "clips";
    std::filesystem::create_directories(clips);

    for (bool mp4 : {false, true}) {
        SCOPED_TRACE(mp4 ? "mp4" : "avi");
        ExportRange(engine, record, clips, mp4, 6);

        const sourcetest::FrameCounts counts = sourcetest::CountFrames(card.card);
        const std::filesystem::path clip = clips / (std::string("first-Cam1.") + (mp4 ? "mp4" : "avi"));
        auto video = ProbeStream(clip, "v:0");
        EXPECT_EQ(video["codec_name"], "h264");
        EXPECT_EQ(video["width"], "160");
        EXPECT_EQ(video["nb_read_packets"], std::to_string(counts.keyFrames[0] + counts.otherFrames[0]));
        auto sound = ProbeStream(clip, "a:0");
        EXPECT_EQ(sound["codec_name"], mp4 ? "aac" : "pcm_s16le");
        EXPECT_EQ(sound["sample_rate"], "8000");
        EXPECT_TRUE(DecodesCleanly(clip));
        const std::vector<int16_t> decoded = DecodeAudio(clip, synthetic::kSoundSampleRate);
        EXPECT_NEAR(double(decoded.size()), 6.0 * synthetic::kSoundSampleRate, 0.1 * 6 * synthetic::kSoundSampleRate);
        EXPECT_GT(BestSnrDb(tone, decoded, 4096, 8000), mp4 ? 15.0 : 30.0);
    }
}

// Each clip carries the sound of its own channel, and an AVI clip's sound header describes it: the recorded 440 Hz
// tone in AAC on the first (which the decoder hands out at 16 kHz), a 1 kHz tone in A-law on the second. A recorder
// with one microphone stores the sound on one channel only, the first or the second: both clips then carry that.
TEST(ClipExportThroughTheReader, EachClipCarriesItsOwnChannelsSoundOrTheOtherOneWhenOnlyThatHasSound) {
    constexpr int kSeconds = 6;
    const std::vector<int16_t> firstTone = SamplesOf(ReadAll(synthetic::FixtureFolder() / "sound.pcm"));
    const std::vector<int16_t> secondTone =
        Tone(synthetic::kSoundSampleRate, 1000, synthetic::kSoundSampleRate, 8000);
    struct Case {
        const char* name;
        bool firstHasSound;
        bool secondHasSound;
    };
    const Case cases[] = {{"sound on both channels", true, true},
                          {"sound on the first channel only", true, false},
                          {"sound on the second channel only", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempFolder media;
        synthetic::CardRequest request =
            RecorderCard(media.path(), c.firstHasSound ? SoundCodec::Aac : SoundCodec::None, kSeconds, true,
                         c.secondHasSound ? SoundCodec::ALaw : SoundCodec::None);
        std::filesystem::copy_file(synthetic::FixtureFolder() / "sound.aac", media.path() / "sound.aac");
        WriteAll(media.path() / "sound.alaw", EncodeG711(media.path(), secondTone, "alaw"));
        sourcetest::CardEngine card(request, "UTC");
        engine::IndexRecord* record = card.Open("vtr2://" + std::to_string(sourcetest::kTestDisk));
        ASSERT_NE(record, nullptr);
        for (const bool mp4 : {false, true}) {
            SCOPED_TRACE(mp4 ? "mp4" : "avi");
            const std::filesystem::path clips = card.folder / (mp4 ? "mp4" : "avi");
            ExportBothChannels(*card.engine, record, clips, mp4, kSeconds);
            for (const int channel : {1, 2}) {
                SCOPED_TRACE(channel);
                const auto clip = clips / ("first-Cam" + std::to_string(channel) + (mp4 ? ".mp4" : ".avi"));
                const double pictureSeconds = std::atof(ProbeStream(clip, "v:0")["duration"].c_str());
                const bool ownHasSound = channel == 1 ? c.firstHasSound : c.secondHasSound;
                const bool carriesSecond = ownHasSound == (channel == 2);
                EXPECT_EQ(ProbeStream(clip, "a:0")["sample_rate"], mp4 || carriesSecond ? "8000" : "16000");
                EXPECT_GT(pictureSeconds, kSeconds - 0.5);
                const std::vector<int16_t> decoded = DecodeAudio(clip, synthetic::kSoundSampleRate);
                EXPECT_NEAR(double(decoded.size()) / synthetic::kSoundSampleRate, pictureSeconds, 0.5);
                EXPECT_GT(BestSnrDb(carriesSecond ? secondTone : firstTone, decoded, 4096, 8000),
                          carriesSecond && !mp4 ? 30.0 : 10.0);
                // Not a mixture: the other tone is not in it.
                EXPECT_LT(BestSnrDb(carriesSecond ? firstTone : secondTone, decoded, 4096, 8000), 1.0);
            }
        }
    }
}

// The export's choices reach the clip writers of both channels: format, sound per channel, the split length and
// the folder of the files after a split.
TEST(ClipExportThroughTheReader, TheOptionsReachBothChannelsWriters) {
    testsupport::TempFolder media;
    sourcetest::CardEngine card(RecorderCard(media.path(), SoundCodec::MuLaw, 3, true), "UTC");
    engine::IndexRecord* record = card.Open("vtr2://" + std::to_string(sourcetest::kTestDisk));
    ASSERT_NE(record, nullptr);
    engine::CQlpCtrl& engine = *card.engine;

    engine::ClipExportOptions options;
    options.path = (card.folder / "clips" / "first-Cam.avi").string();
    options.folder = (card.folder / "later").string();
    options.sound = {true, false};
    options.mp4 = true;
    options.splitSeconds = 300;
    options.record = record;
    options.rangeStart = int32_t(clipexport::kStart);
    options.rangeEnd = int32_t(clipexport::kStart + 3);
    ASSERT_TRUE(engine.StartClipExport(options));
    for (const auto& recorder : engine.recorders) {
        std::lock_guard guard(recorder->lock);
        EXPECT_EQ(recorder->exportFolder, options.folder);
        EXPECT_EQ(recorder->splitSeconds, 300);
    }
    ASSERT_TRUE(sourcetest::WaitUntil([&] { return engine.source.copyActive.load() == 0; }, 30000));
    engine.StopEngine();

    const sourcetest::FrameCounts counts = sourcetest::CountFrames(card.card);
    for (int channel : {0, 1}) {
        SCOPED_TRACE(channel);
        const auto clip = card.folder / "clips" / ("first-Cam" + std::to_string(channel + 1) + ".mp4");
        auto video = ProbeStream(clip, "v:0");
        EXPECT_EQ(video["codec_name"], "h264");
        EXPECT_EQ(video["nb_read_packets"],
                  std::to_string(counts.keyFrames[channel] + counts.otherFrames[channel]));
        // An MP4 clip always declares its sound track; ffprobe counts "N/A" packets in an empty one.
        const int soundPackets = std::atoi(ProbeStream(clip, "a:0")["nb_read_packets"].c_str());
        if (channel == 0) {
            EXPECT_GT(soundPackets, 0);
        } else {
            EXPECT_EQ(soundPackets, 0);
        }
    }
}

// The AVI's rate is measured between the recorded times of the first and the last picture, so that the clip lasts
// as long as its sound. Large pictures spread the recording over pages whose whole-second times would measure it
// a second short.
TEST(ClipExportThroughTheReader, TheAviRateIsMeasuredBetweenTheRecordedTimesOfTheFirstAndLastPicture) {
    testsupport::TempFolder media;
    synthetic::CardRequest request = RecorderCard(media.path(), SoundCodec::None, 3);
    request.videoPadding = 16'000;
    const synthetic::RecordingRequest& recording = request.recordings[0];
    sourcetest::CardEngine card(request, "UTC");
    engine::IndexRecord* record = card.Open("vtr2://" + std::to_string(sourcetest::kTestDisk));
    ASSERT_NE(record, nullptr);
    const std::filesystem::path clips = card.folder / "clips";
    std::filesystem::create_directories(clips);
    ExportRange(*card.engine, record, clips, false, 3);

    synthetic::MediaSet laid = synthetic::MediaSet::Load(media.path(), request.channels);
    const std::vector<synthetic::Frame> frames = synthetic::RecordingFrames(laid, recording.start, recording.seconds);
    std::vector<uint64_t> pictureTimes;
    for (const synthetic::Frame& frame : frames) pictureTimes.push_back(frame.header.microseconds);
    const uint64_t spanUs = pictureTimes.back() - pictureTimes.front();
    const uint64_t gaps = frames.size() - 1;
    ASSERT_GT(spanUs, 2'500'000u);

    const std::filesystem::path clip = clips / "first-Cam1.avi";
    const std::vector<uint8_t> bytes = ReadAll(clip);
    ASSERT_GT(bytes.size(), engine::avi::kFirstStreamRateOffset + 4);
    EXPECT_EQ(Le32At(bytes, engine::avi::kFirstStreamRateOffset), uint32_t(gaps * 1'000'000'000 / spanUs));
    EXPECT_EQ(Le32At(bytes, engine::avi::kMicroSecPerFrameOffset), uint32_t(spanUs / gaps));
    auto video = ProbeStream(clip, "v:0");
    EXPECT_EQ(video["nb_read_packets"], std::to_string(frames.size()));
    // The last picture is shown for one period too.
    const double periodSeconds = double(spanUs) / 1e6 / double(gaps);
    EXPECT_NEAR(std::atof(video["duration"].c_str()), periodSeconds * double(frames.size()), 0.01);
}

}  // namespace
