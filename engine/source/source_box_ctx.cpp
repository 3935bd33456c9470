// Construction, source access and the raw data files of a card index file.
#include "engine/source/source_box_ctx.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <system_error>

#include "engine/control/qlp_ctrl.h"

namespace engine {
namespace {

bool SameNameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

// FAT folders are matched without regard to case.
std::filesystem::path ChildNoCase(const std::filesystem::path& folder, const std::string& name) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (SameNameNoCase(entry.path().filename().string(), name)) return entry.path();
    }
    return folder / name;
}

}  // namespace

CSourceBoxCtx::CSourceBoxCtx(CQlpCtrl* owner) : CSourceCtx(owner) {}

CSourceBoxCtx::~CSourceBoxCtx() { Shutdown(); }

void CSourceBoxCtx::Shutdown() {
    StopAndJoin();
    FinishCopy();
    playList.clear();
}

bool CSourceBoxCtx::IsDriveSource() const { return owner->sourceKind == kSourceDisk; }

// The card index file stands in the root folder of the card's volume, beside its "dcim" folder.
std::filesystem::path CSourceBoxCtx::RawFileFolder() const {
    const std::filesystem::path indexFile(owner->sourcePath);
    return ChildNoCase(indexFile.parent_path(), "dcim");
}

int CSourceBoxCtx::ProbeRawFiles() const {
    std::error_code error;
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(RawFileFolder(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 3 || name.compare(name.size() - 3, 3, "raw") != 0) continue;
        ++count;
        const uintmax_t size = entry.file_size(error);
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
        rawFileNumber = -1;
        char name[16];
        std::snprintf(name, sizeof name, "%08d.raw", number);
        // Reading never creates or changes anything on the card.
        if (!rawFile_.OpenFile(ChildNoCase(RawFileFolder(), name), platform::DiskAccess::ReadOnly)) return false;
        rawFileNumber = number;
    }
    return true;
}

bool CSourceBoxCtx::ReadSource(uint64_t offset, uint8_t* buffer, size_t length) {
    if (owner->sourceKind != kSourceCardIndex) return handle.ReadAt(offset, buffer, length);
    if (offset < kBackupDataOffset) return false;
    const uint64_t rawOffset = offset - kBackupDataOffset;
    if (!SeekRawFile(rawOffset)) return false;
    const uint64_t position = rawFileMode == 2 ? rawOffset : rawOffset % kRawFileBytes;
    return rawFile_.ReadAt(position, buffer, length);
}

}  // namespace engine
