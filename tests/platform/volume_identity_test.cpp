#include "platform/core/volume_identity.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/support/small_volume.h"
#include "tests/support/temp_folder.h"

namespace platform {

void PrintTo(const VolumeId& volume, std::ostream* out) {
    *out << "device " << volume.device << ", mount " << volume.mountId;
}

namespace {

namespace fs = std::filesystem;

constexpr size_t kVolumeBytes = 64 * 1024;
constexpr size_t kVolumeFiles = 16;

// Whether this kernel numbers mounts without ever reusing a number (Linux 6.8 on).
bool KernelNumbersMountsUniquely() {
    struct statx info {};
    return ::statx(AT_FDCWD, "/", 0, 0x4000U, &info) == 0 && (info.stx_mask & 0x4000U) != 0;
}

TEST(VolumeIdentityTest, AFolderReadsAsTheMountThatHoldsItNow) {
    testsupport::TempFolder plain;
    EXPECT_TRUE(VolumeOf(plain.path()));
    EXPECT_FALSE(VolumeOf(plain / "missing"));
    EXPECT_FALSE(VolumeOf(""));

    const bool mounted = testsupport::OnSmallVolume(kVolumeBytes, kVolumeFiles, [](const fs::path& card) {
        const std::optional<VolumeId> beneath = VolumeOf(card.parent_path());
        const std::optional<VolumeId> opened = VolumeOf(card);
        ASSERT_TRUE(beneath);
        ASSERT_TRUE(opened);
        EXPECT_NE(opened, beneath);
        fs::create_directory(card / "setting");
        EXPECT_EQ(VolumeOf(card / "setting"), opened);
        EXPECT_EQ(VolumeOf(card), opened);

        // Pulled: the folder is left on the disk beneath.
        ASSERT_TRUE(testsupport::UnmountLazily(card));
        EXPECT_EQ(VolumeOf(card), beneath);

        // Another card mounted in its place, once the first is gone altogether.
        ASSERT_TRUE(testsupport::MountSmallVolume(card, kVolumeBytes, kVolumeFiles));
        const std::optional<VolumeId> next = VolumeOf(card);
        EXPECT_NE(next, beneath);
        // An older kernel may give the new mount the number, and the new volume the device, of the ones gone.
        if (KernelNumbersMountsUniquely()) EXPECT_NE(next, opened);
    });
    if (!mounted) GTEST_SKIP() << "a small volume cannot be mounted here: mounting needs root";
}

}  // namespace
}  // namespace platform
