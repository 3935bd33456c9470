// The audio thread against an output that pulls when and as much as the test says, and reports what it still
// holds: whatever the pull sizes and however notifications merge, every byte written is heard once, in order, and
// the audio clock is the sound as it is heard.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "tests/engine/audio/audio_thread_fixture.h"
#include "tests/engine/audio/ffmpeg_tool.h"
#include "tests/support/temp_folder.h"

namespace audiotest {
namespace {

using engine::CAudioCtx;
using synthetic::SoundCodec;

// Output samples to a sample of 8000 a second.
constexpr size_t kUp = CAudioCtx::kOutputRate / CAudioCtx::kPcmRate;

class PulledOutput final : public platform::SoundOutput {
public:
    explicit PulledOutput(platform::SoundSource& source) : source_(source) {}
    void Start() override { started_.store(true); }
    void Stop() override { started_.store(false); }
    uint64_t QueuedBytes(uint64_t handed) override { return std::min(handed, queued.load()); }

    // Takes `bytes` from the source, as a sound system asking for more would; nothing while stopped.
    bool Pull(size_t bytes) {
        if (!started_.load()) return false;
        const size_t from = taken.size();
        taken.resize(from + bytes);
        source_.Read(taken.data() + from, bytes);
        pulled.store(taken.size());
        return true;
    }

    std::atomic<uint64_t> queued{0};  // what the output says it still holds
    std::atomic<uint64_t> pulled{0};
    std::vector<uint8_t> taken;       // the test's thread only

private:
    platform::SoundSource& source_;
    std::atomic<bool> started_{false};
};

class PulledDevice final : public platform::SoundDevice {
public:
    std::unique_ptr<platform::SoundOutput> OpenStream(uint32_t, uint16_t, platform::SoundSource& source) override {
        auto output = std::make_unique<PulledOutput>(source);
        latest.store(output.get());
        return output;
    }
    std::atomic<PulledOutput*> latest{nullptr};
};

class SoundRing : public AudioThreadTest {
protected:
    SoundRing() {
        platform::SetSoundDeviceFactory([this] { return std::make_unique<ForwardingDevice>(device); });
    }
    ~SoundRing() override { audio.reset(); }

    // Each audio context opens a device of its own: this one hands out the test's.
    class ForwardingDevice final : public platform::SoundDevice {
    public:
        explicit ForwardingDevice(PulledDevice& device) : device_(device) {}
        std::unique_ptr<platform::SoundOutput> OpenStream(uint32_t rate, uint16_t channels,
                                                          platform::SoundSource& source) override {
            return device_.OpenStream(rate, channels, source);
        }

    private:
        PulledDevice& device_;
    };

    PulledOutput& Output() { return *device.latest.load(); }

    // What the output took, as samples.
    std::vector<int16_t> Taken() {
        std::vector<int16_t> samples(Output().taken.size() / 2);
        std::memcpy(samples.data(), Output().taken.data(), samples.size() * 2);
        return samples;
    }

