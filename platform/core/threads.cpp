#include "platform/core/threads.h"

#include <chrono>

namespace platform {
namespace {

class SteadyTickSource final : public TickSource {
public:
    uint32_t Now() override {
        auto elapsed = std::chrono::steady_clock::now().time_since_epoch();
        return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
    }
    void Sleep(uint32_t milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
};

SteadyTickSource steadyTicks;
std::atomic<TickSource*> currentTicks{&steadyTicks};

template <typename Predicate>
bool WaitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, uint32_t timeoutMs,
               std::chrono::microseconds timeout, Predicate done) {
    if (timeoutMs == kWaitForever) {
        cv.wait(lock, done);
        return true;
    }
    return cv.wait_for(lock, timeout, done);
}

}  // namespace

uint32_t TickCount() { return currentTicks.load()->Now(); }

void SleepMs(uint32_t milliseconds) { currentTicks.load()->Sleep(milliseconds); }

void SetTickSource(TickSource* source) { currentTicks.store(source ? source : &steadyTicks); }

void AutoResetEvent::Set() {
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    signalled_.notify_one();
}

bool AutoResetEvent::Wait(uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    const auto timeout = currentTicks.load()->WaitDuration(timeoutMs);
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
    const auto timeout = currentTicks.load()->WaitDuration(milliseconds);
    return !WaitUntil(stopRequested_, lock, milliseconds, timeout, [this] { return stopping_.load(); });
}

void WorkerGroup::Stop() {
    std::list<Worker> stopped;
    {
        std::lock_guard lock(mutex_);
        stopping_.store(true);
        stopped.splice(stopped.end(), workers_);
    }
    stopRequested_.notify_all();
    for (Worker& worker : stopped) worker.thread.join();
    stopping_.store(false);
}

int WorkerGroup::Running() const {
    std::lock_guard lock(mutex_);
    int running = 0;
    for (const Worker& worker : workers_) running += worker.finished ? 0 : 1;
    return running;
}

}  // namespace platform
