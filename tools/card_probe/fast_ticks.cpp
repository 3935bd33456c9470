#include "tools/card_probe/fast_ticks.h"

#include <algorithm>
#include <thread>

namespace cardprobe {

FastTicks::FastTicks(uint32_t speedUp)
    : speedUp_(std::max<uint32_t>(speedUp, 1)), start_(std::chrono::steady_clock::now()) {}

uint32_t FastTicks::Now() {
    const auto elapsed = std::chrono::steady_clock::now() - start_;
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
    // Starts at 1 so that no engine field mistakes the first tick for "not set".
    return 1 + static_cast<uint32_t>(static_cast<uint64_t>(micros) * speedUp_ / 1000);
}

void FastTicks::Sleep(uint32_t milliseconds) { std::this_thread::sleep_for(WaitDuration(milliseconds)); }

std::chrono::microseconds FastTicks::WaitDuration(uint32_t milliseconds) {
    return std::chrono::microseconds(uint64_t{milliseconds} * 1000 / speedUp_);
}

}  // namespace cardprobe
