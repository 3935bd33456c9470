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

CardJobResult Format(ImageCardDisk& disk, int cardType, std::atomic<int>& progress) {
    const CardImageResult image = WriteCardImageTries(disk, MakeCardImage(cardType));
    if (!image.written) return {CardJobStop::DiskError, image.openError};
    const std::optional<FatPartition> volume = CardFormatPartition(disk, cardType, true, 1);
    return RunCardFormat(disk, cardType, *volume, progress);
}

// Both commands write up to the layout's end, and an image is never grown. A layout also needs more blocks than the
// fewest the format tool takes: an image that holds none yet must be large enough to count them. One too small is
// refused before anything is written.
bool RefuseSmallImage(const std::filesystem::path& image, const std::string& command, int cardType) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(image, error);
    uint64_t needed = CardLayoutEnd(cardType, engine::BlockBytes());
    if (!CardHasLayoutSpace(kImageDisk)) needed = std::max(needed, CardLayoutSpaceNeeded());
    if (!error && size >= needed) return false;
    std::printf("%s %s: %s: it holds %ju bytes and needs %llu\n", image.string().c_str(), command.c_str(),
                StopText(CardJobStop::TooLowSpace), size, static_cast<unsigned long long>(needed));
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
    if (RefuseSmallImage(image, command, cardType)) return 1;
    ImageCardDisk disk(image, kImageDisk);
    std::atomic<int> progress{0};
    const CardJobResult result =
        command == "format" ? Format(disk, cardType, progress)
                            : RunCardRestore(disk, cardType, CConfigDlg({}, {}),
                                             [] { std::printf("no layout written: too small a card\n"); }, progress);
    std::printf("%s %s: %s", image.string().c_str(), command.c_str(), StopText(result.stop));
    if (result.error != 0) std::printf(" (%d)", result.error);
    std::printf("\n");
    return result.Done() ? 0 : 1;
}
