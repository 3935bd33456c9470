// vantor2-format-image IMAGE format|restore [--type 0|1]: runs the card format tool's steps on a disk image file,
// as they run on a card once the user confirmed it. format writes the card image of the card type, formats its
// volume and writes the recorder's layout behind it; restore wipes the layout and leaves one FAT32 volume over the
// whole image. Only regular files are taken, and an image is never grown: one too small for a layout is refused.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "engine/card/card_geometry.h"
#include "platform/core/raw_disk.h"
#include "ui/storage/core/card_jobs.h"

namespace {

// The number the image is read through.
constexpr int kImageDisk = 0;

int Usage(const char* program) {
    std::fprintf(stderr, "usage: %s IMAGE format|restore [--type 0|1]\n", program);
    return 2;
}

const char* StopText(CardJobStop stop) {
    switch (stop) {
    case CardJobStop::None: return "done";
    case CardJobStop::TooLowSpace: return "too small for the recorder's layout";
    case CardJobStop::DiskError: return "a write failed";
    case CardJobStop::FormatFailed: return "mkfs.fat failed";
    }
    return "";
}

CardJobResult Format(ImageCardDisk& disk, const CardLayoutPlan& plan, std::atomic<int>& progress) {
    const CardImageResult image = WriteCardImageTries(disk, MakeCardImage(plan.cardType));
    if (!image.written) return {CardJobStop::DiskError, image.openError};
    const std::optional<FatPartition> volume = CardFormatPartition(disk, plan.cardType, true, 1);
    return RunCardFormat(disk, plan, *volume, progress);
}

// Both commands write the layout the plan fixed, and restore wipes it up to its first data block's end; an image is
// never grown. Unlike a card, an image without room for a layout is not restored either. One too small is refused
// before anything is written.
bool RefuseSmallImage(const std::filesystem::path& image, const std::string& command, const CardLayoutPlan& plan) {
    const bool restore = command == "restore";
    const uint64_t needed = restore ? std::max(plan.layoutBytes, plan.WipeBytes()) : plan.layoutBytes;
    if (plan.LayoutFits() && needed <= plan.diskBytes) return false;
    std::printf("%s %s: %s: it holds %llu bytes and needs %llu\n", image.string().c_str(), command.c_str(),
                StopText(CardJobStop::TooLowSpace), static_cast<unsigned long long>(plan.diskBytes),
                static_cast<unsigned long long>(needed));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) return Usage(argv[0]);
    const std::filesystem::path image = argv[1];
    const std::string command = argv[2];
    int cardType = 0;
    if (argc == 5) {
        if (std::strcmp(argv[3], "--type") != 0 || (std::strcmp(argv[4], "0") != 0 && std::strcmp(argv[4], "1") != 0))
            return Usage(argv[0]);
        cardType = argv[4][0] - '0';
    }
    if (command != "format" && command != "restore") return Usage(argv[0]);
    std::error_code error;
    if (!std::filesystem::is_regular_file(image, error)) {
        std::fprintf(stderr, "%s: not a regular file\n", argv[1]);
        return 2;
    }
    platform::RegisterDiskImage(kImageDisk, image);
    engine::LayoutIndex = cardType;
    ImageCardDisk disk(image, kImageDisk);
    const CardLayoutPlan plan = PlanCardLayout(disk, cardType);
    if (RefuseSmallImage(image, command, plan)) return 1;
    std::atomic<int> progress{0};
    const CardJobResult result =
        command == "format" ? Format(disk, plan, progress)
                            : RunCardRestore(disk, plan, CConfigDlg({}, {}),
                                             [] { std::printf("no layout written: too small a card\n"); }, progress);
    std::printf("%s %s: %s", image.string().c_str(), command.c_str(), StopText(result.stop));
    if (result.error != 0) std::printf(" (%d)", result.error);
    std::printf("\n");
    return result.Done() ? 0 : 1;
}
