// A clip export of a synthetic card the way the storage tools start one: the engine records to a path and the
// reader copies a time range, handing its frames to the clip writers.
#include "engine/control/qlp_ctrl.h"

#include "tests/engine/export/clip_export_feed.h"
#include "tests/engine/export/export_test_media.h"
#include "tests/engine/source/source_fixture.h"

#include <gtest/gtest.h>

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

TEST(ClipExportThroughTheReader, RecordingARangeWritesTheChannelsPicturesAndSound) {
    testsupport::TempFolder media;
    WriteRecorderFixtures(media.path());
    synthetic::CardRequest request;
    request.channels = {ChannelMedia{true, VideoCodec::H264, SoundCodec::MuLaw},
                        ChannelMedia{false, VideoCodec::H264, SoundCodec::None}};
    synthetic::RecordingRequest recording;
    recording.start = clipexport::kStart;
    recording.seconds = 6;
    request.recordings = {recording};
    request.fixtureFolder = media.path();
    sourcetest::CardEngine card(request, "UTC");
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
        clipexport::PrepareExport(engine, clips, mp4, 600, clipexport::kStart + 6);
        engine.running = 1;
        engine.source.curRecord = record;
        engine.source.curBlock = 0;
        engine.source.rangeStart = int32_t(clipexport::kStart);
        engine.source.rangeEnd = int32_t(clipexport::kStart + 6);
        engine.source.copyActive = 1;
        engine.source.copyCount = 0;
        engine.activeSource = &engine.source;
        ASSERT_TRUE(engine.source.Start());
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

}  // namespace
