// Threads, events and the millisecond tick that the engine's threads are built on.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {

// A wait without a time limit.
inline constexpr uint32_t kWaitForever = UINT32_MAX;

// The millisecond tick wraps at 2^32 like the recorder's own; compare ticks by subtraction.
class TickSource {
public:
    virtual ~TickSource() = default;
    virtual uint32_t Now() = 0;
    virtual void Sleep(uint32_t milliseconds) = 0;
    // How long a timed event wait of this many ticks lasts in real time; a tick that runs faster than real time
    // shortens the engine's waits with it.
    virtual std::chrono::microseconds WaitDuration(uint32_t milliseconds) {
        return std::chrono::milliseconds(milliseconds);
    }
};

uint32_t TickCount();
// How far one tick lies after another (negative: before it), right across the wrap for ticks less than 2^31 ms
// (24 days) apart. Deadlines and spacings compare this, never the ticks themselves.
inline int32_t TicksAfter(uint32_t tick, uint32_t reference) { return static_cast<int32_t>(tick - reference); }
void SleepMs(uint32_t milliseconds);
// Replaces the tick source for the whole process (tests); nullptr restores the steady clock. Any thread may read
// the tick meanwhile: the call returns once no thread is inside the source it replaced, which may then go. Returns
// the source it replaced (null for the steady clock).
TickSource* SetTickSource(TickSource* source);

// Installs a tick source for as long as it lives and then puts back the one it replaced. Declared as the last
// member of the source, it takes the source out before anything the source's calls use goes. A source taken out
// while it is not the installed one (another replaced it and is still in) ends the process with a message: the
// threads would otherwise go on reading a source that is gone.
class TickSourceInstallation {
public:
    explicit TickSourceInstallation(TickSource& source);
    ~TickSourceInstallation();
    TickSourceInstallation(const TickSourceInstallation&) = delete;
    TickSourceInstallation& operator=(const TickSourceInstallation&) = delete;

private:
    TickSource& source_;
    TickSource* previous_;
};

class AutoResetEvent {
public:
    void Set();
    // True when the event was set within the time-out, counted on the tick source; the event is reset by the wait
    // that takes it.
    bool Wait(uint32_t timeoutMs);

private:
    std::mutex mutex_;
    std::condition_variable signalled_;
    bool set_ = false;
};

// A recursive lock that tries for a moment before it puts the thread to sleep: its holders keep it for a few
// steps only, and a sleep and wake-up cost far more than that wait.
class RecursiveMutex {
public:
    void lock() {
        for (int attempt = 0; attempt < kSpinAttempts; ++attempt) {
            if (mutex_.try_lock()) return;
            std::this_thread::yield();
        }
        mutex_.lock();
    }
    bool try_lock() { return mutex_.try_lock(); }
    void unlock() { mutex_.unlock(); }

private:
    static constexpr int kSpinAttempts = 50;
    std::recursive_mutex mutex_;
};

// One thread of work. A wait that times out keeps the thread: a later wait or the destructor joins it,
// and Start refuses while the previous thread still runs, so one object never runs two threads.
class WorkerThread {
public:
    WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    ~WorkerThread();

    bool Start(std::function<void()> body);
    // True when the thread has finished (or none was started) within the time-out.
    bool WaitFinished(uint32_t timeoutMs);
    bool Running() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable finishedChanged_;
    bool running_ = false;
    std::thread thread_;
};

// The threads a window starts for its own work. Stop raises the group's stop request, wakes every Sleep of
// its work and joins every thread, so that nothing the work uses can go while it runs; afterwards the group
// takes work again.
class WorkerGroup {
public:
    WorkerGroup() = default;
    WorkerGroup(const WorkerGroup&) = delete;
    WorkerGroup& operator=(const WorkerGroup&) = delete;
    ~WorkerGroup();

    // Runs work on a thread of its own; false while Stop runs or when no thread can be started.
    bool Start(std::function<void()> work);
    // For the work: waits this many ticks; false at once or as soon as a stop is requested.
    bool Sleep(uint32_t milliseconds);
    bool StopRequested() const { return stopping_.load(); }
    // Never from the group's own work, which cannot join itself.
    void Stop();
    // Threads whose work has not returned yet.
    int Running() const;

private:
    struct Worker {
        std::thread thread;
        bool finished = false;
    };
    void JoinFinished(std::unique_lock<std::mutex>& lock);

    mutable std::mutex mutex_;
    std::condition_variable stopRequested_;
    std::atomic<bool> stopping_{false};
    std::list<Worker> workers_;
};

}  // namespace platform
