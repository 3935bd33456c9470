// Base of every engine worker thread. A thread is started by one call and stopped cooperatively: the controller
// clears `running`, the body polls it and returns, and the controller waits a bounded time. A thread that outlives
// that wait stays joinable: the object refuses a restart while it still runs and its destructor waits for it.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/core/threads.h"

namespace engine {

class CQlpCtrl;

class CMyThread {
public:
    CMyThread() = default;
    CMyThread(const CMyThread&) = delete;
    CMyThread& operator=(const CMyThread&) = delete;
    // Clears `running` and waits for the thread. A derived class whose body uses its own members must do the
    // same in its own destructor (StopAndJoin), before those members go.
    virtual ~CMyThread();

    // Sets `running` and starts Run on a thread of its own; false when no thread was started. Refused (false,
    // `running` left as it is) while a thread of this object still runs, also one that a timed-out Stop left.
    virtual bool Start();
    // Clears `running` and waits for the thread for at most the given time; a thread still running afterwards
    // ends at its next look at the flag.
    virtual void Stop(uint32_t milliseconds);
    // The thread body; returns 0 once it sees `running` clear.
    virtual uint32_t Run() = 0;
    // Returns after about the given time (in 10 ms steps) while `running` stays set, at once when it is clear.
    virtual void Wait(uint32_t milliseconds);

    // A thread was started and not yet stopped.
    bool HasThreadHandle() const { return threadHandle_; }

    // 1 from Start until Stop. Written by the controlling thread, polled by the body.
    std::atomic<int32_t> running{0};

protected:
    // Clears `running` and waits without limit for any thread of this object.
    void StopAndJoin();

private:
    static uint32_t ThreadEntry(CMyThread* object);

    platform::WorkerThread worker_;
    std::atomic<bool> threadHandle_{false};  // written by the controlling side; read by CopyTelemetry from any thread
};

// A source reader: the owning engine and the reader's time range and position (seconds, local calendar time).
class CSourceCtx : public CMyThread {
public:
    explicit CSourceCtx(CQlpCtrl* owner) : owner(owner) {}
    ~CSourceCtx() override;

    // As CMyThread::Stop, then clears the time range and position.
    void Stop(uint32_t milliseconds) override;

    CQlpCtrl* const owner;
    std::atomic<int32_t> startTime{0};  // written by the controlling side when the reader starts and stops
    std::atomic<int32_t> endTime{0};    // written by the controlling side when the reader starts and stops
    std::atomic<int32_t> curTime{0};    // written by the reader thread as it moves on, cleared by start and stop

private:
    void ClearTimes();
};

}  // namespace engine
