// The sound of a synthetic card played through the whole engine on the real tick: the reader queues channel 0's
// sound, the audio thread decodes it into the null device.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "engine/audio/audio_ctx.h"
#include "platform/core/sound_output.h"
#include "tests/engine/audio/sound_recording.h"
#include "tests/engine/source/source_fixture.h"
#include "tests/engine/video/video_test_support.h"

namespace audiotest {
namespace {

class CapturedSoundDevice {
public:
    CapturedSoundDevice() {
        platform::SetSoundDeviceFactory(
            [capture = capture] { return std::make_unique<platform::NullSoundDevice>(capture); });
    }
    ~CapturedSoundDevice() { platform::SetSoundDeviceFactory({}); }

    std::vector<int16_t> HeardSamples() const {
        std::vector<int16_t> heard;
        for (const platform::SoundRun& run : capture->Runs()) {
            EXPECT_EQ(run.samplesPerSecond, engine::CAudioCtx::kPcmRate);
            heard.insert(heard.end(), run.samples.begin(), run.samples.end());
        }
        return heard;
    }

    // The records' sound, each record whole, in their order; filler may lie between them where the queue ran dry.
    size_t RecordsHeardInOrder(const std::vector<std::vector<int16_t>>& records) const {
        const std::vector<int16_t> heard = HeardSamples();
        size_t found = 0;
        auto from = heard.begin();
        for (const std::vector<int16_t>& record : records) {
            from = std::search(from, heard.end(), record.begin(), record.end());
            if (from == heard.end()) break;
            from += std::ptrdiff_t(record.size());
            ++found;
        }
        return found;
    }

    std::shared_ptr<platform::SoundCapture> capture = std::make_shared<platform::SoundCapture>();
};

std::vector<std::vector<int16_t>> DecodedRecords(const SoundRecording& recording) {
    std::vector<std::vector<int16_t>> records;
    for (const engine::FramePacket& record : recording.Records()) {
        std::vector<int16_t> samples(size_t(record.length));
        engine::AacDecodeState aac;
        int written = record.length * 2;
        engine::DecodeAudioFrame(reinterpret_cast<uint8_t*>(samples.data()), written, record.data, record.length,
                                 record.type, 0, aac);
        records.push_back(samples);
    }
    return records;
}

// One recording of 3 s with mu-law sound on channel 0 only, opened in an engine whose channel 1 has no sound.
class EngineSound : public testing::Test {
protected:
    static synthetic::CardRequest OneRecording() {
        synthetic::CardRequest request;
        synthetic::RecordingRequest recording;
        recording.start = kRecordingStart;
        recording.seconds = 3;
        request.recordings.push_back(recording);
        return request;
    }

    void SetUp() override {
        engine.channelWindow = {&surfaces[0], &surfaces[1]};
        engine.enableAudio[1].store(0);
        ASSERT_NE(card.Open("vtr2://" + std::to_string(sourcetest::kTestDisk)), nullptr);
    }
    void TearDown() override { engine.StopEngine(); }

    CapturedSoundDevice sound;
    videotest::RecordingSurface surfaces[2];  // outlives the engine's renderers
    sourcetest::CardEngine card{OneRecording()};
    engine::CQlpCtrl& engine = *card.engine;
    const SoundRecording recording{synthetic::SoundCodec::MuLaw, 3};
};

TEST_F(EngineSound, ACardsSoundPlaysWholeAndInOrder) {
    const std::vector<std::vector<int16_t>> expected = DecodedRecords(recording);
    ASSERT_EQ(expected.size(), 75u);
    ASSERT_TRUE(engine.StartPlayback(nullptr, 0));
    EXPECT_FALSE(engine.audioCtx[1]->HasThreadHandle()) << "channel 1 plays without sound";
    EXPECT_TRUE(sourcetest::WaitUntil([&] { return sound.RecordsHeardInOrder(expected) == expected.size(); }, 30'000))
        << sound.RecordsHeardInOrder(expected) << " of " << expected.size() << " records heard in order";
}

// The engine turns a volume at the silence threshold into silence; the sound is still taken and played.
TEST_F(EngineSound, AVolumeAtTheThresholdPlaysSilence) {
    engine.SetVolume(0, engine::kSilentVolumeThreshold);
    ASSERT_TRUE(engine.StartPlayback(nullptr, 0));
    const engine::CAudioCtx& audio = *engine.audioCtx[0];
    ASSERT_TRUE(sourcetest::WaitUntil(
        [&] {
            return audio.decodedBytes.load() >= recording.InputBytes() &&
                   sound.HeardSamples().size() >= size_t(recording.InputBytes());
        },
        30'000));
    const std::vector<int16_t> heard = sound.HeardSamples();
    EXPECT_TRUE(std::all_of(heard.begin(), heard.end(), [](int16_t s) { return s == 0; }));
}

}  // namespace
}  // namespace audiotest
