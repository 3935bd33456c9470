#include <gtest/gtest.h>

#include <memory>

#include "engine/audio/audio_ctx.h"
#include "engine/control/qlp_ctrl.h"
#include "tests/engine/clock/manual_ticks.h"

namespace engine {
namespace {

constexpr uint64_t kFrameUs = 1'709'634'030'000'000;  // a frame time of the synthetic recordings
constexpr uint32_t kNow = 5000;

FramePacket Frame(int32_t type, uint64_t timeUs) {
    static const uint8_t payload[2] = {};
    FramePacket record;
    record.data = payload;
    record.length = 2;
    record.type = type;
    record.time = uint32_t(timeUs / 1'000'000);
    record.timeUs = timeUs;
    return record;
}

class AudioClock : public testing::Test {
protected:
    AudioClock() {
        for (int c = 0; c < kEngineChannels; ++c) engine.fpsCtrl[size_t(c)] = std::make_unique<CFpsCtrl>(c, 100.0);
    }

    ManualTicks ticks{kNow};
    CQlpCtrl engine;
    CAudioCtx audio{&engine};
};

// The origin is the frame at the tick it will be heard, as the sound buffer measures it; the reader's estimate of
// the latency is left to the pacing's own primes.
TEST_F(AudioClock, PrimingTakesTheOriginAtTheTickTheFrameIsHeard) {
    audio.primeRequest.store(1);
    audio.latencyMs.store(700);
    audio.StepClock(Frame(kPacketMuLaw, kFrameUs), kNow + 300);

    EXPECT_EQ(audio.primeRequest.load(), 0);
    EXPECT_EQ(audio.primeTick.load(), int32_t(kNow));
    EXPECT_EQ(audio.audioTimeUs.load(), kFrameUs);
    EXPECT_EQ(audio.driftRefUs.load(), kFrameUs) << "the frame itself takes the drift reference";
    EXPECT_EQ(engine.audioOriginTick.load(), kNow + 300);
    EXPECT_EQ(engine.audioOriginUs.load(), kFrameUs);
    for (const auto& clock : engine.fpsCtrl) {
        EXPECT_EQ(clock->refTick.load(), kNow + 300);
        EXPECT_EQ(clock->refTimeUs.load(), kFrameUs);
    }
    EXPECT_EQ(audio.latencyMs.load(), 700) << "the reader sets it, the thread only reads it";
}

TEST_F(AudioClock, WithoutARequestTheOriginIsLeftAlone) {
    engine.audioOriginUs.store(77);
    audio.StepClock(Frame(kPacketAac, kFrameUs), kNow);
    EXPECT_EQ(engine.audioOriginUs.load(), 77u);
    EXPECT_EQ(audio.audioTimeUs.load(), kFrameUs);
    EXPECT_EQ(audio.driftRefUs.load(), CAudioCtx::kClockNotPrimed);
}

// At normal speed the frames hold the origin to the sound as it is heard: the frame after the prime takes the
// reference, and each later one moves the origin by the difference between the time since the origin at which it
// is heard and its media time, at most 66 ms per frame. The tick at which a frame is decoded plays no part.
class DriftCorrection : public AudioClock, public testing::WithParamInterface<int32_t> {};

TEST_P(DriftCorrection, FollowsTheHeardSoundAtMost66MsPerFrame) {
    struct Step {
        uint32_t decodedAt;
        uint32_t heardAt;
        uint64_t frameUs;
        uint64_t originUs;  // after the frame
    };
    const Step steps[] = {
        {kNow, kNow, kFrameUs, kFrameUs},                                    // primes; takes the reference
        {kNow, kNow + 40, kFrameUs + 40'000, kFrameUs},                      // heard in step
        {kNow + 500, kNow + 80, kFrameUs + 80'000, kFrameUs},                // decoded late, heard in step
        {kNow, kNow + 120, kFrameUs + 1'120'000, kFrameUs + 66'000},         // 1000 ms early: cut to -66
        {kNow, kNow + 2000, kFrameUs + 1'080'000, kFrameUs},                 // 986 ms late: +66
        {kNow, kNow + 2000, kFrameUs + 2'020'000, kFrameUs + 20'000},        // 20 ms early
        {kNow + 9000, kNow + 3000, kFrameUs + 3'020'000, kFrameUs + 20'000}, // in step again
    };
    audio.primeRequest.store(1);
    for (const Step& step : steps) {
        ticks.now = step.decodedAt;
        audio.StepClock(Frame(GetParam(), step.frameUs), step.heardAt);
        EXPECT_EQ(engine.audioOriginUs.load(), step.originUs) << step.frameUs - kFrameUs;
        EXPECT_EQ(audio.driftRefUs.load(), &step == steps ? kFrameUs : step.originUs);
        EXPECT_EQ(engine.audioOriginTick.load(), int64_t(kNow)) << "the origin's tick stays where it was primed";
    }
    EXPECT_EQ(audio.driftStartTick.load(), int32_t(kNow + 40));
}

INSTANTIATE_TEST_SUITE_P(EverySound, DriftCorrection, testing::Values(kPacketPcm, kPacketMuLaw, kPacketAac));

// Nor does filler, nor sound played faster or slower than the pictures' normal speed.
TEST_F(AudioClock, DriftIsNotMeasuredBeforeTheClockIsPrimedNorForFillerNorAwayFromNormalSpeed) {
    engine.audioOriginUs.store(kFrameUs);
    engine.audioOriginTick.store(kNow);
    audio.StepClock(Frame(kPacketPcm, kFrameUs + 900'000), kNow);
    EXPECT_EQ(engine.audioOriginUs.load(), kFrameUs);
    EXPECT_EQ(audio.driftStartTick.load(), int32_t(kNow));

    audio.driftRefUs.store(kFrameUs);
    audio.StepClock(Frame(0, kFrameUs + 900'000), kNow);
    EXPECT_EQ(engine.audioOriginUs.load(), kFrameUs);
    engine.appliedRate.store(2.0);
    audio.StepClock(Frame(kPacketMuLaw, kFrameUs + 900'000), kNow);
    EXPECT_EQ(engine.audioOriginUs.load(), kFrameUs);
    engine.appliedRate.store(1.0);
    audio.StepClock(Frame(kPacketMuLaw, kFrameUs + 900'000), kNow);
    EXPECT_EQ(engine.audioOriginUs.load(), kFrameUs + 66'000) << "900 ms early at normal speed: cut to -66";
}

// The record is measured against the picture of the moment it is heard: the sound written ahead of the output
// is no further ahead of the pictures than the sound heard.
TEST(SoundGateTable, SecondChannelSoundAgainstTheFirstChannelsPictureWhenHeard) {
    struct Case {
        int32_t secondsAhead;  // record time minus picture time
        int64_t untilHeardMs;
        SoundGate gate;
    };
    const int32_t picture = 1'709'634'100;
    for (const Case& c : {Case{-3, 0, SoundGate::Filler}, Case{-2, 0, SoundGate::Decode}, Case{0, 0, SoundGate::Decode},
                          Case{1, 0, SoundGate::Decode}, Case{2, 0, SoundGate::HoldBack},
                          Case{5, 0, SoundGate::HoldBack}, Case{6, 0, SoundGate::Filler},
                          Case{2, 1100, SoundGate::Decode}, Case{2, 1499, SoundGate::Decode},
                          Case{3, 1100, SoundGate::HoldBack}, Case{3, 1500, SoundGate::Decode},
                          Case{-2, 1100, SoundGate::Filler}, Case{6, 1100, SoundGate::HoldBack}}) {
        EXPECT_EQ(GateAgainstPicture(picture, uint32_t(picture + c.secondsAhead), c.untilHeardMs), c.gate)
            << c.secondsAhead << " s ahead, heard in " << c.untilHeardMs << " ms";
    }
}

}  // namespace
}  // namespace engine
