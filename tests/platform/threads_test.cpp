/*
 * Checks events, worker threads, the replaceable tick source, the recursive mutex and worker
 * groups, mostly with real threads. The tick source is shared by the whole process, so a test that
 * installs its own takes it out before that object goes. Waits that should succeed have generous
 * limits of seconds, while waits on the real clock that should time out are kept to milliseconds.
 */
#include "platform/core/threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

TEST(AutoResetEvent, WaitTakesTheSignalSoTheNextWaitTimesOut) {
    platform::AutoResetEvent event;
    EXPECT_FALSE(event.Wait(10));
    event.Set();
    // A signal given while nobody waits is kept, so even a wait of zero finds it. That wait uses
    // it up, and the next one times out.
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(10));
}

TEST(AutoResetEvent, WakesAWaiterOnAnotherThread) {
    // Declared before the worker, so that it outlives the thread that signals it.
    platform::AutoResetEvent event;
    platform::WorkerThread setter;
    ASSERT_TRUE(setter.Start([&] {
        // Makes it likely that the other side is already waiting. If it is not, the kept signal
        // lets the test pass all the same.
        platform::SleepMs(20);
        event.Set();
    }));
    EXPECT_TRUE(event.Wait(5000));
    EXPECT_TRUE(setter.WaitFinished(5000));
}

TEST(WorkerThread, TimedOutWaitKeepsTheThreadAndRefusesASecondStart) {
    platform::AutoResetEvent release;
    std::atomic<int> runs{0};
    platform::WorkerThread worker;
    ASSERT_TRUE(worker.Start([&] {
        ++runs;
        release.Wait(platform::kWaitForever);
    }));
    // The work is blocked on the event, so this has to time out, and the thread stays with the
    // worker.
    EXPECT_FALSE(worker.WaitFinished(20));
    EXPECT_TRUE(worker.Running());
    EXPECT_FALSE(worker.Start([&] { ++runs; }));

    release.Set();
    EXPECT_TRUE(worker.WaitFinished(5000));
    EXPECT_FALSE(worker.Running());
    ASSERT_TRUE(worker.Start([&] { ++runs; }));
    EXPECT_TRUE(worker.WaitFinished(5000));
    // The first start and the one after finishing make 2; a 3 would mean that the refused work ran
    // too.
    EXPECT_EQ(runs, 2);
}

TEST(WorkerThread, DestructorJoinsAThreadWhoseWaitTimedOut) {
    std::atomic<bool> finished{false};
    {
        platform::WorkerThread worker;
        ASSERT_TRUE(worker.Start([&] {
            platform::SleepMs(50);
            finished = true;
        }));
        // Gives up after 1 ms of the 50 the work needs. The end of the scope must then wait for
        // the thread, or the flag below would still be false.
        EXPECT_FALSE(worker.WaitFinished(1));
    }
    EXPECT_TRUE(finished);
}

class FakeTicks final : public platform::TickSource {
public:
    // Six steps before the wrap: 4294967290 + 10 leaves 4 in 32 bits.
    uint32_t now = UINT32_MAX - 5;
    uint32_t Now() override { return now; }
    // Moves the clock on instead of waiting, so the test takes no time and its numbers are exact.
    void Sleep(uint32_t ms) override { now += ms; }
};

TEST(TickCount, ReplaceableSourceWrapsAt32Bits) {
    FakeTicks fake;
    platform::SetTickSource(&fake);
    uint32_t start = platform::TickCount();
    platform::SleepMs(10);
    EXPECT_EQ(platform::TickCount(), 4u);
    // Unsigned subtraction gives the true distance across the wrap: 4 - 4294967290 is 10.
    EXPECT_EQ(platform::TickCount() - start, 10u);
    platform::SetTickSource(nullptr);
    EXPECT_NE(platform::TickCount(), 4u);
}

// Its Now() holds the calling thread until the test lets it go.
class HeldTicks final : public platform::TickSource {
public:
    // Waiting gives up the mutex, so the test can call Release and Left meanwhile. The limit of 30
    // seconds lets a failing test end rather than hang.
    uint32_t Now() override {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
        left_ = true;
        return 7;
    }
    void Sleep(uint32_t) override {}
    // Shares one condition variable with the release; the predicate tells the two wakings apart.
    // False means that no call came in time.
    bool WaitEntered() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return entered_; });
    }
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    bool Left() {
        std::lock_guard lock(mutex_);
        return left_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool entered_ = false;
    bool released_ = false;
    bool left_ = false;
};

