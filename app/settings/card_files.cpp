#include "app/settings/card_files.h"

#include <strings.h>

#include <system_error>

namespace cardfiles {

std::filesystem::path MatchEntry(const std::filesystem::path& folder, const std::string& name) {
    std::error_code error;
    if (std::filesystem::exists(folder / name, error)) return folder / name;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string candidate = it->path().filename().string();
        if (::strcasecmp(candidate.c_str(), name.c_str()) == 0) return it->path();
    }
    return folder / name;
}

std::filesystem::path EnsureFolder(const std::filesystem::path& root, const std::string& name) {
    const std::filesystem::path folder = MatchEntry(root, name);
    std::error_code error;
    std::filesystem::create_directory(folder, error);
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
