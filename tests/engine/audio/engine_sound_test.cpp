// The sound of a synthetic card played through the whole engine on the real tick: the reader queues channel 0's
// sound, the audio thread decodes it into the stream buffer, and a capturing output plays what it wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "engine/audio/audio_ctx.h"
#include "engine/audio/sound_stream_buffer.h"
#include "engine/video/video_ctx.h"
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
    // Never faster than the sound lasts: the writer waits for late sound by asking again and again, and an output
    // that played a block at each question would run ahead of the pictures' clock.
    void CatchUp() override {
        std::lock_guard lock(mutex_);
        if (!started_ || std::chrono::steady_clock::now() - startedAt_ < std::chrono::milliseconds(playedMs_)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        std::vector<uint8_t> block(engine::SoundStreamBuffer::kBlockBytes);
        source_.Read(block.data(), block.size());
        capture_->Append(rate_, 1, block.data(), block.size());
        playedMs_ += uint64_t(block.size()) * 1000 / (2 * rate_);
    }

private:
    platform::SoundSource& source_;
    const std::shared_ptr<platform::SoundCapture> capture_;
    std::mutex mutex_;
    bool started_ = false;
    std::chrono::steady_clock::time_point startedAt_;
    uint64_t playedMs_ = 0;
    const uint32_t rate_;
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
            EXPECT_EQ(run.samplesPerSecond, engine::CAudioCtx::kOutputRate);
            heard.insert(heard.end(), run.samples.begin(), run.samples.end());
        }
        return heard;
    }

    // The records' sound, each record whole, in their order; filler may lie between them where the queue ran dry.
    size_t RecordsHeardInOrder(const std::vector<std::vector<int16_t>>& records) const {
        constexpr uint32_t kRate = engine::CAudioCtx::kPcmRate;
        const std::vector<int16_t> heard = HeardSamples();
        size_t found = 0;
        size_t from = 0;
        for (const std::vector<int16_t>& record : records) {
            from = FindPlayed(heard, record, kRate, from);
            if (from == std::string::npos) break;
            from += record.size() * (engine::CAudioCtx::kOutputRate / kRate);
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

// Recordings of channel 0 one after the other, some without sound, played on the real tick into the null output,
// which hears the sound as the tick moves on: each picture is noted with how much sound had been heard when it was
// handed to its window.
class SoundlessRecordings : public testing::TestWithParam<std::vector<synthetic::SoundCodec>> {
protected:
    static constexpr int kSeconds = 12;
    static constexpr double kOutputPerMs = engine::CAudioCtx::kOutputRate / 1000.0;

    static synthetic::CardRequest Recordings(const std::vector<synthetic::SoundCodec>& sounds) {
        synthetic::CardRequest request;
        const synthetic::ChannelMedia nothing{false, synthetic::VideoCodec::H264, synthetic::SoundCodec::None};
        for (size_t i = 0; i < sounds.size(); ++i) {
            synthetic::RecordingRequest recording;
            recording.start = kRecordingStart + int64_t(i) * kSeconds;
            recording.seconds = kSeconds;
            recording.channels = {synthetic::ChannelMedia{true, synthetic::VideoCodec::H264, sounds[i]}, nothing};
            request.recordings.push_back(recording);
        }
        request.channels = *request.recordings.front().channels;
        return request;
    }

    void SetUp() override {
        platform::SetSoundDeviceFactory([capture = capture] {
            return std::make_unique<platform::NullSoundDevice>(capture);
        });
        engine.channelWindow = {&surfaces[0], &surfaces[1]};
        engine.enableAudio[1].store(0);
        ASSERT_NE(card.Open("vtr2://" + std::to_string(sourcetest::kTestDisk)), nullptr);
        surfaces[0].NoteAtEachPicture([this] {
            return std::vector<int64_t>{int64_t(engine.videoCtx[0]->frameTimeUs.load()), capture->SampleCount()};
        });
    }
    void TearDown() override {
        engine.StopEngine();
        platform::SetSoundDeviceFactory({});
    }

    // The first sample heard after `from` that is loud, after at least a second of silence.
    std::optional<int64_t> SoundAfterSilence(int64_t from) const {
        std::vector<int16_t> heard;
        for (const platform::SoundRun& run : capture->Runs()) heard.insert(heard.end(), run.samples.begin(), run.samples.end());
        int64_t quiet = 0;
        for (int64_t i = std::max<int64_t>(from, 0); i < int64_t(heard.size()); ++i) {
            if (std::abs(int(heard[size_t(i)])) < 300) {
                ++quiet;
            } else if (quiet >= int64_t(engine::CAudioCtx::kOutputRate)) {
                return i;
            } else {
                quiet = 0;
            }
        }
        return std::nullopt;
    }

    std::shared_ptr<platform::SoundCapture> capture = std::make_shared<platform::SoundCapture>();
    videotest::RecordingSurface surfaces[2];  // outlives the engine's renderers
    sourcetest::CardEngine card{Recordings(GetParam())};
    engine::CQlpCtrl& engine = *card.engine;
};

// A recording without sound lasts as long as its pictures, silent, and the sound of the next one begins with its
// first picture: the pictures never race to the sound that follows.
TEST_P(SoundlessRecordings, LastTheirOwnLengthAndTheNextSoundComesWithItsPictures) {
    const std::vector<synthetic::SoundCodec>& sounds = GetParam();
    const size_t soundless = size_t(std::find(sounds.begin(), sounds.end(), synthetic::SoundCodec::None) - sounds.begin());
    const int64_t startUs = kRecordingStart * 1'000'000;
    const auto recordingOf = [&](int64_t timeUs) { return (timeUs - startUs) / (kSeconds * 1'000'000); };
    ASSERT_TRUE(engine.StartPlayback(nullptr, 0));
    ASSERT_TRUE(sourcetest::WaitUntil(
        [&] {
            const auto notes = surfaces[0].Notes();
            return !notes.empty() && notes.back()[0] >= startUs + (int64_t(soundless + 1) * kSeconds + 2) * 1'000'000;
        },
        int(sounds.size()) * kSeconds * 2000 + 30'000))
        << "the pictures never reached two seconds into the recording after the one without sound";

    // The first and the last picture of the recording without sound shown while the sound played (its time and
    // where the sound stood), and where the sound stood at the first picture of the next.
    std::optional<std::vector<int64_t>> first, last;
    std::optional<int64_t> next;
    for (const std::vector<int64_t>& note : surfaces[0].Notes()) {
        const int64_t recording = recordingOf(note[0]);
        if (recording == int64_t(soundless) && note[1] > 0) {
            if (!first) first = note;
            last = note;
        } else if (recording == int64_t(soundless) + 1 && !next) {
            next = note[1];
        }
    }
    ASSERT_TRUE(first && last && next);
    const double shownMs = double((*last)[1] - (*first)[1]) / kOutputPerMs;
    const double recordedMs = double((*last)[0] - (*first)[0]) / 1000;
    std::printf("the recording without sound: %.0f ms of pictures shown over %.0f ms\n", recordedMs, shownMs);
    ASSERT_GT(recordedMs, (kSeconds - 2) * 1000) << "the sound played through most of it";
    EXPECT_NEAR(shownMs, recordedMs, 200) << "its pictures at their own pace";

    const std::optional<int64_t> sound = SoundAfterSilence((*first)[1]);
    ASSERT_TRUE(sound) << "the next recording's sound was never heard";
    const double soundMinusPictureMs = double(*sound - *next) / kOutputPerMs;
    std::printf("the next recording's first sound %+.0f ms after its first picture was handed over\n",
                soundMinusPictureMs);
    // A picture handed over reaches the screen a little later.
    EXPECT_NEAR(soundMinusPictureMs - engine::CAudioCtx::kPictureToScreenMs, 0, 100);
}

INSTANTIATE_TEST_SUITE_P(Cards, SoundlessRecordings,
                         testing::Values(std::vector{synthetic::SoundCodec::None, synthetic::SoundCodec::Aac},
                                         std::vector{synthetic::SoundCodec::MuLaw, synthetic::SoundCodec::None,
                                                     synthetic::SoundCodec::MuLaw}),
                         [](const auto& info) { return info.index == 0 ? "NoneThenAac" : "MuLawNoneMuLaw"; });

}  // namespace
}  // namespace audiotest
