// A queued call reaches the user-interface thread through Qt's event queue, whose lock the thread sanitizer
// cannot see. HandedOver wraps the call so that the sanitizer knows that what the posting thread did before
// posting happens before the call runs; in other builds it is the call itself.
#pragma once

#include <functional>
#include <memory>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace platform {

inline std::function<void()> HandedOver(std::function<void()> task) {
#if defined(__SANITIZE_THREAD__)
    auto handed = std::make_shared<std::function<void()>>(std::move(task));
    __tsan_release(handed.get());
    return [handed] {
        __tsan_acquire(handed.get());
        (*handed)();
    };
#else
    return task;
#endif
}

}  // namespace platform
