#include "platform/core/new_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace platform {
namespace fs = std::filesystem;
namespace {

// Far more numbered names than a folder of outputs ever holds; the search stops there instead of running on.
constexpr unsigned kNameCandidates = 10000;

bool NameIsTaken(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

void SyncFolder(const fs::path& file) {
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Gives `temporary` the name `target` unless something holds that name: 0, EEXIST, or another errno.
int MoveWithoutReplacing(const fs::path& temporary, const fs::path& target) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // File systems without that rename (network and some user-space ones) still refuse a link over a name.
    if (::link(temporary.c_str(), target.c_str()) == 0) {
        ::unlink(temporary.c_str());
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    // Neither (FAT through user space): the name is looked at first.
    if (NameIsTaken(target)) return EEXIST;
    return ::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
}

}  // namespace

fs::path NumberedName(const fs::path& wanted, unsigned n) {
    if (n <= 1) return wanted;
    fs::path name = wanted;
    name.replace_filename(wanted.stem().string() + "_" + std::to_string(n) + wanted.extension().string());
    return name;
}

fs::path NextFreeName(const fs::path& wanted) {
    for (unsigned n = 1; n <= kNameCandidates; ++n) {
        fs::path candidate = NumberedName(wanted, n);
        if (!NameIsTaken(candidate)) return candidate;
    }
    return NumberedName(wanted, kNameCandidates + 1);
}

int CreateNewFile(const fs::path& wanted, fs::path& created) {
    for (unsigned n = 1; n <= kNameCandidates; ++n) {
        const fs::path candidate = NumberedName(wanted, n);
        const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) {
            created = candidate;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    return -1;
}

std::FILE* CreateNewFileStream(const fs::path& wanted, const char* mode, fs::path& created) {
    fs::path name;
    const int fd = CreateNewFile(wanted, name);
    if (fd < 0) return nullptr;
    std::FILE* stream = ::fdopen(fd, mode);
    if (stream == nullptr) {
        ::close(fd);
        ::unlink(name.c_str());
        return nullptr;
    }
    created = name;
    return stream;
}

std::optional<fs::path> PublishNewFile(const fs::path& temporary, const fs::path& wanted) {
    for (unsigned n = 1; n <= kNameCandidates; ++n) {
        const fs::path candidate = NumberedName(wanted, n);
        const int result = MoveWithoutReplacing(temporary, candidate);
        if (result == EEXIST) continue;
        if (result != 0) return std::nullopt;
        SyncFolder(candidate);
        return candidate;
    }
    return std::nullopt;
}

}  // namespace platform