TEST(TickCount, ReplacingTheSourceWaitsForTheCallsStillInsideIt) {
    HeldTicks held;
    platform::SetTickSource(&held);
    std::thread reader([] { EXPECT_EQ(platform::TickCount(), 7u); });
    ASSERT_TRUE(held.WaitEntered());
    std::atomic<bool> replaced{false};
    bool callHadLeft = false;
    // Asks whether the reader has left straight after the replacement returns, since from then on
    // the owner may destroy the old source.
    std::thread replacer([&] {
        platform::SetTickSource(nullptr);
        callHadLeft = held.Left();
        replaced = true;
    });
    // The replacement may not end while the reader is inside the source it takes out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (!replaced && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_FALSE(replaced);
    held.Release();
    // After the joins, callHadLeft can be read without a lock and no thread uses the held source
    // any more.
    replacer.join();
    reader.join();
    EXPECT_TRUE(callHadLeft);
    EXPECT_NE(platform::TickCount(), 7u);
}

TEST(TickCount, InstallationsPutBackWhatTheyReplacedAndCatchOneTakenOutOfTurn) {
    FakeTicks outer;
    outer.now = 100;
    {
        // Held by pointer so that it can be taken out before the inner one, against the order of
        // scopes.
        auto first = std::make_unique<platform::TickSourceInstallation>(outer);
        FakeTicks inner;
        inner.now = 200;
        {
            platform::TickSourceInstallation second(inner);
            EXPECT_EQ(platform::TickCount(), 200u);
            // The outer source taken out while the inner one still replaces it.
            EXPECT_DEATH(first.reset(), "taken out while another one replaced it");
        }
        // The death test ran its reset in a child process, so here the first installation is still
        // in place and comes back when the second ends.
        EXPECT_EQ(platform::TickCount(), 100u);
    }
    EXPECT_NE(platform::TickCount(), 100u);
}

TEST(TickCount, TicksAfterKeepsItsSignAcrossTheWrap) {
    // The difference is taken in 32 bits and read as signed, so 4 counts as 10 after 4294967290,
    // though it is the smaller number.
    EXPECT_EQ(platform::TicksAfter(4, UINT32_MAX - 5), 10);
    EXPECT_EQ(platform::TicksAfter(UINT32_MAX - 5, 4), -10);
    EXPECT_EQ(platform::TicksAfter(500, 200), 300);
    EXPECT_EQ(platform::TicksAfter(200, 500), -300);
}

}  // namespace

namespace {

class InstantWaits final : public platform::TickSource {
public:
    uint32_t Now() override { return 0; }
    void Sleep(uint32_t) override {}
    // A timed wait asks the source how long its ticks last in real time; here that is nothing.
    std::chrono::microseconds WaitDuration(uint32_t) override { return std::chrono::microseconds(0); }
};

TEST(AutoResetEvent, TimedWaitLastsAsLongAsTheTickSourceSays) {
    InstantWaits instant;
    platform::SetTickSource(&instant);
    platform::AutoResetEvent event;
    // A minute of ticks passes at once on this source; on the steady clock the test would time out.
    EXPECT_FALSE(event.Wait(60'000'000));
    event.Set();
    // Even a wait that lasts no time must look for the signal before it gives up.
    EXPECT_TRUE(event.Wait(60'000'000));
    platform::SetTickSource(nullptr);
}

}  // namespace

// The owner may take the lock again; another thread waits, past the moment it tries, until the owner lets go.
TEST(RecursiveMutex, OwnerTakesItAgainAndOthersWaitUntilItIsFree) {
    platform::RecursiveMutex mutex;
    std::atomic<bool> taken{false};
    mutex.lock();
    mutex.lock();
    std::thread other([&] {
        std::lock_guard guard(mutex);
        taken.store(true);
    });
    // Gives the other thread time to reach the lock while it is held twice; should it come later,
    // the checks still hold.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    mutex.unlock();
    EXPECT_FALSE(taken.load());  // still held once
    mutex.unlock();
    other.join();
    EXPECT_TRUE(taken.load());
}

// A stop wakes work that sleeps for a long time and joins it; the group then takes new work.
TEST(WorkerGroup, StopWakesSleepingWorkJoinsItAndLeavesTheGroupUsable) {
    platform::WorkerGroup group;
    std::atomic<int> woken{0};
    std::atomic<bool> asleep{false};
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(group.Start([&] {
            // Set just before the sleep, so the stop may come first; Sleep must then return false
            // too, rather than sleep for ever.
            asleep.store(true);
            if (!group.Sleep(platform::kWaitForever)) ++woken;
        }));
    }
    while (!asleep.load() || group.Running() < 2) std::this_thread::yield();
    group.Stop();
    EXPECT_EQ(woken.load(), 2);
    EXPECT_EQ(group.Running(), 0);
    // The request is withdrawn once the work is joined, or work started next would find itself
    // already told to stop.
    EXPECT_FALSE(group.StopRequested());

    std::atomic<bool> ran{false};
    ASSERT_TRUE(group.Start([&] { ran.store(true); }));
    // The stop may come before the new thread has got going; its work must still run and be
    // joined.
    group.Stop();
    EXPECT_TRUE(ran.load());
}
