/*
 * Follows an engine copy run: Post() notes the page date of each telemetry message under mutex_
 * and passes every message on to `recorded`, where WaitForCopyEnd() polls for the end message.
 */
#include "tools/card_probe/copy_end.h"

#include <chrono>

#include "engine/control/engine_messages.h"
#include "engine/control/qlp_ctrl.h"

namespace cardprobe {
namespace {

// How long the copy may stay finished without its end message before the run counts as lost.
constexpr auto kEndMessageGrace = std::chrono::seconds(10);
constexpr uint32_t kWaitStepMs = 100;

}  // namespace

void CopyMessages::Post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (message == engine::WM_ENGINE_TELEMETRY) {
        std::lock_guard guard(mutex_);
        progress_.push_back(source_.pageHeader.date());
    }
    recorded.Post(message, wParam, lParam);
}

std::vector<engine::DateBytes> CopyMessages::Progress() {
    std::lock_guard guard(mutex_);
    return progress_;
}

std::optional<platform::WindowMessage> WaitForCopyEnd(engine::CQlpCtrl& engine, CopyMessages& messages) {
    // max() stands for "not seen finished yet". A copy first seen finished at second 20 is given
    // up shortly after second 30.
    auto finishedAt = std::chrono::steady_clock::time_point::max();
    while (true) {
        // Waiting comes before the activity check, so an end message that has already arrived is
        // returned even when the copy is inactive.
        if (auto end = messages.recorded.WaitFor(engine::WM_ENGINE_STREAM_END, kWaitStepMs)) return end;
        const auto now = std::chrono::steady_clock::now();
        if (engine.source.copyActive.load() != 0) continue;
        if (finishedAt == std::chrono::steady_clock::time_point::max()) finishedAt = now;
        if (now - finishedAt > kEndMessageGrace) return std::nullopt;
    }
}

}  // namespace cardprobe
