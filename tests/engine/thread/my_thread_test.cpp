/*
 * Runs an engine thread object through starting, stopping, waiting and destruction. The body under
 * test loops while the running flag is 1 and counts its entries and exits in atomics, which the
 * tests read from their own thread to learn how far it has come. The last test needs no started
 * thread: it calls Wait directly against a tick source that moves only when slept on.
 */
#include "engine/thread/my_thread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A body that polls the flag like every engine thread, optionally held at a gate that ignores the flag, and
// that takes a while to wind down once it has seen the flag clear.
class PollingThread : public engine::CSourceCtx {
public:
    PollingThread() : engine::CSourceCtx(nullptr) {}
    // The body uses members of this class, so its thread has to end here, before they are
    // destroyed; a base destructor would run too late.
    ~PollingThread() override { StopAndJoin(); }

    uint32_t Run() override {
        const int inside = ++bodiesInside;
        // Stays at 1 while bodies follow one another; one that enters before the last has left
        // counts 2.
        mostBodiesInside = std::max(mostBodiesInside.load(), inside);
        ++runs;
        // Blocks without looking at the flag, so a Stop with a short wait runs out while the body
        // is still inside.
        if (holdAtGate) gate.wait();
        while (running.load() == 1) std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(windDown);
        --bodiesInside;
        finishedRuns++;
        if (finishedOutside != nullptr) ++*finishedOutside;
        return 0;
    }

    bool holdAtGate = false;
    std::shared_future<void> gate;
    std::chrono::milliseconds windDown{0};
    std::atomic<int> runs{0};
    std::atomic<int> finishedRuns{0};
    std::atomic<int> bodiesInside{0};
    std::atomic<int> mostBodiesInside{0};
    std::atomic<int>* finishedOutside = nullptr;  // counts past the object's lifetime
};

TEST(EngineThread, StopOfANeverStartedObjectOnlyClearsTheFlagAndTheTimes) {
    PollingThread thread;
    // Non-zero values first, so that the zeros below can only come from Stop.
    thread.running = 1;
    thread.startTime = 10;
    thread.endTime = 20;
    thread.curTime = 15;
    thread.Stop(10000);
    EXPECT_EQ(thread.running.load(), 0);
    EXPECT_FALSE(thread.HasThreadHandle());
    EXPECT_EQ(thread.startTime.load(), 0);
    EXPECT_EQ(thread.endTime.load(), 0);
    EXPECT_EQ(thread.curTime.load(), 0);
    EXPECT_EQ(thread.runs.load(), 0);
}

TEST(EngineThread, StartRunsTheBodyAndStopWaitsForIt) {
    PollingThread thread;
    // Keeps the body busy after the flag clears: a Stop that returned early would find
    // finishedRuns still 0.
    thread.windDown = 20ms;
    ASSERT_TRUE(thread.Start());
    EXPECT_EQ(thread.running.load(), 1);
    EXPECT_TRUE(thread.HasThreadHandle());
    thread.Stop(10000);
    EXPECT_EQ(thread.finishedRuns.load(), 1);
    EXPECT_FALSE(thread.HasThreadHandle());
}

TEST(EngineThread, StopWithZeroWaitLeavesTheThreadToEndAndTheDestructorWaitsForIt) {
    std::atomic<int> finished{0};
    auto thread = std::make_unique<PollingThread>();
    thread->windDown = 100ms;
    thread->finishedOutside = &finished;
    ASSERT_TRUE(thread->Start());
    while (thread->runs.load() == 0) std::this_thread::sleep_for(1ms);
    thread->Stop(0);
    EXPECT_FALSE(thread->HasThreadHandle());
    thread.reset();
    EXPECT_EQ(finished.load(), 1) << "the destructor returned while the body still ran";
}

TEST(EngineThread, RestartIsRefusedWhileATimedOutThreadStillRuns) {
    std::promise<void> open;
    PollingThread thread;
    thread.holdAtGate = true;
    thread.gate = open.get_future().share();
    ASSERT_TRUE(thread.Start());
    while (thread.runs.load() == 0) std::this_thread::sleep_for(1ms);
    thread.Stop(10);
    EXPECT_FALSE(thread.HasThreadHandle());

    EXPECT_FALSE(thread.Start());
    // With the flag back at 1, the old body would pass the opened gate and go on polling.
    EXPECT_EQ(thread.running.load(), 0) << "the stopped body must not be revived";
    open.set_value();
    while (thread.finishedRuns.load() == 0) std::this_thread::sleep_for(1ms);
    // The left-over thread has ended: a new start gets a thread of its own.
    while (!thread.Start()) std::this_thread::sleep_for(1ms);
    thread.Stop(10000);
    // The gate's future stays ready, so the second body passed it at once; refused starts added no
    // run.
    EXPECT_EQ(thread.runs.load(), 2);
    EXPECT_EQ(thread.mostBodiesInside.load(), 1);
}

class SteppingTicks final : public platform::TickSource {
public:
    explicit SteppingTicks(uint32_t start) : now(start) {}
    uint32_t Now() override { return now; }
    void Sleep(uint32_t milliseconds) override {
        now += milliseconds;
        slept += milliseconds;
    }
    uint32_t now;
    uint32_t slept = 0;
};

TEST(EngineThread, WaitReturnsAfterTheTimeInTenMillisecondStepsOrAtOnceWhenStopped) {
    struct Case {
        uint32_t startTick;
        int32_t running;
        uint32_t waitMs;
        uint32_t wantSlept;
    };
    // A wait of 35 takes four steps of 10, so 40 is slept. Across the wrap, 0xFFFFFFF0 plus 30
    // gives 0x0000000E, and the unsigned difference is still 30.
    const Case cases[] = {
        {1000, 1, 35, 40},
        {1000, 1, 30, 30},
        {1000, 1, 0, 0},
        {0xFFFFFFF0u, 1, 25, 30},  // across the wrap of the tick counter
        {1000, 0, 5000, 0},
    };
    for (const Case& c : cases) {
        SteppingTicks ticks(c.startTick);
        platform::SetTickSource(&ticks);
        PollingThread thread;
        thread.running = c.running;
        thread.Wait(c.waitMs);
        // Taken out before ticks ends with this pass of the loop.
        platform::SetTickSource(nullptr);
        EXPECT_EQ(ticks.slept, c.wantSlept) << c.startTick << " " << c.waitMs;
    }
}

}  // namespace
