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

namespace {

// The files of one save as they were before it wrote to them.
class SaveJournal {
public:
    // Keeps what path holds now. False when something is there that cannot be read whole, or when the file could
    // not be written (and so neither put back).
    bool Keep(const std::filesystem::path& path) {
        std::error_code error;
        const bool absent =
            std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::not_found;
        std::optional<std::string> bytes = absent ? std::nullopt : platform::ReadRegularFile(path);
        if ((!absent && !bytes) || !platform::CanWriteFile(path)) return false;
        kept_.push_back({path, std::move(bytes)});
        return true;
    }

    // Puts back each kept file that the save changed, the last kept first: a file that was not there is removed,
    // any other gets its earlier bytes written over it where it lies. A new copy to rename over it, as a save
    // writes, would need room that a full card lacks.
    void PutBack() const {
        for (auto file = kept_.rbegin(); file != kept_.rend(); ++file) {
            bool back = true;
            if (!file->bytes) {
                std::error_code error;
                std::filesystem::remove(file->path, error);
                back = !error;
            } else if (platform::ReadRegularFile(file->path) != file->bytes) {
                back = platform::RewriteFileInPlace(file->path, *file->bytes);
            }
            if (!back) {
                std::fprintf(stderr, "%s could not be put back as it was before a failed save\n", file->path.c_str());
            }
        }
    }

private:
    struct KeptFile {
        std::filesystem::path path;
        std::optional<std::string> bytes;  // nullopt: nothing was there
    };
    std::vector<KeptFile> kept_;
};

}  // namespace

namespace {
std::function<void(size_t left)> g_betweenFiles;
}  // namespace

bool WriteAllOrNothing(const std::vector<FileWrite>& files, const std::function<bool()>& stillThere) {
    SaveJournal journal;
    for (const FileWrite& file : files) {
        if (!file.path || !journal.Keep(*file.path)) return false;
    }
    for (size_t i = 0; i < files.size(); ++i) {
        if (i > 0 && g_betweenFiles) g_betweenFiles(files.size() - i);
        if (!files[i].write(*files[i].path)) {
            journal.PutBack();
            return false;
        }
    }
    if (stillThere && !stillThere()) {
        journal.PutBack();
        return false;
    }
    return true;
}

void RunBetweenFilesForTests(std::function<void(size_t left)> between) { g_betweenFiles = std::move(between); }

}  // namespace cardfiles
