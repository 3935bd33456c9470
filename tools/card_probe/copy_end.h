// The messages of an engine copy run (a raw backup or a clip export) as the player's workers take them: the
// progress the reader posts and the end message that says whether the copy is whole.
#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "engine/card/card_dates.h"
#include "platform/core/window_messages.h"

namespace engine {
class CQlpCtrl;
class CSourceBoxCtx;
}

namespace cardprobe {

// The window of the copy's messages. Progress is posted by the reader thread itself, on the page it has just
// taken, so the page time is read from the reader's page header as the message comes.
class CopyMessages final : public platform::MessageTarget {
public:
    explicit CopyMessages(engine::CSourceBoxCtx& source) : source_(source) {}

    void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    std::vector<engine::DateBytes> Progress();

    platform::RecordingMessageTarget recorded;

private:
    engine::CSourceBoxCtx& source_;
    std::mutex mutex_;
    std::vector<engine::DateBytes> progress_;  // under mutex_
};

// The copy's end message, or none when the copy finished without one.
std::optional<platform::WindowMessage> WaitForCopyEnd(engine::CQlpCtrl& engine, CopyMessages& messages);

}  // namespace cardprobe
