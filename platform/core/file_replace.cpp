/*
 * Replaces files by filling a temporary one in the same folder and renaming it over the target,
 * since a rename works only within one file system. Both replacing functions hand a fill step to
 * one shared routine, which handles the descriptor, permissions, flushing and cleanup. The
 * in-place rewrite goes without that routine, and the writability test borrows only its temporary
 * naming for a probe file.
 */
#include "platform/core/file_replace.h"

#include "platform/core/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <optional>
#include <string>

namespace platform {
namespace {

// One write may take only part of the bytes, so the view shrinks by what was taken until it is
// empty. Empty input succeeds without a write.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// Copies what is left to read of `from` into `to`.
bool CopyAll(int from, int to) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t read = ::read(from, buffer, sizeof buffer);
        if (read < 0 && errno == EINTR) continue;
        if (read < 0) return false;
        if (read == 0) return true;
        if (!WriteAll(to, std::string_view(buffer, static_cast<size_t>(read)))) return false;
    }
}

void SyncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// A name for a temporary file beside target that no other writer of this process takes.
std::filesystem::path TemporaryBeside(const std::filesystem::path& target) {
    // The process id keeps processes apart, the counter threads and repeated calls: for target
    // "a.txt", process 42 makes ".a.txt.42.0.tmp" on its first call.
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    // Built by appending: GCC 12 reports a false overlap for "." + std::string in a release build.
    std::string name(".");
    name += target.filename().string();
    name += '.';
    name += std::to_string(::getpid());
    name += '.';
    name += std::to_string(counter.fetch_add(1));
    name += ".tmp";
    return folder / name;
}

// Fills a temporary file beside target with `fill`, flushes it and renames it over target. The temporary file
// takes the target's permissions, else `newMode` when given (else those of a new file).
bool ReplaceThroughTemporary(const std::filesystem::path& target, std::optional<mode_t> newMode,
                             const std::function<bool(int fd)>& fill) {
    const std::filesystem::path temporary = TemporaryBeside(target);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    struct stat existing {};
    // Unlike the mode given to open, the one given to fchmod is not narrowed by the umask.
    if (::stat(target.c_str(), &existing) == 0) {
        ::fchmod(fd, existing.st_mode & 07777);
    } else if (newMode) {
        ::fchmod(fd, *newMode);
    }
    // The data is flushed before the rename; otherwise a crash could leave the target's name on a
    // file whose contents never reached the device.
    bool ok = fill(fd) && ::fsync(fd) == 0;
    // close stands first so that it runs even after a failed fill; its own failure also prevents
    // the rename.
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The rename changes the folder, so the folder is flushed as well; a failure there does not
    // alter the result.
    SyncFolder(temporary.parent_path());
    return true;
}

}  // namespace

bool ReplaceFileAtomically(const std::filesystem::path& target, std::string_view bytes) {
    return ReplaceThroughTemporary(target, std::nullopt, [bytes](int fd) { return WriteAll(fd, bytes); });
}

bool ReplaceFileWithCopy(const std::filesystem::path& target, const std::filesystem::path& source) {
    struct stat sourceStat {};
    const int from = OpenRegularFile(source, &sourceStat);
    if (from < 0) return false;
    const bool ok =
        ReplaceThroughTemporary(target, sourceStat.st_mode & 07777, [from](int fd) { return CopyAll(from, fd); });
    ::close(from);
    return ok;
}

bool CanWriteFile(const std::filesystem::path& target) {
    constexpr int kFlags = O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int fd = ::open(target.c_str(), kFlags);
    if (fd >= 0) {
        struct stat info {};
        const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
        ::close(fd);
        return regular;
    }
    // Only a missing name leads on to the probe file; any other error, such as EACCES, already
    // answers no.
    if (errno != ENOENT) return false;
    const std::filesystem::path probe = TemporaryBeside(target);
    fd = ::open(probe.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
    if (fd < 0) return false;
    ::close(fd);
    return ::unlink(probe.c_str()) == 0;
}

bool RewriteFileInPlace(const std::filesystem::path& target, std::string_view bytes) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return false;
    struct stat info {};
    // The chain stops at the first failure, so nothing is written unless the file is regular. The
    // cut follows the write and removes the old tail when the new bytes are fewer.
    const bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && WriteAll(fd, bytes) &&
                    ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

}  // namespace platform
