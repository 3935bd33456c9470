// Construction, source access and the raw data files of a card index file.
#include "engine/source/source_box_ctx.h"

#include <cstdio>
#include <optional>
#include <system_error>

#include "engine/control/qlp_ctrl.h"
#include "platform/core/card_entry.h"
#include "platform/core/folder_path.h"

namespace engine {

// Serves reads of the source by absolute offset. A card index source is mapped onto numbered raw
// files opened one at a time, while the other kinds read straight from the handle. ReadSource
// strips the data offset, SeekRawFile opens the matching file, and both rely on rawFileMode
// already being set.
CSourceBoxCtx::CSourceBoxCtx(CQlpCtrl* owner) : CSourceCtx(owner) {}

CSourceBoxCtx::~CSourceBoxCtx() { Shutdown(); }

void CSourceBoxCtx::Shutdown() {
    // The reader must have returned first, since it writes the copy state that FinishCopy
    // completes and resets.
    StopAndJoin();
    FinishCopy();
    playList.clear();
}

bool CSourceBoxCtx::IsDriveSource() const { return owner->sourceKind == kSourceDisk; }

// The card index file stands in the root folder of the card's volume, beside its "dcim" folder.
std::optional<std::filesystem::path> CSourceBoxCtx::RawFileFolder() const {
    const std::filesystem::path indexFile(owner->sourcePath);
    return platform::CardEntry(indexFile.parent_path(), "dcim");
}

// Returns 1 for two or more raw files, 2 for a single one and -1 for none or no folder.
int CSourceBoxCtx::ProbeRawFiles() const {
    const std::optional<std::filesystem::path> folder = RawFileFolder();
    if (!folder) return -1;
    int count = 0;
    for (const std::filesystem::directory_entry& entry : platform::FolderEntries(*folder)) {
        const std::string name = entry.path().filename().string();
        // The length test keeps size() - 3 from wrapping around on short names.
        if (name.size() < 3 || name.compare(name.size() - 3, 3, "raw") != 0) continue;
        ++count;
        std::error_code error;
        const uintmax_t size = entry.file_size(error);
        // An oversized file ends the count, so one met first gives 2. A file whose size cannot be
        // read still counts.
        if (!error && size > kRawFileBytes) break;
    }
    if (count >= 2) return 1;
    return count == 1 ? 2 : -1;
}

bool CSourceBoxCtx::SeekRawFile(uint64_t offset) {
    const bool single = rawFileMode == 2;
    const int number = single ? 1 : int(1 + offset / kRawFileBytes);
    if (number != rawFileNumber || !rawFile_.IsOpen()) {
        rawFile_.Close();
        // Forgotten before the open, so a failure leaves no stale number behind.
        rawFileNumber = -1;
        char name[16];
        std::snprintf(name, sizeof name, "%08d.raw", number);
        // Reading never creates or changes anything on the card.
        const std::optional<std::filesystem::path> folder = RawFileFolder();
        const std::optional<std::filesystem::path> file = folder ? platform::CardEntry(*folder, name) : std::nullopt;
        if (!file || !rawFile_.OpenFile(*file, platform::DiskAccess::ReadOnly)) return false;
        rawFileNumber = number;
    }
    return true;
}

bool CSourceBoxCtx::ReadSource(uint64_t offset, uint8_t* buffer, size_t length) {
    if (owner->sourceKind != kSourceCardIndex) return handle.ReadAt(offset, buffer, length);
    if (offset < kBackupDataOffset) return false;
    const uint64_t rawOffset = offset - kBackupDataOffset;
    if (!SeekRawFile(rawOffset)) return false;
    // Offset 0x42000000 gives rawOffset 0x40000000: file 2 at position 0, or position 0x40000000
    // in mode 2.
    const uint64_t position = rawFileMode == 2 ? rawOffset : rawOffset % kRawFileBytes;
    return rawFile_.ReadAt(position, buffer, length);
}

}  // namespace engine
