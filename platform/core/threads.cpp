/*
 * Supplies the replaceable millisecond tick and the events and worker threads that wait on it.
 * Each use of the tick goes through a TickCall, which counts itself in, so that ReplaceTickSource
 * can swap the source and then wait until the old one is no longer in use. Event waits and group
 * sleeps ask the current source how long their ticks last, while WorkerThread's time-outs keep
 * real time. In both worker classes a thread reports its end under the object's mutex, and a later
 * call or the destructor joins it.
 */
#include "platform/core/threads.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace platform {
namespace {

class SteadyTickSource final : public TickSource {
public:
    uint32_t Now() override {
        auto elapsed = std::chrono::steady_clock::now().time_since_epoch();
        // The cast keeps the low 32 bits, which is what makes the tick wrap.
        return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    }
    void Sleep(uint32_t milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
};

SteadyTickSource steadyTicks;
std::atomic<TickSource*> currentTicks{&steadyTicks};

// The calls on a tick source, counted by the parity of the epoch they began in. A replacement stores the new
// source, moves the epoch on and waits until no call of the epoch it left is running. A call counts itself before
// it reads the source and reads the epoch again after: one that the replacement missed sees the epoch moved and
// reads the source afresh.
std::atomic<uint32_t> tickEpoch{0};
std::array<std::atomic<int>, 2> tickCalls{};
std::mutex replacingTicks;

class TickCall {
public:
    TickCall() {
        for (;;) {
            // Suppose the epoch read is 4 and a replacement moves it to 5 before the second look:
            // the call takes its count back from slot 0 and tries again in slot 1. New calls thus
            // gather in the other slot and cannot prolong the replacement's wait.
            const uint32_t epoch = tickEpoch.load();
            calls_ = &tickCalls[epoch & 1];
            calls_->fetch_add(1);
            source_ = currentTicks.load();
            if (tickEpoch.load() == epoch) return;
            calls_->fetch_sub(1);
        }
    }
    ~TickCall() { calls_->fetch_sub(1); }
    TickCall(const TickCall&) = delete;
    TickCall& operator=(const TickCall&) = delete;
    TickSource* operator->() const { return source_; }
    bool OnSteadyClock() const { return source_ == &steadyTicks; }

private:
    std::atomic<int>* calls_ = nullptr;
    TickSource* source_ = nullptr;
};

// Replaces `expected` by `replacement` and waits for the calls that may still be inside `expected`; false (and
// nothing replaced) when `expected` is not the installed source.
bool ReplaceTickSource(TickSource* expected, TickSource* replacement) {
    // One replacement at a time, so two slots are enough: the slot of the epoch before has drained
    // by the time the next one starts. Code running inside a tick source must not come here, as it
    // would wait for its own call to end.
    std::lock_guard lock(replacingTicks);
    if (!currentTicks.compare_exchange_strong(expected, replacement)) return false;
    const uint32_t left = tickEpoch.fetch_add(1);
    while (tickCalls[left & 1].load() != 0) std::this_thread::yield();
    return true;
}

TickSource* Installed(TickSource* source) { return source ? source : &steadyTicks; }

template <typename Predicate>
bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint32_t timeoutMs,
               std::chrono::microseconds timeout, Predicate done) {
    // Without this case the largest value would be taken as a time limit of about 49.7 days.
    if (timeoutMs == kWaitForever) {
        cv.wait(lock, done);
        return true;
    }
    return cv.wait_for(lock, timeout, done);
}

std::chrono::microseconds WaitDuration(uint32_t milliseconds) { return TickCall()->WaitDuration(milliseconds); }

}  // namespace

// The temporary TickCall lives to the end of the full expression, so the source stays counted as
// in use until Now has returned.
uint32_t TickCount() { return TickCall()->Now(); }

void SleepMs(uint32_t milliseconds) {
    {
        const TickCall call;
        if (!call.OnSteadyClock()) {
            // The call is still counted during this sleep, so a replacement waits until the sleep
            // on the old source is over.
            call->Sleep(milliseconds);
            return;
        }
    }
    // The steady clock never goes: a sleep on it holds back no replacement of the source.
    steadyTicks.Sleep(milliseconds);
}

TickSource* SetTickSource(TickSource* source) {
    for (;;) {
        TickSource* replaced = currentTicks.load();
        // Another thread may swap the source between the load and the exchange; the loop then
        // tries again, so the source returned is the one really replaced.
        if (ReplaceTickSource(replaced, Installed(source))) return replaced == &steadyTicks ? nullptr : replaced;
    }
}

