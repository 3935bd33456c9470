#include "platform/core/card_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace platform {

CardFolder::CardFolder(std::filesystem::path root) : root_(std::move(root)), volume_(VolumeOf(root_)) {}

CardFolder::CardFolder(std::filesystem::path root, std::optional<VolumeId> volume)
    : root_(std::move(root)), volume_(volume) {}

std::optional<OpenCardFolder> OpenCardFolder::Open(const CardFolder& card) {
    if (card.Empty()) return std::nullopt;
    const int fd = ::open(card.Root().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    OpenCardFolder opened(fd, card.Root());
    if (card.Volume() && VolumeOfOpenFolder(fd) != card.Volume()) return std::nullopt;
    return opened;
}

// The descriptor's entry of the calling thread's own view of the process: it holds the descriptor, and a thread
// with a mount table of its own still finds /proc in it.
OpenCardFolder::OpenCardFolder(int fd, std::filesystem::path root)
    : fd_(fd), root_(std::move(root)), path_("/proc/thread-self/fd/" + std::to_string(fd)) {}

OpenCardFolder::OpenCardFolder(OpenCardFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), root_(std::move(other.root_)), path_(std::move(other.path_)) {}

OpenCardFolder::~OpenCardFolder() {
    if (fd_ >= 0) ::close(fd_);
}

bool OpenCardFolder::StillAtRoot() const {
    const std::optional<VolumeId> opened = VolumeOfOpenFolder(fd_);
    return opened && VolumeOf(root_) == opened;
}

}  // namespace platform
