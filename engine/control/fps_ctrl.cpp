#include "engine/control/fps_ctrl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace engine {
namespace {

// A jump of the stream's times larger than this counts as no step, below 16x.
constexpr int64_t kTimeJumpUs = 1'111'111;
constexpr double kJumpCheckedBelowRate = 16.0;
// Delay limit at rates without a limit of their own: this many milliseconds per key-frame interval.
constexpr int32_t kIntervalLimitMs = 2000;
// Nominal picture interval above 1x on the no-timestamp path.
constexpr int32_t kFastNominalMs = 250;
constexpr double kOvershootCut = 0.8;

// The step as a divisor: the video thread never passes 0, and a 0 must not be divided by.
int32_t StepMagnitude(int32_t pacingStep) { return pacingStep == 0 ? 1 : std::abs(pacingStep); }

int32_t DelayLimit(double rate, int32_t pacingStep) {
    switch (int32_t(rate)) {
    case -1:
    case 1: return kIntervalLimitMs / StepMagnitude(pacingStep);
    case 2: return 1000;
    case 4:
    case 16:
    case 24:
    case 32: return 500;
    case 8: return 250;
    default: {
        const double limit = std::abs(kIntervalLimitMs / (double(pacingStep == 0 ? 1 : pacingStep) * rate));
        return std::isfinite(limit) && limit < INT32_MAX ? int32_t(limit) : INT32_MAX;
    }
    }
}

}  // namespace

void CFpsCtrl::Step(uint32_t timeUs, int32_t pacingStep) {
    step = pacingStep;
    const int32_t now = int32_t(platform::TickCount());
    // The pacing's correction is no part of the picture's own time: counted in, the clock would take it back.
    int64_t elapsed = lastTick == kNoTick ? 0 : int32_t(uint32_t(now) - uint32_t(lastTick)) - correctionMs;
    correctionMs = 0;
    lastTick = now;

    const double currentRate = rate.load();
    int32_t dt = int32_t(timeUs - lastTimeUs);
    lastTimeUs = timeUs;
    if (std::abs(int64_t(dt)) > kTimeJumpUs && currentRate < kJumpCheckedBelowRate) dt = 0;

    if (timeUs == 0 || timeUs == UINT32_MAX) {
        elapsedMs = int32_t(elapsed);
        int32_t nominal = kFastNominalMs;
        if (currentRate < 0) {
            nominal = 1000 / StepMagnitude(pacingStep);
        } else if (currentRate <= 1) {
            nominal = int32_t(intervalMs.load());
        }
        int64_t delay = int64_t(delayMs) + nominal - elapsed;
        if (delay < -nominal) delay = int64_t(-nominal * kOvershootCut);
        if (delay > nominal) delay = int64_t(nominal * kOvershootCut);
        delayMs = int32_t(delay);
        return;
    }

    // Milliseconds the step should last at this rate; the fractions are carried into later steps, a whole
    // millisecond of them waited for once they make one.
    const double wanted = currentRate == 0 ? 0.0 : std::abs(dt / 1000.0 / currentRate);
    const int32_t wholeMs = wanted < INT32_MAX ? int32_t(wanted) : INT32_MAX;
    fraction += wanted - wholeMs;
    if (fraction > 1) {
        fraction -= 1;
        elapsed -= 1;
    }
    const int64_t difference = int64_t(wholeMs) - elapsed;
    const int64_t limit = DelayLimit(currentRate, pacingStep);
    const int64_t delay = delayMs + (std::abs(difference) <= 2 ? difference : difference / 2);
    delayMs = int32_t(std::clamp(delay, -limit, limit));
    frameCount += 1;
}

int64_t CFpsCtrl::TakeWait() {
    const int64_t own = delayMs > 1 ? delayMs : 0;
    const int64_t wait = int64_t{delayMs} + extraWaitMs > 1 ? int64_t{delayMs} + extraWaitMs : 0;
    extraWaitMs = 0;
    correctionMs = int32_t(wait - own);
    return wait;
}

void CFpsCtrl::Rebase(uint32_t timeUs, int32_t tick) {
    lastTick = kNoTick;
    // The picture before belongs to the place before the seek: a step from it, such as the second back to a
    // return from 2x, would be waited for.
    lastTimeUs = timeUs;
    delayMs = 0;
    correctionMs = 0;
    elapsedMs = 0;
    frameCount = 0;
    extraWaitMs = 0;
    fraction = 0.0;
    rebaseTimeUs = timeUs;
    rebaseTick = tick;
}

void FirstPicture::Begin() {
    {
        std::lock_guard lock(mutex_);
        ++current_;
    }
    changed_.notify_all();
}

uint32_t FirstPicture::Current() const {
    std::lock_guard lock(mutex_);
    return current_;
}

void FirstPicture::Coming() {
    std::lock_guard lock(mutex_);
    coming_ = current_;
}

void FirstPicture::Settle(uint32_t number) {
    {
        std::lock_guard lock(mutex_);
        if (int32_t(number - settled_) > 0) settled_ = number;
    }
    changed_.notify_all();
}

FirstPicture::WaitEnd FirstPicture::Await(uint32_t number, const std::function<bool()>& stop,
                                          std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    WaitEnd end = Outcome(number, stop);
    while (end == WaitEnd::TimedOut) {
        if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) return Outcome(number, stop);
        end = Outcome(number, stop);
    }
    return end;
}

void FirstPicture::Interrupt() {
    // Taken so that a waiter between its look at `stop` and its wait does not miss the wake.
    { std::lock_guard lock(mutex_); }
    changed_.notify_all();
}

// TimedOut while the wait goes on.
FirstPicture::WaitEnd FirstPicture::Outcome(uint32_t number, const std::function<bool()>& stop) const {
    if (number != current_ || (stop && stop())) return WaitEnd::Cancelled;
    if (int32_t(settled_ - number) >= 0) return WaitEnd::OnScreen;
    if (coming_ != number) return WaitEnd::NoPicture;
    return WaitEnd::TimedOut;
}

}  // namespace engine
