// The registry values the program writes, kept in memory for the life of the process. Nothing on Linux reads
// them; the code that writes them runs as it would on the desktop it was designed for, and tests read them back.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

namespace platform {

enum class RegistryRoot { LocalMachine, CurrentUser };

class RegistryStore {
public:
    // Creates the key when it is missing and sets the value.
    void SetDword(RegistryRoot root, const std::string& key, const std::string& name, uint32_t value);
    std::optional<uint32_t> Dword(RegistryRoot root, const std::string& key, const std::string& name) const;
    void Clear();

private:
    using ValueName = std::tuple<RegistryRoot, std::string, std::string>;
    mutable std::mutex mutex_;
    std::map<ValueName, uint32_t> dwords_;
};

// The process's one store.
RegistryStore& Registry();

}  // namespace platform
