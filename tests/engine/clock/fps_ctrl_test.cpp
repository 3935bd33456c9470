#include "engine/control/fps_ctrl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <vector>

#include "tests/engine/clock/manual_ticks.h"

namespace {

using engine::CFpsCtrl;
using engine::FirstPicture;
using WaitEnd = FirstPicture::WaitEnd;
constexpr std::chrono::milliseconds kNoWait{0};
// Long enough that a wait which is not ended by what the test does fails the test rather than passing by the clock.
constexpr std::chrono::milliseconds kLongWait{60'000};

TEST(FrameClock, FirstStepAfterCreationOrRebaseMeasuresNoElapsedTime) {
    ManualTicks ticks(5000);
    CFpsCtrl clock(0, 100.0);
    clock.rate = 1.0;
    ticks.now += 700;
    clock.Step(100'000, 5);  // 100 ms of media, 0 ms measured: half of the difference
    EXPECT_EQ(clock.delayMs, 50);
    EXPECT_EQ(clock.frameCount, 1);

    clock.delayMs = 0;
    clock.Rebase(100'000, int32_t(ticks.now));
    ticks.now += 900;
    clock.Step(200'000, 5);
    EXPECT_EQ(clock.delayMs, 50);
    EXPECT_EQ(clock.rebaseTimeUs, 100'000u);
}

// The first picture of a seek is re-based before its step: the picture shown before, up to a second away on either
// side, adds no wait.
TEST(FrameClock, FirstStepAfterARebaseWaitsNothingForThePictureBefore) {
    for (const uint32_t beforeUs : {9'000'000u, 10'900'000u}) {
        ManualTicks ticks(1000);
        CFpsCtrl clock(0, 100.0);
        clock.rate = 2.0;
        clock.Step(beforeUs, 1);
        ticks.now += 30;
        clock.rate = 1.0;
        clock.Rebase(10'000'000, int32_t(ticks.now));
        clock.Step(10'000'000, 1);
        EXPECT_EQ(clock.TakeWait(), 0) << beforeUs;
    }
}

TEST(FrameClock, TimeJumpOverOnePointOneSecondCountsAsNoStepBelowSixteenTimes) {
    struct Case {
        double rate;
        uint32_t stepUs;
        int32_t wantDelay;
    };
    const Case cases[] = {
        {1.0, 1'111'111, 505},  // the largest step taken: (1111 - 100) / 2
        {1.0, 1'111'112, -50},  // ignored: (0 - 100) / 2
        {8.0, 2'000'000, -50},  // ignored at 8x
        {16.0, 2'000'000, 12},  // 125 ms at 16x: (125 - 100) / 2
    };
    for (const Case& c : cases) {
        ManualTicks ticks(1000);
        CFpsCtrl clock(0, 100.0);
        clock.rate = c.rate;
        clock.Step(10'000'000, 1);
        clock.delayMs = 0;
        ticks.now += 100;
        clock.Step(10'000'000 + c.stepUs, 1);
        EXPECT_EQ(clock.delayMs, c.wantDelay) << c.rate << " " << c.stepUs;
    }
}

TEST(FrameClock, DelayStaysWithinTheLimitOfTheRateAndStep) {
    struct Case {
        double rate;
        int32_t step;
        int32_t limit;
    };
    const Case cases[] = {
        {1.0, 5, 400},  {1.0, 25, 80},  {1.1, 5, 400}, {-1.0, -5, 400}, {2.0, 5, 1000},
        {4.0, 5, 500},  {8.0, 5, 250},  {16.0, 5, 500}, {0.5, 5, 800},  {0.125, 10, 1600},
    };
    for (const Case& c : cases) {
        ManualTicks ticks(1000);
        CFpsCtrl clock(0, 100.0);
        clock.rate = c.rate;
        uint32_t time = 1'000'000;
        std::vector<int32_t> delays;
        // Media running far ahead of the wall clock, then the wall clock running far ahead of the media.
        for (int i = 0; i < 30; ++i) {
            time += 1'000'000;
            clock.Step(time, c.step);
            delays.push_back(clock.delayMs);
        }
        for (int i = 0; i < 30; ++i) {
            ticks.now += 20'000;
            time += 1000;
            clock.Step(time, c.step);
            delays.push_back(clock.delayMs);
        }
        EXPECT_EQ(*std::max_element(delays.begin(), delays.end()), c.limit) << c.rate << " " << c.step;
        EXPECT_EQ(*std::min_element(delays.begin(), delays.end()), -c.limit) << c.rate << " " << c.step;
    }
}

TEST(FrameClock, PictureWithoutTimestampAddsTheNominalIntervalLessTheElapsedTime) {
    ManualTicks ticks(1000);
    CFpsCtrl clock(0, 100.0);
    clock.rate = 1.0;
    clock.Step(0, 5);
    EXPECT_EQ(clock.delayMs, 100);
    ticks.now += 30;
    clock.Step(UINT32_MAX, 5);  // 100 + 100 - 30 overshoots the interval: cut back to 0.8 of it
    EXPECT_EQ(clock.delayMs, 80);
    EXPECT_EQ(clock.elapsedMs, 30);
    ticks.now += 400;
    clock.Step(0, 5);
    EXPECT_EQ(clock.delayMs, -80);
    ticks.now += 50;
    clock.Step(0, 5);
    EXPECT_EQ(clock.delayMs, -30);
    EXPECT_EQ(clock.frameCount, 0);
}

TEST(FrameClock, NominalIntervalWithoutTimestampFollowsTheRate) {
    struct Case {
        double rate;
        int32_t step;
        int32_t wantDelay;
    };
    const Case cases[] = {
        {0.5, 5, 52},     // the clock's interval, truncated: 66, cut to 0.8 of it
        {2.0, 5, 200},    // 250 above 1x, cut to 0.8 of it
        {-1.0, -4, 200},  // 1000 / 4 backwards, cut to 0.8 of it
        {-1.0, 0, 800},   // a step of 0 is taken as 1, never divided by
    };
    for (const Case& c : cases) {
        ManualTicks ticks(1000);
        CFpsCtrl clock(0, 66.7);
        clock.rate = c.rate;
        clock.Step(0, c.step);
        clock.Step(0, c.step);
        EXPECT_EQ(clock.delayMs, c.wantDelay) << c.rate << " " << c.step;
    }
}

TEST(FrameClock, FractionsOfMillisecondsAreCarriedIntoLaterSteps) {
    ManualTicks ticks(1000);
    CFpsCtrl clock(0, 33.3);
    clock.rate = 1.0;
    clock.Step(1'000'000, 5);
    clock.delayMs = 0;
    std::vector<int32_t> delays;
    for (uint32_t i = 1; i <= 3; ++i) {
        ticks.now += 33;
        clock.Step(1'000'000 + i * 33'334, 5);
        delays.push_back(clock.delayMs);
    }
    // 33.334 ms per picture against 33 ms measured: by the third picture the fractions make a whole millisecond,
    // which is waited for, so that the pictures keep their rate.
    EXPECT_EQ(delays, (std::vector<int32_t>{0, 0, 1}));
}

// At 30 pictures a second the clock holds the pictures to 1000 ms a second, with or without fractions.
TEST(FrameClock, ThirtyPicturesASecondTakeASecond) {
    ManualTicks ticks(1000);
    CFpsCtrl clock(0, 33.3);
    clock.rate = 1.0;
    uint32_t settledAt = 0;
    for (uint32_t i = 0; i < 330; ++i) {
        // Settled after the first second: the ten seconds after it.
        if (i == 30) settledAt = ticks.now;
        clock.Step(1'000'000 + i * 1'000'000 / 30, 30);
        ticks.now += uint32_t(clock.TakeWait()) + 2;  // the picture takes 2 ms to show
    }
    EXPECT_NEAR(int64_t(ticks.now - settledAt), 10'000, 3);
}

// The pacing's correction moves the pictures once: the next step does not count it as the picture's own time and
// so does not take it back.
TEST(FrameClock, ThePacingsCorrectionIsNotTakenBack) {
    struct Case {
        int32_t delayMs;
        int32_t extraWaitMs;
        int64_t wantWait;
    };
    const Case cases[] = {{30, 20, 50}, {30, -20, 10}, {30, -40, 0}, {0, 25, 25}};
    for (const Case& c : cases) {
        ManualTicks ticks(1000);
        CFpsCtrl clock(0, 33.3);
        clock.rate = 1.0;
        clock.Step(1'000'000, 30);
        clock.delayMs = c.delayMs;
        clock.extraWaitMs = c.extraWaitMs;
        const int64_t wait = clock.TakeWait();
        EXPECT_EQ(wait, c.wantWait) << c.extraWaitMs;
        EXPECT_EQ(clock.extraWaitMs, 0);
        // The picture came after its own delay plus the correction: to the clock it came on time.
        ticks.now += uint32_t(wait) + uint32_t(33 - c.delayMs);
        clock.Step(1'033'000, 30);
        EXPECT_EQ(clock.delayMs, c.delayMs) << c.extraWaitMs;
    }
}

// Each start and seek waits for a first picture of its own: the picture of a seek that was overtaken by another,
// settled after that other seek began, does not end the later seek's wait; and a start or seek of which the reader
// queued no picture keeps nobody waiting.
TEST(FirstPictureHandshake, AWaitEndsOnlyForItsOwnStartOrSeek) {
    FirstPicture first;
    EXPECT_EQ(first.Await(first.Current(), {}, kNoWait), WaitEnd::NoPicture) << "no picture queued";

    first.Coming();
    const uint32_t shownBefore = first.Current();
    EXPECT_EQ(first.Await(shownBefore, {}, kNoWait), WaitEnd::TimedOut);
    first.Begin();  // a seek between the picture's showing and its settling
    first.Coming();
    const uint32_t seek = first.Current();
    first.Settle(shownBefore);
    EXPECT_EQ(first.Await(seek, {}, kNoWait), WaitEnd::TimedOut) << "the seek's picture is still to come";
    EXPECT_EQ(first.Await(shownBefore, {}, kNoWait), WaitEnd::Cancelled);
    first.Settle(seek);
    EXPECT_EQ(first.Await(seek, {}, kNoWait), WaitEnd::OnScreen);

    first.Begin();
    EXPECT_EQ(first.Await(first.Current(), {}, kNoWait), WaitEnd::NoPicture) << "a seek into sound alone";
}

// A waiting thread is woken by what ends its wait: the picture on the screen, a later seek, or a stop.
TEST(FirstPictureHandshake, AWaiterIsWokenByThePictureASeekOrAStop) {
    FirstPicture first;
    first.Coming();
    const uint32_t start = first.Current();
    auto shown = std::async(std::launch::async, [&] { return first.Await(start, {}, kLongWait); });
    first.Settle(start);
    EXPECT_EQ(shown.get(), WaitEnd::OnScreen);

    first.Begin();
    first.Coming();
    auto overtaken = std::async(std::launch::async, [&, seek = first.Current()] {
        return first.Await(seek, {}, kLongWait);
    });
    first.Begin();
    EXPECT_EQ(overtaken.get(), WaitEnd::Cancelled);

    first.Coming();
    std::atomic<bool> stopping{false};
    auto stopped = std::async(std::launch::async, [&, seek = first.Current()] {
        return first.Await(seek, [&] { return stopping.load(); }, kLongWait);
    });
    stopping.store(true);
    first.Interrupt();
    EXPECT_EQ(stopped.get(), WaitEnd::Cancelled);
}

}  // namespace
