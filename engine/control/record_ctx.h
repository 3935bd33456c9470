// The clip writer of one channel. The clip export fills in the writing; the engine and the reader use only its
// lock, its open state and its close.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/thread/crit_secs.h"

namespace engine {

class CQlpCtrl;

class CRecordCtx : public CCritSecs {
public:
    explicit CRecordCtx(CQlpCtrl* owner) : owner(owner) {}

    // Closes the clip in progress (under `lock`) and forgets its counters.
    void CloseClip();
    // A clip is open and takes frames. Under `lock`.
    bool Active() const { return active; }

    CQlpCtrl* const owner;
    bool active = false;           // under `lock`
    int32_t splitCount = 0;        // under `lock`
    uint64_t fileBytes = 0;        // under `lock`
    uint64_t pcmBytes = 0;         // under `lock`
    uint32_t frameCount = 0;       // under `lock`
    int32_t audioType = 0;         // under `lock`
    uint64_t firstTimeUs = UINT64_MAX;  // under `lock`
    uint64_t lastTimeUs = 0;       // under `lock`
};

}  // namespace engine
