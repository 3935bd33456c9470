/*
 * Ends a clip by clearing its open state and counts in one locked step.
 */
#include "engine/control/record_ctx.h"

#include <mutex>

namespace engine {

void CRecordCtx::CloseClip() {
    std::lock_guard guard(lock);
    active = false;
    fileBytes = 0;
    pcmBytes = 0;
    frameCount = 0;
}

}  // namespace engine
