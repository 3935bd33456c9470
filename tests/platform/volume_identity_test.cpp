#include "platform/core/volume_identity.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "tests/support/small_volume.h"
#include "tests/support/temp_folder.h"

namespace platform {

void PrintTo(const VolumeId& volume, std::ostream* out) {
    *out << "device " << volume.device << ", mount " << volume.mountId << ", disk sequence " << volume.diskSequence
         << ", root born " << volume.rootBornSeconds << "." << volume.rootBornNanoseconds;
}

namespace {

namespace fs = std::filesystem;

constexpr size_t kVolumeBytes = 64 * 1024;
constexpr size_t kVolumeFiles = 16;

// Mount numbers asked as this kernel gives them, then as a kernel before 6.8 answers (which hands a new mount the
// number of one gone): each time a folder reads as the mount that holds it now.
class VolumeIdentityTest : public ::testing::TestWithParam<bool> {
protected:
    VolumeIdentityTest() { AskMountNumbersAsBeforeLinux68(GetParam()); }
    ~VolumeIdentityTest() override { AskMountNumbersAsBeforeLinux68(false); }
};

INSTANTIATE_TEST_SUITE_P(MountNumbers, VolumeIdentityTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "AsBeforeLinux68" : "AsThisKernelGives"; });

TEST_P(VolumeIdentityTest, AFolderReadsAsTheMountThatHoldsItNow) {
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

        // Another card mounted in its place, once the first is gone altogether. A card is not pulled and another
        // put in within one tick of the kernel's coarse clock, which stamps the birth of a volume without a disk.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(testsupport::MountSmallVolume(card, kVolumeBytes, kVolumeFiles));
        const std::optional<VolumeId> next = VolumeOf(card);
        EXPECT_NE(next, beneath);
        EXPECT_NE(next, opened);
    });
    if (!mounted) GTEST_SKIP() << "a small volume cannot be mounted here: mounting needs root";
}

// Two card images in turn on one loop device at one folder, as two cards in one reader: the device is the same, and
// an older kernel gives the second mount the first one's number; the two still read apart.
TEST_P(VolumeIdentityTest, TwoCardsInOneReaderReadApart) {
    testsupport::TempFolder images;
    const std::vector<fs::path> cards = {images / "a.img", images / "b.img"};
    for (const fs::path& image : cards) {
        std::ofstream(image).close();
        fs::resize_file(image, 4 << 20);
        const std::string make = "mkfs.ext4 -q -F " + image.string() + " >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) GTEST_SKIP() << "mkfs.ext4 is not there";
    }
    const fs::path folder = images / "card";
    fs::create_directory(folder);
    std::vector<std::optional<VolumeId>> read;
    const bool done = testsupport::WithPrivateMounts([&] {
        testsupport::LoopDevice reader;
        for (const fs::path& image : cards) {
            if (!reader.Insert(image) || !testsupport::MountCard(reader.Device(), folder, "ext4")) return;
            read.push_back(VolumeOf(folder));
            ASSERT_TRUE(testsupport::UnmountLazily(folder));
            ASSERT_TRUE(reader.Eject());
        }
    });
    if (!done || read.size() < cards.size()) GTEST_SKIP() << "a loop device cannot be used here: it needs root";
    ASSERT_TRUE(read[0] && read[1]);
    EXPECT_EQ(read[0]->device, read[1]->device);
    if (GetParam()) {
        EXPECT_EQ(read[0]->mountId, read[1]->mountId);
    }
    EXPECT_NE(read[0], read[1]);
}

}  // namespace
}  // namespace platform
