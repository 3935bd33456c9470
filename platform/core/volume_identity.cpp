#include "platform/core/volume_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace platform {
namespace {

// The kernel's mount number that is never given to another mount; older kernels give only one that a later mount
// may take over once the first is gone. Not named by every C library's headers yet.
constexpr unsigned kUniqueMountId = 0x4000U;

}  // namespace

std::optional<VolumeId> VolumeOf(const std::filesystem::path& folder) {
    struct statx info {};
    if (::statx(AT_FDCWD, folder.c_str(), 0, STATX_MNT_ID | kUniqueMountId, &info) != 0) return std::nullopt;
    return VolumeId{makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_mnt_id};
}

}  // namespace platform