TickSourceInstallation::TickSourceInstallation(TickSource& source)
    : source_(source), previous_(SetTickSource(&source)) {}

TickSourceInstallation::~TickSourceInstallation() {
    if (ReplaceTickSource(&source_, Installed(previous_))) return;
    std::fputs("a tick source was taken out while another one replaced it\n", stderr);
    std::abort();
}

void AutoResetEvent::Set() {
    {
        std::lock_guard lock(mutex_);
        // The flag outlasts the notification, so a Set with nobody waiting lets the next Wait
        // through. Two Sets before a Wait still release just one.
        set_ = true;
    }
    signalled_.notify_one();
}

bool AutoResetEvent::Wait(uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    const auto timeout = WaitDuration(timeoutMs);
    if (!WaitUntil(signalled_, lock, timeoutMs, timeout, [this] { return set_; })) return false;
    set_ = false;
    return true;
}

WorkerThread::~WorkerThread() {
    if (thread_.joinable()) thread_.join();
}

bool WorkerThread::Start(std::function<void()> body) {
    std::unique_lock lock(mutex_);
    if (running_) return false;
    // With running_ false the old thread has already left the mutex for good, so joining it under
    // the lock cannot deadlock. It must be joined before thread_ is assigned, since assigning to a
    // joinable std::thread ends the process.
    if (thread_.joinable()) thread_.join();
    running_ = true;
    try {
        thread_ = std::thread([this, body = std::move(body)] {
            body();
            {
                std::lock_guard finishedLock(mutex_);
                running_ = false;
            }
            finishedChanged_.notify_all();
        });
    } catch (const std::system_error&) {
        running_ = false;
        return false;
    }
    return true;
}

bool WorkerThread::WaitFinished(uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    // Stop time-outs stay in real time whatever the tick does.
    const auto timeout = std::chrono::milliseconds(timeoutMs);
    if (!WaitUntil(finishedChanged_, lock, timeoutMs, timeout, [this] { return !running_; })) return false;
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) {
        // Moving the handle out under the lock leaves the join to a single waiter. Another one
        // finds thread_ empty and returns true, perhaps before that join is done.
        std::thread finished = std::move(thread_);
        lock.unlock();
        finished.join();
    }
    return true;
}

bool WorkerThread::Running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

WorkerGroup::~WorkerGroup() { Stop(); }

bool WorkerGroup::Start(std::function<void()> work) {
    std::unique_lock lock(mutex_);
    if (stopping_.load()) return false;
    JoinFinished(lock);
    // The thread keeps a reference to its entry, which a list leaves in place while others come
    // and go. The thread can mark it finished only once Start lets go of the mutex.
    Worker& worker = workers_.emplace_back();
    try {
        worker.thread = std::thread([this, &worker, work = std::move(work)] {
            work();
            std::lock_guard finishedLock(mutex_);
            worker.finished = true;
        });
    } catch (const std::system_error&) {
        workers_.pop_back();
        return false;
    }
    return true;
}

// Clears away threads whose work has returned, so they do not pile up from one Start to the next.
// The lock comes in held and is held again on return, but is released during each join.
void WorkerGroup::JoinFinished(std::unique_lock<std::mutex>& lock) {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (!it->finished) {
            ++it;
            continue;
        }
        std::thread finished = std::move(it->thread);
        it = workers_.erase(it);
        lock.unlock();
        finished.join();
        lock.lock();
    }
}

bool WorkerGroup::Sleep(uint32_t milliseconds) {
    std::unique_lock lock(mutex_);
    const auto timeout = WaitDuration(milliseconds);
    // With kWaitForever only a stop request ends the sleep, so the result is then false.
    return !WaitUntil(stopRequested_, lock, milliseconds, timeout, [this] { return stopping_.load(); });
}

void WorkerGroup::Stop() {
    std::list<Worker> stopped;
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex, so a Sleep that has just found the flag clear is already waiting
        // when the notification comes.
        stopping_.store(true);
        // Splicing moves the entries without copying them, so the threads' references stay good.
        // The joins run without the mutex, which each thread needs to mark itself finished.
        stopped.splice(stopped.end(), workers_);
    }
    stopRequested_.notify_all();
    for (Worker& worker : stopped) worker.thread.join();
    // Cleared only after the last join, so work that is still running keeps seeing the request.
    stopping_.store(false);
}

int WorkerGroup::Running() const {
    std::lock_guard lock(mutex_);
    int running = 0;
    // Finished entries stay in the list until they are joined, so its size alone would count too
    // many.
    for (const Worker& worker : workers_) running += worker.finished ? 0 : 1;
    return running;
}

}  // namespace platform
