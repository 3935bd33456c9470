/*
 * Reads files through a descriptor that is checked after the open, so the type and size tested
 * belong to the very file that is read. The whole-file read takes its descriptor from the open
 * function, tests the size reported there against the bound, then gathers blocks until the end.
 */
#include "platform/core/file_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

int OpenRegularFile(const std::filesystem::path& path, struct stat* info) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat own {};
    struct stat& state = info ? *info : own;
    if (::fstat(fd, &state) != 0 || !S_ISREG(state.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<std::string> ReadRegularFile(const std::filesystem::path& path, size_t maxBytes, struct stat* info) {
    struct stat own {};
    struct stat& state = info ? *info : own;
    const int fd = OpenRegularFile(path, &state);
    if (fd < 0) return std::nullopt;
    std::string bytes;
    bool whole = state.st_size >= 0 && static_cast<size_t>(state.st_size) <= maxBytes;
    char buffer[65536];
    while (whole) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // Only a read of zero bytes ends the loop with success; an error other than EINTR clears
        // whole.
        if (got == 0) break;
        if (got < 0 && errno == EINTR) continue;
        if (got > 0) bytes.append(buffer, static_cast<size_t>(got));
        // A file that grew past the bound while it was read is refused as well.
        whole = got > 0 && bytes.size() <= maxBytes;
    }
    ::close(fd);
    if (!whole) return std::nullopt;
    return bytes;
}

}  // namespace platform
