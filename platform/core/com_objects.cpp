/*
 * Keeps a count of apartment entries for each thread and one process-wide table of factories;
 * creation checks the calling thread's count before it looks the ProgID up.
 */
#include "platform/core/com_objects.h"

#include <map>
#include <mutex>
#include <utility>

namespace platform {

namespace {

thread_local int apartmentDepth = 0;

std::mutex classesMutex;
std::map<std::string, ComClassFactory>& Classes() {  // guarded by classesMutex
    static std::map<std::string, ComClassFactory> classes;
    return classes;
}

}  // namespace

ComResult InitialiseComApartment() { return apartmentDepth++ == 0 ? kComOk : kComAlreadyInitialised; }

void UninitialiseComApartment() {
    if (apartmentDepth > 0) --apartmentDepth;
}

int ComApartmentDepth() { return apartmentDepth; }

void RegisterComClass(const std::string& progId, ComClassFactory factory) {
    std::lock_guard lock(classesMutex);
    if (factory) Classes()[progId] = std::move(factory);
    else Classes().erase(progId);
}

ComResult CreateComObject(const std::string& progId, std::shared_ptr<ComObject>& object) {
    object.reset();
    if (apartmentDepth == 0) return kComNotInitialised;
    ComClassFactory factory;
    {
        // The factory is copied under the lock and called after its release, so one that itself
        // registers a class or creates an object does not deadlock on this non-recursive mutex.
        std::lock_guard lock(classesMutex);
        auto it = Classes().find(progId);
        if (it == Classes().end()) return kComClassNotRegistered;
        factory = it->second;
    }
    object = factory();
    return kComOk;
}

}  // namespace platform
