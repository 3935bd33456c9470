/*
 * Records posted messages in order under one mutex and hands them out all at once or up to the one
 * waited for.
 */
#include "platform/core/window_messages.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace platform {

void RecordingMessageTarget::Post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    {
        std::lock_guard lock(mutex_);
        messages_.push_back({message, wParam, lParam});
    }
    // Wakes every waiter, since each may want a different number.
    posted_.notify_all();
}

std::vector<WindowMessage> RecordingMessageTarget::TakeAll() {
    std::lock_guard lock(mutex_);
    return std::exchange(messages_, {});
}

std::optional<WindowMessage> RecordingMessageTarget::WaitFor(uint32_t message, uint32_t timeoutMs) {
    std::unique_lock lock(mutex_);
    auto matches = [message](const WindowMessage& m) { return m.message == message; };
    bool found = posted_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return std::any_of(messages_.begin(), messages_.end(), matches);
    });
    if (!found) return std::nullopt;
    auto it = std::find_if(messages_.begin(), messages_.end(), matches);
    WindowMessage taken = *it;
    // With 5, 7, 9 recorded, waiting for 7 leaves only 9; a timeout removes nothing.
    messages_.erase(messages_.begin(), it + 1);
    return taken;
}

}  // namespace platform
