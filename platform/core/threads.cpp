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

}  // namespace platform
