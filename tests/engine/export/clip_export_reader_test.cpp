// A clip export of a synthetic card the way the storage tools start one: the engine records to a path and the
// reader copies a time range, handing its frames to the clip writers.
#include "engine/control/qlp_ctrl.h"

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

// One recording from clipexport::kStart made of those fixtures: H.264 pictures and G.711 sound on channel 1,
// H.264 pictures on channel 2 when asked.
synthetic::CardRequest RecorderFormCard(const std::filesystem::path& media, int seconds, bool secondChannel) {
    WriteRecorderFixtures(media);
    synthetic::CardRequest request;
    request.channels = {ChannelMedia{true, VideoCodec::H264, SoundCodec::MuLaw},
                        ChannelMedia{secondChannel, VideoCodec::H264, SoundCodec::None}};
    synthetic::RecordingRequest recording;
    recording.start = clipexport::kStart;
    recording.seconds = seconds;
    request.recordings = {recording};
    request.fixtureFolder = media;
    return request;
}

TEST(ClipExportThroughTheReader, RecordingARangeWritesTheChannelsPicturesAndSound) {
    testsupport::TempFolder media;
    sourcetest::CardEngine card(RecorderFormCard(media.path(), 6, false), "UTC");
    engine::IndexRecord* record = card.Open("vtr2://" + std::to_string(sourcetest::kTestDisk));
    ASSERT_NE(record, nullptr);
    engine::CQlpCtrl& engine = *card.engine;
    const std::vector<uint8_t> toneBytes = ReadAll(synthetic::FixtureFolder() / "sound.pcm");
    std::vector<int16_t> tone(toneBytes.size() / 2);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = int16_t(toneBytes[2 * i] | toneBytes[2 * i + 1] << 8);
    const std::filesystem::path clips = card.folder / "clips";
    std::filesystem::create_directories(clips);

    for (bool mp4 : {false, true}) {
        SCOPED_TRACE(mp4 ? "mp4" : "avi");
        engine::ClipExportOptions options = clipexport::ChannelOneExport(clips, mp4, 600, clipexport::kStart + 6);
        options.record = record;
        options.rangeStart = int32_t(clipexport::kStart);
        ASSERT_TRUE(engine.StartClipExport(options));
        ASSERT_TRUE(sourcetest::WaitUntil([&] { return engine.source.copyActive.load() == 0; }, 30000));
        engine.StopEngine();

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

// The export's choices reach the clip writers of both channels: format, sound per channel, the split length and
// the folder of the files after a split.
TEST(ClipExportThroughTheReader, TheOptionsReachBothChannelsWriters) {
    testsupport::TempFolder media;
    sourcetest::CardEngine card(RecorderFormCard(media.path(), 3, true), "UTC");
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

}  // namespace
