#include "app/settings/card_files.h"

#include <system_error>

#include "platform/core/card_entry.h"

namespace cardfiles {

std::optional<std::filesystem::path> EnsureFolder(const std::filesystem::path& root, const std::string& name) {
    std::optional<std::filesystem::path> folder = platform::CardEntry(root, name);
    std::error_code error;
    if (folder) std::filesystem::create_directory(*folder, error);
    return folder;
}

std::string WordsToBytes(std::span<const uint32_t> words) {
    std::string bytes;
    bytes.reserve(words.size() * 4);
    for (const uint32_t word : words) {
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((word >> shift) & 0xFF));
    }
    return bytes;
}

}  // namespace cardfiles
