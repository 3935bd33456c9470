
/*
 * Feeds PaceChannel hand-made picture times in microseconds and checks which channel leads, what
 * extra wait in milliseconds results and where the audio clock's origin ends up. No playback is
 * started: the tests write the shared pacing fields themselves, call PaceChannel and read the
 * fields back. Time moves only when a test moves the tick, so the expected numbers are exact.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/audio/audio_ctx.h"
#include "engine/control/qlp_ctrl.h"
#include "tests/engine/clock/manual_ticks.h"

namespace {


class Pacing : public ::testing::Test {
protected:
    // CreateChannels has to come first, since the loop writes through the clock pointers it fills.
    void SetUp() override {
        ASSERT_TRUE(engine.CreateChannels());
        engine.appliedRate = 1.0;
        for (auto& clock : engine.fpsCtrl) clock->rate = 1.0;
    }

    engine::CFpsCtrl& Clock(int channel) { return *engine.fpsCtrl[size_t(channel)]; }

    // Declared before the engine, so it is installed before the engine is built and removed only
    // after the engine is destroyed.
    ManualTicks ticks{100'000};
    engine::CQlpCtrl engine;
};

constexpr uint64_t kBaseUs = 3'000'000'000;

// Each round makes two calls, so channel 1 is read after calls 2, 4, 6 and 8. The first three
// readings fall within the seven calls without a wait; the eighth call gives the full 200 ms.
TEST_F(Pacing, NoExtraWaitDuringTheFirstSevenCallsAfterAStart) {
    std::vector<int32_t> extraWaits;
    for (uint64_t i = 0; i < 4; ++i) {
        const uint64_t masterTime = kBaseUs + i * 100'000;
        engine.PaceChannel(0, masterTime, 5);
        engine.PaceChannel(1, masterTime + 200'000, 5);  // 200 ms ahead of the master
        extraWaits.push_back(Clock(1).extraWaitMs);
    }
    EXPECT_EQ(engine.paceMaster.load(), 0);
    EXPECT_EQ(extraWaits, (std::vector<int32_t>{0, 0, 0, 200}));
    EXPECT_EQ(Clock(0).extraWaitMs, 0);
}

// Back at 1x after a second at 2x, the origin taken at 2x puts the pictures of the place the return seeks to 2 s
// ahead of it; until the sound takes the time again they are paced as at a start, with no wait added.
TEST_F(Pacing, AfterASeekNoExtraWaitDuringTheFirstSevenCalls) {
    engine.paceMaster = -2;
    engine.paceCountdown = 0;
    // One second of tick at 1x puts the audio clock at kBaseUs + 1 s, while the pictures below
    // begin at kBaseUs + 3 s. Three rounds of two calls stay under seven.
    engine.audioOriginTick = int64_t(ticks.now) - 1000;
    engine.audioOriginUs = kBaseUs;
    engine.Seek(1'709'634'100);
    std::vector<int32_t> extraWaits;
    for (uint64_t i = 0; i < 3; ++i) {
        const uint64_t time = kBaseUs + 3'000'000 + i * 33'333;
        for (int channel : {0, 1}) {
            engine.PaceChannel(channel, time, 30);
            extraWaits.push_back(Clock(channel).extraWaitMs);
        }
        ticks.now += 33;
    }
    EXPECT_EQ(extraWaits, std::vector<int32_t>(6, 0));
}

// The priming distance differs by direction: it lies between 2400 and 2600 ms ahead, but between
// 900 and 1100 ms behind. The wait is limited whether or not the clock is primed, so 2600 and 2400
// both give 600, while -300 passes unchanged.
TEST_F(Pacing, ChannelFarFromTheExpectedTimePrimesTheAudioClockAndAddsALimitedWait) {
    struct Case {
        int32_t deltaMs;
        bool primes;
        int32_t wantExtraWait;  // limited to 3000 / (5 frames x 1) = 600 ms
    };
    const Case cases[] = {
        {2600, true, 600}, {-1100, true, -600}, {2400, false, 600},
        {-900, false, -600}, {-300, false, -300}, {100, false, 100},
    };
    for (const Case& c : cases) {
        engine.paceMaster = 0;
        engine.paceCountdown = 0;
        engine.paceExpectedUs = kBaseUs;
        engine.audioOriginUs = 0;
        engine.audioOriginTick = 0;
        engine::CAudioCtx& audio = *engine.audioCtx[1];
        audio.latencyMs = 250;
        audio.decodedBytes = 4096;
        audio.driftRefUs = engine::CAudioCtx::kClockNotPrimed;
        audio.audioTimeUs = 0;
        Clock(1).extraWaitMs = 0;
        // Empties channel 0's reference, so that the checks can tell a prime, which sets this
        // clock too, from a case that leaves it at kNoTime.
        Clock(0).ResetReference();
        // The product is signed before it is converted; for a negative delta the unsigned sum
        // wraps back to the right time, so -1100 gives 2,998,900,000.
        const uint64_t time = kBaseUs + uint64_t(int64_t(c.deltaMs) * 1000);
        engine.PaceChannel(1, time, 5);

        EXPECT_EQ(Clock(1).lastDeltaMs, c.deltaMs);
        EXPECT_EQ(Clock(1).extraWaitMs, c.wantExtraWait) << c.deltaMs;
        if (c.primes) {
            EXPECT_EQ(engine.audioOriginUs.load(), time) << c.deltaMs;
            EXPECT_EQ(engine.audioOriginTick.load(), int64_t(ticks.now) + 250) << c.deltaMs;
            EXPECT_EQ(Clock(0).refTimeUs.load(), time);
            EXPECT_EQ(Clock(0).refTick.load(), int64_t(ticks.now) + 250);
            EXPECT_EQ(audio.latencyMs.load(), 0) << "the latency is added once";
            EXPECT_EQ(audio.audioTimeUs.load(), time);
            EXPECT_EQ(audio.decodedBytes.load(), 0);
            EXPECT_EQ(audio.primeTick.load(), int32_t(ticks.now));
            EXPECT_EQ(audio.driftRefUs.load(), 0u);
        } else {
            EXPECT_EQ(engine.audioOriginUs.load(), 0u) << c.deltaMs;
            EXPECT_EQ(Clock(0).refTimeUs.load(), engine::CFpsCtrl::kNoTime) << c.deltaMs;
        }
    }
}

TEST_F(Pacing, ChannelAtTheStartOfThePlayingRecordingPrimesTheAudioClock) {
    constexpr int32_t kRecordStart = 1'709'634'030;
    engine.source.segments = {kRecordStart - 120, kRecordStart};
    engine.paceMaster = 0;
    engine.paceExpectedUs = kBaseUs;
    const uint64_t time = kBaseUs + 100'000;  // 100 ms apart: no prime by the drift alone
    // Only entry 1 starts at channel 1's play time: -1 and 2 lie outside the two segments, and 0
    // starts 120 s earlier. Entry 1 comes last, so no other entry is tried after a prime.
    for (int32_t entry : {-1, 0, 2, 1}) {
        engine.source.curEntry = entry;
        engine.playTime[1] = kRecordStart;
        engine.audioOriginUs = 0;
        engine.PaceChannel(1, time, 5);
        EXPECT_EQ(engine.audioOriginUs.load(), entry == 1 ? time : 0u) << entry;
    }
}

TEST_F(Pacing, AudioClockOriginMovesTenMinutesInTheDirectionOfPlayKeepingTheExpectedTime) {
    struct Case {
        double rate;
        uint32_t wallMs;
        bool shifts;
    };
    // The origin moves only after more than 600,000 ms. At 600,001 ms it goes to tick 601,000, and
    // to 3,600,000,000 us forward or 2,400,000,000 us in reverse; the 1 ms left over keeps the
    // expected time unchanged.
    const Case cases[] = {{1.0, 600'000, false}, {1.0, 600'001, true}, {-1.0, 600'001, true}};
    for (const Case& c : cases) {
        const int64_t direction = c.rate > 0 ? 1 : -1;
        const int32_t step = c.rate > 0 ? 5 : -5;
        engine.appliedRate = c.rate;
        engine.paceMaster = 0;
        engine.paceCountdown = 3;
        engine.audioOriginTick = 1000;
        engine.audioOriginUs = kBaseUs;
        engine.audioCtx[0]->driftStartTick = 5000;
        ticks.now = 1000 + c.wallMs;
        const uint64_t continuousUs = kBaseUs + uint64_t(direction * int64_t(c.wallMs) * 1000);
        engine.PaceChannel(1, continuousUs, step);

        const int64_t shiftMs = c.shifts ? 600'000 : 0;
        EXPECT_EQ(engine.audioOriginTick.load(), 1000 + shiftMs) << c.rate << " " << c.wallMs;
        EXPECT_EQ(engine.audioOriginUs.load(), kBaseUs + uint64_t(direction * shiftMs * 1000)) << c.rate;
        EXPECT_EQ(engine.audioCtx[0]->driftStartTick.load(), 5000 + shiftMs) << "sound drift measured alike";
        EXPECT_EQ(engine.paceExpectedUs.load(), continuousUs) << c.rate << " " << c.wallMs;
        EXPECT_EQ(Clock(1).lastDeltaMs, 0);
    }
}

TEST_F(Pacing, OriginDriftAfterTheCountdownDecidesTheMaster) {
    // This is also the current tick, so the audio clock stands at exactly kBaseUs. The expected
    // time below takes that value, not the picture's, which is 50 ms later.
    engine.audioOriginTick = 100'000;
    engine.audioOriginUs = kBaseUs;
    engine.paceCountdown = 0;

    // In step with the audio clock: neither channel leads.
    engine.paceMaster = 0;
    engine.PaceChannel(1, kBaseUs + 50'000, 5);
    EXPECT_EQ(engine.paceMaster.load(), -2);
    EXPECT_EQ(engine.paceExpectedUs.load(), kBaseUs);
    EXPECT_EQ(engine.audioCtx[0]->primeRequest.load(), 0);

    // Far from it: the expected time stays as it was and channel 0 leads.
    const uint64_t previousUs = kBaseUs + 200'000'100'000;
    engine.paceExpectedUs = previousUs;
    // The picture is only 100 ms from the expected time but 200,000 s from the audio clock, and it
    // is the second distance that decides.
    engine.PaceChannel(1, previousUs - 100'000, 5);
    EXPECT_EQ(engine.paceMaster.load(), 0);
    EXPECT_EQ(engine.paceExpectedUs.load(), previousUs);
    EXPECT_EQ(engine.audioCtx[0]->primeRequest.load(), 1) << "the sound primes the clock again";
}

TEST_F(Pacing, ChannelZeroSlightlyAheadBecomesTheMaster) {
    struct Case {
        int32_t aheadMs;
        bool takes;  // below a sixth of the 200 ms per frame of a five-frame step
    };
    // A sixth of 200 ms is 33 in whole milliseconds and must not be reached: 32 takes the lead, 33
    // does not. Nor does a picture that is behind.
    for (const Case& c : {Case{10, true}, Case{32, true}, Case{33, false}, Case{-10, false}}) {
        engine.paceMaster = 1;
        engine.paceCountdown = 0;
        engine.paceExpectedUs = kBaseUs;
        const uint64_t time = kBaseUs + uint64_t(int64_t(c.aheadMs) * 1000);
        engine.PaceChannel(0, time, 5);
        EXPECT_EQ(engine.paceMaster.load(), c.takes ? 0 : 1) << c.aheadMs;
        EXPECT_EQ(engine.paceExpectedUs.load(), c.takes ? time : kBaseUs) << c.aheadMs;
    }
}

TEST_F(Pacing, PictureWithoutTimestampOnlyStepsTheClock) {
    engine.paceMaster = -1;
    engine.paceCountdown = 0;
    // UINT64_MAX marks a picture without a time, so it must not reach the master or the expected
    // time; only the step is taken over.
    engine.PaceChannel(0, UINT64_MAX, 5);
    EXPECT_EQ(engine.paceMaster.load(), -1);
    EXPECT_EQ(engine.paceExpectedUs.load(), 0u);
    EXPECT_EQ(Clock(0).step, 5);
}

}  // namespace
