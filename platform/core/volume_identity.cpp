#include "platform/core/volume_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <string>

namespace platform {
namespace {

// The kernel's mount number that is never given to another mount; older kernels give only one that a later mount
// may take over once the first is gone. Not named by every C library's headers yet.
constexpr unsigned kUniqueMountId = 0x4000U;
// A mount's root folder; not named by every C library's headers yet (Linux 5.8 on).
constexpr uint64_t kAttributeMountRoot = 0x2000U;
// Deeper than any folder a card's root lies in: the walk to the mount's root stops there.
constexpr int kDeepestFolder = 64;

std::atomic<bool> g_asBeforeLinux68{false};

bool Ask(int fd, const char* path, int flags, struct statx& info) {
    const unsigned mask =
        STATX_MNT_ID | STATX_BTIME | (g_asBeforeLinux68.load(std::memory_order_relaxed) ? 0U : kUniqueMountId);
    return ::statx(fd, path, flags, mask, &info) == 0;
}

// The sequence number of the disk that holds a block device, that of the whole disk for a partition; 0 without one.
uint64_t DiskSequence(unsigned major, unsigned minor) {
    if (major == 0) return 0;  // no block device: tmpfs and its kind
    const std::string device = "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    for (const std::string& file : {device + "/diskseq", device + "/../diskseq"}) {
        uint64_t sequence = 0;
        if (std::ifstream(file) >> sequence) return sequence;
    }
    return 0;
}

// The birth time of the root folder of the mount that holds the folder at fd (closed here).
void TakeRootBirth(int fd, VolumeId& volume) {
    for (int depth = 0; fd >= 0 && depth < kDeepestFolder; ++depth) {
        struct statx info {};
        if (!Ask(fd, "", AT_EMPTY_PATH, info)) break;
        if ((info.stx_attributes_mask & kAttributeMountRoot) == 0 || (info.stx_attributes & kAttributeMountRoot)) {
            if (info.stx_mask & STATX_BTIME) {
                volume.rootBornSeconds = info.stx_btime.tv_sec;
                volume.rootBornNanoseconds = info.stx_btime.tv_nsec;
            }
            break;
        }
        const int parent = ::openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = parent;
    }
    if (fd >= 0) ::close(fd);
}

}  // namespace

std::optional<VolumeId> VolumeOfOpenFolder(int fd) {
    struct statx info {};
    if (!Ask(fd, "", AT_EMPTY_PATH, info)) return std::nullopt;
    VolumeId volume{makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_mnt_id,
                    DiskSequence(info.stx_dev_major, info.stx_dev_minor)};
    TakeRootBirth(::openat(fd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC), volume);
    return volume;
}

std::optional<VolumeId> VolumeOf(const std::filesystem::path& folder) {
    if (folder.empty()) return std::nullopt;
    const int fd = ::open(folder.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<VolumeId> volume = VolumeOfOpenFolder(fd);
    ::close(fd);
    return volume;
}

void AskMountNumbersAsBeforeLinux68(bool asBefore) { g_asBeforeLinux68.store(asBefore); }

}  // namespace platform