    PulledDevice device;
};

struct PullPattern {
    const char* name;
    uint32_t pullBytes;       // what the output takes at a time
    int pullsBeforeWriting;   // pulls whose notifications merge before the writer gets to run
};

void PrintTo(const PullPattern& p, std::ostream* os) { *os << p.name; }

class RingAccounting : public SoundRing, public testing::WithParamInterface<PullPattern> {};

TEST_P(RingAccounting, EveryByteWrittenIsHeardOnceInOrder) {
    const PullPattern& pattern = GetParam();
    const SoundRecording recording(SoundCodec::Pcm, 1);
    const std::vector<int16_t> written = recording.Decoded();
    Queue(recording.Records());
    ASSERT_TRUE(audio->StartForChannel(nullptr, 0, &queue));
    ASSERT_TRUE(WriterCaughtUp());

    while (Output().taken.size() < written.size() * 2 * kUp + CAudioCtx::kBlockBytes) {
        for (int pull = 0; pull < pattern.pullsBeforeWriting; ++pull) ASSERT_TRUE(Output().Pull(pattern.pullBytes));
        ASSERT_TRUE(WriterCaughtUp());
    }

    EXPECT_EQ(FindPlayed(Taken(), written, CAudioCtx::kPcmRate), 0u) << "the sound is heard whole, from the start";
    EXPECT_EQ(audio->decodedBytes.load(), recording.InputBytes());
}

INSTANTIATE_TEST_SUITE_P(
    Pulls, RingAccounting,
    testing::Values(PullPattern{"Small", 320, 1}, PullPattern{"Period130ms", 2080, 1},
                    PullPattern{"FivePeriodsMerged", 2080, 5}, PullPattern{"OneBlock", 6144, 1},
                    PullPattern{"TwoBlocksMerged", 6144, 2}, PullPattern{"OddSizesMerged", 4002, 3},
                    PullPattern{"WholeLeadAtOnce", 12288, 1}, PullPattern{"ASecondAtATime", 16384, 1}),
    [](const auto& info) { return info.param.name; });

// The reader hands its sound on a page at a time: sound that comes after the writer has used up what was queued,
// while the output still has sound to play, follows on from it without filler in between.
TEST_F(SoundRing, SoundThatComesLateFollowsOnWithoutAGap) {
    constexpr uint32_t kPull = 1920;  // 20 ms, as a sound server asks
    const SoundRecording first(SoundCodec::Pcm, 2);
    const SoundRecording second(SoundCodec::Pcm, 2, kRecordingStart + 2);
    std::vector<int16_t> written = first.Decoded();
    const std::vector<int16_t> after = second.Decoded();
    written.insert(written.end(), after.begin(), after.end());
    Queue(first.Records());
    ASSERT_TRUE(audio->StartForChannel(nullptr, 0, &queue));
    ASSERT_TRUE(WriterCaughtUp());
    while (audio->decodedBytes.load() < first.InputBytes()) {
        ASSERT_TRUE(Output().Pull(kPull));
        ASSERT_TRUE(WriterCaughtUp());
    }
    // Half a second late.
    for (int pull = 0; pull < 25; ++pull) {
        ASSERT_TRUE(Output().Pull(kPull));
        ASSERT_TRUE(WriterCaughtUp());
    }
    Queue(second.Records());
    while (Output().taken.size() < written.size() * 2 * kUp) {
        ASSERT_TRUE(Output().Pull(kPull));
        ASSERT_TRUE(WriterCaughtUp());
    }

    EXPECT_EQ(FindPlayed(Taken(), written, CAudioCtx::kPcmRate), 0u) << "both heard whole, one after the other";
}

// The frame that primes the clock is heard when the output has played all that lies before it: what was written
// ahead of it and what the output still holds.
TEST_F(SoundRing, TheClockIsPrimedAtTheTickTheFrameIsHeard) {
    constexpr uint64_t kQueued = 9600;  // 100 ms held by the output
    constexpr uint64_t kBytesPerMs = 2 * CAudioCtx::kOutputRate / 1000;
    const SoundRecording recording(SoundCodec::Pcm, 4);
    Queue(recording.Records());
    ASSERT_TRUE(audio->StartForChannel(nullptr, 0, &queue));
    ASSERT_TRUE(WriterCaughtUp());
    Output().queued.store(kQueued);
    ASSERT_TRUE(Output().Pull(CAudioCtx::kBlockBytes));
    ASSERT_TRUE(WriterCaughtUp());

    // The next block written primes at the first record that starts in it.
    audio->primeRequest.store(1);
    ASSERT_TRUE(Output().Pull(CAudioCtx::kBlockBytes));
    ASSERT_TRUE(WriterCaughtUp());
    ASSERT_EQ(audio->primeRequest.load(), 0);

    // Where the primer's sound starts in what was written: each byte of 8000-a-second PCM takes kUp at the output.
    uint64_t start = 0;
    const engine::FramePacket* primer = nullptr;
    for (const engine::FramePacket& record : recording.Records()) {
        if (record.timeUs == engine.audioOriginUs.load()) {
            primer = &record;
            break;
        }
        start += uint64_t(record.length) * kUp;
    }
    ASSERT_NE(primer, nullptr);
    const uint64_t heard = 2 * CAudioCtx::kBlockBytes - kQueued;
    EXPECT_EQ(engine.audioOriginTick.load(),
              int64_t(ticks.now.load()) + int64_t((start - heard) / kBytesPerMs) - CAudioCtx::kPictureToScreenMs)
        << "the pictures are handed over as long before the sound is heard as they take to reach the screen";

    // Played on in step with the tick, the sound keeps the origin where the prime put it.
    for (int block = 0; block < 6; ++block) {
        Advance(kBlockMs);
        ASSERT_TRUE(Output().Pull(CAudioCtx::kBlockBytes));
        ASSERT_TRUE(WriterCaughtUp());
    }
    EXPECT_NEAR(double(engine.audioOriginUs.load()), double(primer->timeUs), 2000.0);
}

// One record of 16-kHz AAC, whose decoder adds the doubled band and lags the frames it is given, or of mu-law.
class FirstRecordPrimes : public SoundRing, public testing::WithParamInterface<bool> {
protected:
    engine::FramePacket FirstRecord() {
        if (!GetParam()) return mulaw_.Records().front();
        const std::string aac = (folder_ / "tone.aac").string();
        EXPECT_TRUE(enginetest::RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1:sample_rate=16000",
                                           "-c:a", "aac", "-f", "adts", aac}));
        aac_ = enginetest::ReadBytes(aac);
        engine::FramePacket record;
        record.type = engine::kPacketAac;
        record.data = aac_.data();
        record.length = int32_t(aac_.size());
        record.time = uint32_t(kRecordingStart);
        record.timeUs = uint64_t(kRecordingStart) * 1'000'000;
        return record;
    }

private:
    const SoundRecording mulaw_{SoundCodec::MuLaw, 1};
    testsupport::TempFolder folder_;
    std::vector<uint8_t> aac_;
};

