/*
 * Holds sleeping threads on one condition variable that carries news both ways: a sleeper raises
 * held_ to wake WaitForHeldSleep, and Open sets open_ to wake the sleepers. held_ is never
 * lowered, so once a sleep has been held, later calls of WaitForHeldSleep return at once.
 */
#include "tests/support/sleep_gate.h"

namespace testsupport {

SleepGate::SleepGate(std::chrono::milliseconds longest, Holds holds) : longest_(longest), holds_(holds) {
    installation_.emplace(*this);
}

SleepGate::~SleepGate() {
    // The held sleeps end before the gate is taken out, which waits for them.
    Open();
    installation_.reset();
}

uint32_t SleepGate::Now() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SleepGate::Sleep(uint32_t milliseconds) {
    std::unique_lock lock(mutex_);
    if (open_ || std::this_thread::get_id() == owner_) {
        // A real sleep with the mutex held would keep Open and the other threads waiting.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        return;
    }
    ++held_;
    changed_.notify_all();
    changed_.wait_for(lock, longest_, [this] { return open_; });
}

std::chrono::microseconds SleepGate::WaitDuration(uint32_t milliseconds) {
    std::lock_guard lock(mutex_);
    // The owner keeps its true wait times, so the test itself is not slowed.
    if (holds_ == Holds::SleepsAndTimedWaits && !open_ && std::this_thread::get_id() != owner_) return longest_;
    return std::chrono::milliseconds(milliseconds);
}

bool SleepGate::WaitForHeldSleep() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [this] { return held_ > 0; });
}

void SleepGate::Open() {
    {
        std::lock_guard lock(mutex_);
        open_ = true;
    }
    changed_.notify_all();
}

}  // namespace testsupport
