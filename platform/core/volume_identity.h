// Which mount of which volume a folder lies on: a card's root is taken as it was when the card was opened, so that
// nothing is written once that card is gone while its folder stays behind, as a mount point often outlives the
// volume that was mounted on it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace platform {

struct VolumeId {
    uint64_t device = 0;
    uint64_t mountId = 0;  // never reused where the kernel numbers mounts so (Linux 6.8 on)
    bool operator==(const VolumeId&) const = default;
};

// Two readings of one folder are equal only while the same mount holds it: once its volume was unmounted (lazily
// too, the folder left on the disk beneath) or another volume was mounted there, the folder reads differently.
// nullopt when the folder cannot be read.
std::optional<VolumeId> VolumeOf(const std::filesystem::path& folder);

}  // namespace platform
