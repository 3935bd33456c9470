// A queued call reaches the user-interface thread through Qt's event queue, whose lock the thread sanitizer
// cannot see. HandedOver wraps the call so that the sanitizer knows that what the posting thread did before
// posting happens before the call runs; in other builds it is the call itself.
#pragma once

#include <functional>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace platform {

#if defined(__SANITIZE_THREAD__)
// One address for every hand-over: the call must be known to follow its posting before it reads anything of itself,
// even the place its task is kept.
inline char handOverSync;
#endif

inline std::function<void()> HandedOver(std::function<void()> task) {
#if defined(__SANITIZE_THREAD__)
    std::function<void()> call = [task = std::move(task)] {
        __tsan_acquire(&handOverSync);
        task();
    };
    // Released once the call is built: only Qt's own posting of it follows.
    __tsan_release(&handOverSync);
    return call;
#else
    return task;
#endif
}

}  // namespace platform
