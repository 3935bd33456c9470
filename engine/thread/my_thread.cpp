/*
 * Couples a worker thread to the `running` flag: Start raises it and launches Run, the stopping
 * calls clear it before they wait, and CSourceCtx also zeroes its times afterwards.
 */
#include "engine/thread/my_thread.h"

namespace engine {

CMyThread::~CMyThread() { StopAndJoin(); }

bool CMyThread::Start() {
    // Setting the flag again would revive a body that a timed-out Stop left behind.
    if (worker_.Running()) return false;
    // Set before the launch, or a quick body could see 0 and return at once.
    running.store(1);
    threadHandle_ = worker_.Start([this] { ThreadEntry(this); });
    return threadHandle_;
}

void CMyThread::Stop(uint32_t milliseconds) {
    const bool hadThread = threadHandle_;
    running.store(0);
    if (!hadThread) return;
    worker_.WaitFinished(milliseconds);
    threadHandle_ = false;
}

void CMyThread::Wait(uint32_t milliseconds) {
    constexpr uint32_t kStepMs = 10;
    const uint32_t started = platform::TickCount();
    while (running.load() != 0) {
        // Unsigned subtraction survives the tick counter's wrap: from 0xFFFFFFFB to 5 gives 10.
        if (platform::TickCount() - started >= milliseconds) return;
        platform::SleepMs(kStepMs);
    }
}

void CMyThread::StopAndJoin() {
    running.store(0);
    worker_.WaitFinished(platform::kWaitForever);
    threadHandle_ = false;
}

uint32_t CMyThread::ThreadEntry(CMyThread* object) { return object->Run(); }

CSourceCtx::~CSourceCtx() {
    // Joined first, as Run may still write curTime.
    StopAndJoin();
    ClearTimes();
}

void CSourceCtx::Stop(uint32_t milliseconds) {
    CMyThread::Stop(milliseconds);
    ClearTimes();
}

void CSourceCtx::ClearTimes() {
    startTime.store(0);
    endTime.store(0);
    curTime.store(0);
}

}  // namespace engine
