// Which volume, and which mount of it, a folder lies on: a card's root is taken as it was when the card was opened,
// so that nothing is written once that card is gone while its folder stays behind, as a mount point often outlives
// the volume that was mounted on it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

// The device and mount number alone do not tell two cards apart on a kernel before 6.8: it hands a new mount the
// number of one gone, and a second card in the same reader has the same device. The disk's sequence number, which
// the kernel raises whenever a disk's medium changes or a loop device takes another file (Linux 5.15 on), does; a
// volume without a disk (tmpfs) has none, and the birth time of the mount's root folder tells one of its mounts from
// the next. Reading both costs two small reads, and neither changes while the card stays in.
struct VolumeId {
    uint64_t device = 0;
    uint64_t mountId = 0;       // never reused where the kernel numbers mounts so (Linux 6.8 on)
    uint64_t diskSequence = 0;  // 0 for a volume without a disk, or a kernel without the number
    int64_t rootBornSeconds = 0;  // 0 where the file system keeps no birth time
    uint32_t rootBornNanoseconds = 0;
    bool operator==(const VolumeId&) const = default;
};

// Two readings of folders of one mount are equal only while the same mount holds them: once its volume was
// unmounted (lazily too, the folder left on the disk beneath) or another volume was mounted there, the folder reads
// differently. nullopt when the folder cannot be read.
std::optional<VolumeId> VolumeOf(const std::filesystem::path& folder);

// The same of a folder open at fd (opened with O_PATH or to read).
std::optional<VolumeId> VolumeOfOpenFolder(int fd);

// For tests only: true makes VolumeOf and VolumeOfOpenFolder ask for mount numbers as a kernel before 6.8 answers,
// with numbers that a later mount takes over. The program never calls it.
void AskMountNumbersAsBeforeLinux68(bool asBefore);

}  // namespace platform
