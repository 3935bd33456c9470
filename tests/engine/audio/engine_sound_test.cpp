// The sound of a synthetic card played through the whole engine on the real tick: the reader queues channel 0's
// sound, the audio thread decodes it into the stream buffer, and a capturing output plays what it wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/audio/audio_ctx.h"
#include "engine/audio/sound_stream_buffer.h"
#include "platform/core/sound_output.h"
#include "tests/engine/audio/sound_recording.h"
#include "tests/engine/source/source_fixture.h"
#include "tests/engine/video/video_test_support.h"

namespace audiotest {
namespace {

// Plays one block of the stream buffer each time the audio thread asks for the position, which it does once a
// pass, before it writes a block: the output never takes more than the writer keeps ahead of it, so what is heard
// is what was written whatever the threads' scheduling. An output paced by the tick overtakes a writer that a
// loaded machine holds back for longer than its lead, and the records written behind it are never heard. Each
// block takes a few milliseconds, so that the filler written while the queue is empty stays a few megabytes.
class WriterPacedOutput final : public platform::SoundOutput {
public:
    WriterPacedOutput(uint32_t samplesPerSecond, platform::SoundSource& source,
                      std::shared_ptr<platform::SoundCapture> capture)
        : source_(source), capture_(std::move(capture)), rate_(samplesPerSecond) {}

    void Start() override {
        std::lock_guard lock(mutex_);
        started_ = true;
        startedAt_ = std::chrono::steady_clock::now();
        playedMs_ = 0;
    }
    void Stop() override {
        std::lock_guard lock(mutex_);
        started_ = false;
    }
    void SetRate(uint32_t samplesPerSecond) override { rate_.store(samplesPerSecond); }
    // Never faster than the sound lasts: the writer waits for late sound by asking again and again, and an output
    // that played a block at each question would run ahead of the pictures' clock.
    void CatchUp() override {
        std::lock_guard lock(mutex_);
        if (!started_ || std::chrono::steady_clock::now() - startedAt_ < std::chrono::milliseconds(playedMs_)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        std::vector<uint8_t> block(engine::SoundStreamBuffer::kBlockBytes);
        source_.Read(block.data(), block.size());
        capture_->Append(rate_.load(), 1, block.data(), block.size());
        playedMs_ += uint64_t(block.size()) * 1000 / (2 * rate_.load());
    }

private:
    platform::SoundSource& source_;
    const std::shared_ptr<platform::SoundCapture> capture_;
    std::mutex mutex_;
    bool started_ = false;
    std::chrono::steady_clock::time_point startedAt_;
    uint64_t playedMs_ = 0;
    std::atomic<uint32_t> rate_;
};

class WriterPacedDevice final : public platform::SoundDevice {
public:
    explicit WriterPacedDevice(std::shared_ptr<platform::SoundCapture> capture) : capture_(std::move(capture)) {}
    std::unique_ptr<platform::SoundOutput> OpenStream(uint32_t samplesPerSecond, uint16_t,
                                                      platform::SoundSource& source) override {
        return std::make_unique<WriterPacedOutput>(samplesPerSecond, source, capture_);
    }

private:
    const std::shared_ptr<platform::SoundCapture> capture_;
};

class CapturedSoundDevice {
public:
    CapturedSoundDevice() {
        platform::SetSoundDeviceFactory([capture = capture] { return std::make_unique<WriterPacedDevice>(capture); });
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
        samples.resize(size_t(written) / 2);
        records.push_back(samples);
    }
    return records;
}

// One recording of 3 s, the sound of its channels as given, opened in an engine that plays the sound of the
// channels given.
class CardSound : public testing::Test {
protected:
    CardSound(synthetic::SoundCodec firstSound, synthetic::SoundCodec secondSound, std::array<bool, 2> played)
        : card(OneRecording(firstSound, secondSound)), played_(played) {}

