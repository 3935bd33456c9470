/*
 * Keeps 32-bit values in one map under a mutex, each found by its root, key and name together,
 * compared exactly as written.
 */
#include "platform/core/registry_store.h"

namespace platform {

void RegistryStore::SetDword(RegistryRoot root, const std::string& key, const std::string& name, uint32_t value) {
    std::lock_guard lock(mutex_);
    dwords_[{root, key, name}] = value;
}

std::optional<uint32_t> RegistryStore::Dword(RegistryRoot root, const std::string& key,
                                             const std::string& name) const {
    std::lock_guard lock(mutex_);
    // A lookup with find adds nothing, so a missing value gives nullopt and stays distinct from a
    // stored 0.
    auto it = dwords_.find({root, key, name});
    if (it == dwords_.end()) return std::nullopt;
    return it->second;
}

void RegistryStore::Clear() {
    std::lock_guard lock(mutex_);
    dwords_.clear();
}

RegistryStore& Registry() {
    static RegistryStore store;
    return store;
}

}  // namespace platform
