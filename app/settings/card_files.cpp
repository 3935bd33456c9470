#include "app/settings/card_files.h"

#include <cstdio>
#include <system_error>

#include "platform/core/card_entry.h"
#include "platform/core/file_read.h"
#include "platform/core/file_replace.h"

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

bool SaveJournal::Keep(const std::filesystem::path& path) {
    std::error_code error;
    const bool absent = std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::not_found;
    std::optional<std::string> bytes = absent ? std::nullopt : platform::ReadRegularFile(path);
    if (!absent && !bytes) return false;
    kept_.push_back({path, std::move(bytes)});
    return true;
}

void SaveJournal::PutBack() const {
    for (auto file = kept_.rbegin(); file != kept_.rend(); ++file) {
        bool back = true;
        if (!file->bytes) {
            std::error_code error;
            std::filesystem::remove(file->path, error);
            back = !error;
        } else if (platform::ReadRegularFile(file->path) != file->bytes) {
            back = platform::ReplaceFileAtomically(file->path, *file->bytes);
        }
        if (!back) {
            std::fprintf(stderr, "%s could not be put back as it was before a failed save\n", file->path.c_str());
        }
    }
}

}  // namespace cardfiles
