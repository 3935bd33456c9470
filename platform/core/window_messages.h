// Messages to a window, posted from any thread and handled later on the user-interface thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

struct WindowMessage {
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

class MessageTarget {
public:
    virtual ~MessageTarget() = default;
    // Never blocks on the receiving thread; safe from any thread.
    virtual void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
};

// Keeps every posted message in order, for headless runs and tests.
class RecordingMessageTarget final : public MessageTarget {
public:
    void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    // Every message posted so far, oldest first; the record is emptied.
    std::vector<WindowMessage> TakeAll();
    // Waits for the next message with this number, taking it and every message before it off the record.
    std::optional<WindowMessage> WaitFor(uint32_t message, uint32_t timeoutMs);

private:
    std::mutex mutex_;
    std::condition_variable posted_;
    std::vector<WindowMessage> messages_;
};

}  // namespace platform