    static synthetic::CardRequest OneRecording(synthetic::SoundCodec firstSound, synthetic::SoundCodec secondSound) {
        synthetic::CardRequest request;
        request.channels = {synthetic::ChannelMedia{true, synthetic::VideoCodec::H264, firstSound},
                            synthetic::ChannelMedia{true, synthetic::VideoCodec::H264, secondSound}};
        synthetic::RecordingRequest recording;
        recording.start = kRecordingStart;
        recording.seconds = 3;
        request.recordings.push_back(recording);
        return request;
    }

    void SetUp() override {
        engine.channelWindow = {&surfaces[0], &surfaces[1]};
        for (size_t c = 0; c < played_.size(); ++c) engine.enableAudio[c].store(played_[c] ? 1 : 0);
        ASSERT_NE(card.Open("vtr2://" + std::to_string(sourcetest::kTestDisk)), nullptr);
    }
    void TearDown() override { engine.StopEngine(); }

    CapturedSoundDevice sound;
    videotest::RecordingSurface surfaces[2];  // outlives the engine's renderers
    sourcetest::CardEngine card;
    engine::CQlpCtrl& engine = *card.engine;

private:
    const std::array<bool, 2> played_;
};

// Mu-law sound on channel 0 only, and channel 1's sound off.
class EngineSound : public CardSound {
protected:
    EngineSound() : CardSound(synthetic::SoundCodec::MuLaw, synthetic::SoundCodec::None, {true, false}) {}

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

// The sound starts with the first picture on the screen: while the window has not painted it, nothing is heard and
// no later picture is shown; once it has, both go on.
TEST_F(EngineSound, StartsOnceTheFirstPictureIsOnTheScreen) {
    const std::vector<std::vector<int16_t>> expected = DecodedRecords(recording);
    surfaces[0].KeepOffScreen(true);
    ASSERT_TRUE(engine.StartPlayback(nullptr, 0));
    ASSERT_TRUE(sourcetest::WaitUntil([&] { return surfaces[0].PresentCount() > 0; }, 30'000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(sound.HeardSamples().empty());
    EXPECT_EQ(surfaces[0].PresentCount(), 1);

    surfaces[0].KeepOffScreen(false);
    EXPECT_TRUE(sourcetest::WaitUntil([&] { return sound.RecordsHeardInOrder(expected) == expected.size(); }, 30'000))
        << sound.RecordsHeardInOrder(expected) << " of " << expected.size() << " records heard in order";
    EXPECT_GT(surfaces[0].PresentCount(), 1);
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
        30'000)) << "decoded " << audio.decodedBytes.load() << " of " << recording.InputBytes() << " bytes, heard "
        << sound.HeardSamples().size() << " samples";
    const std::vector<int16_t> heard = sound.HeardSamples();
    EXPECT_TRUE(std::all_of(heard.begin(), heard.end(), [](int16_t s) { return s == 0; }));
}

// Mu-law sound on channel 0 and PCM sound on channel 1, and only the second channel's sound on.
class SecondChannelSound : public CardSound {
protected:
    SecondChannelSound() : CardSound(synthetic::SoundCodec::MuLaw, synthetic::SoundCodec::Pcm, {false, true}) {}
};

TEST_F(SecondChannelSound, IsHeardWholeAndAloneWhenOnlyItIsEnabled) {
    const std::vector<std::vector<int16_t>> second = DecodedRecords(SoundRecording(synthetic::SoundCodec::Pcm, 3));
    const std::vector<std::vector<int16_t>> first = DecodedRecords(SoundRecording(synthetic::SoundCodec::MuLaw, 3));
    ASSERT_TRUE(engine.StartPlayback(nullptr, 0));
    EXPECT_FALSE(engine.audioCtx[0]->HasThreadHandle()) << "channel 0 plays without sound";
    EXPECT_TRUE(sourcetest::WaitUntil([&] { return sound.RecordsHeardInOrder(second) == second.size(); }, 30'000))
        << sound.RecordsHeardInOrder(second) << " of " << second.size() << " records heard in order";
    EXPECT_EQ(sound.RecordsHeardInOrder({first.front()}), 0u) << "channel 0's sound is not played";
}

}  // namespace
}  // namespace audiotest
