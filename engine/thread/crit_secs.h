// A lock owned by an object, for the engine objects that several threads touch (frame queues, clip writers,
// the reader's telemetry). Recursive, like the critical sections these objects were designed around.
#pragma once

#include "platform/core/threads.h"

namespace engine {

class CCritSecs {
public:
    CCritSecs() = default;
    CCritSecs(const CCritSecs&) = delete;
    CCritSecs& operator=(const CCritSecs&) = delete;
    virtual ~CCritSecs() = default;

    mutable platform::RecursiveMutex lock;
};

}  // namespace engine