// The output starts with the first record at the start of the buffer: the clock is primed at the tick its own sound
// is heard, less the time its picture takes to reach the screen. AAC's own sound comes as far into what the decoder
// gives as the decoder lags behind the frames it is given.
TEST_P(FirstRecordPrimes, AtTheTickItsOwnSoundIsHeard) {
    const engine::FramePacket first = FirstRecord();
    engine::AacDecodeState aac;
    std::vector<uint8_t> decoded(static_cast<size_t>(engine::AacDecodeState::kCapacity));
    int written = int(decoded.size());
    engine::DecodeAudioFrame(decoded.data(), written, first.data, first.length, first.type, 0, aac);
    const int64_t lagMs = aac.sampleRate > 0 ? int64_t(aac.lagSamples) * 1000 / aac.sampleRate : 0;
    ASSERT_EQ(lagMs > 0, GetParam()) << "this decoder lags its frames";

    Queue({first});
    ASSERT_TRUE(audio->StartForChannel(nullptr, 0, &queue));
    ASSERT_TRUE(WriterCaughtUp());
    ASSERT_EQ(audio->primeRequest.load(), 0);
    EXPECT_EQ(engine.audioOriginUs.load(), first.timeUs);
    EXPECT_EQ(engine.audioOriginTick.load(), int64_t(ticks.now.load()) + lagMs - CAudioCtx::kPictureToScreenMs);
}

INSTANTIATE_TEST_SUITE_P(Codecs, FirstRecordPrimes, testing::Bool(),
                         [](const auto& info) { return info.param ? "Aac" : "MuLaw"; });

}  // namespace
}  // namespace audiotest
