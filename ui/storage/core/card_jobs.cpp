#include "ui/storage/core/card_jobs.h"

#include "engine/card/card_geometry.h"
#include "engine/card/sto_reader.h"
#include "platform/core/threads.h"

namespace {

constexpr uint16_t kFewestLayoutBlocks = 128;
constexpr uint32_t kStampStep = 5;
constexpr uint32_t kBeforeLayoutMs = 1000;
constexpr double kFormatFactor = 0.9;
constexpr double kRestoreFactor = 0.8;
constexpr double kSettingFilesFactor = 0.899;

CardJobResult Stopped(CardJobStop stop, int error, std::atomic<int>& progress) {
    progress = 0;
    return {stop, error};
}

CardJobResult FormatStopped(int error, std::atomic<int>& progress) {
    return error == kMkfsFailed ? Stopped(CardJobStop::FormatFailed, 0, progress)
                                : Stopped(CardJobStop::DiskError, error, progress);
}

// The header a layout is written with, or nullopt when the card is too small for one.
std::optional<engine::CardHeader> RenewedHeader(int diskNumber) {
    engine::CardHeader header;
    uint32_t stamp = engine::kDefaultFormatStamp;
    if (engine::ReadCardHeadersDated(diskNumber, header, nullptr)) {
        stamp = header.formatStamp() + kStampStep;
    } else if (header.blockCount() <= kFewestLayoutBlocks) {
        return std::nullopt;
    }
    if (!engine::ApplyHeaderGeometry(header.magic(), header.pagesPerBlock(), header.modeFlag())) {
        engine::CStoReader reader;
        reader.handle.OpenDisk(diskNumber, platform::DiskAccess::ReadOnly);
        engine::MakeStampedHeader(reader, header, stamp);
    }
    header.setFormatStamp(stamp);
    return header;
}

}  // namespace

bool CardHasLayoutSpace(int diskNumber) {
    engine::CardHeader header;
    return engine::ReadCardHeadersDated(diskNumber, header, nullptr) || header.blockCount() > kFewestLayoutBlocks;
}

uint64_t CardLayoutSpaceNeeded() {
    return engine::DefaultHeaderDiskBytes(kFewestLayoutBlocks + 1, engine::BlockBytes());
}

CardJobResult WriteCardLayout(CardDisk& disk, int cardType, double factor, const CConfigDlg& settingsWriter,
                              std::atomic<int>& progress) {
    progress = 5;
    if (factor <= kSettingFilesFactor) settingsWriter.WriteDefaultSettingFiles();
    platform::SleepMs(kBeforeLayoutMs);
    std::optional<engine::CardHeader> header = RenewedHeader(disk.DiskNumber());
    if (!header) return Stopped(CardJobStop::TooLowSpace, 0, progress);
    const int error = WriteLayoutRegions(disk, *header, cardType, engine::BlockBytes(), factor, progress);
    if (error != 0) return Stopped(CardJobStop::DiskError, error, progress);
    return {};
}

std::optional<FatPartition> CardFormatPartition(CardDisk& disk, int cardType, bool imageWritten, int partitionNumber) {
    if (imageWritten) {
        const CardVolumeLayout layout = CardImageLayout(cardType);
        return FatPartition{1, layout.firstSector, layout.sectors};
    }
    std::vector<uint8_t> mbr(512);
    platform::RawDisk reader;
    if (!reader.OpenDisk(disk.DiskNumber(), platform::DiskAccess::ReadOnly) || !reader.ReadAt(0, mbr.data(), mbr.size()))
        return std::nullopt;
    const std::optional<FatPartition> partition = PrimaryPartition(mbr, partitionNumber);
    // The layout's zero-fill starts behind the primary header: the volume must end before it.
    const uint64_t layoutStart = engine::LayoutBase(cardType) + engine::kPrimaryHeaderOffset;
    if (!partition || (partition->firstSector + partition->sectors) * 512 > layoutStart) return std::nullopt;
    return partition;
}

CardJobResult RunCardFormat(CardDisk& disk, int cardType, const FatPartition& volume, std::atomic<int>& progress) {
    const std::vector<std::string> options = CardFormatOptions(cardType, volume.firstSector);
    if (const int error = FormatFatPartition(disk, volume, options); error != 0) return FormatStopped(error, progress);
    const CardJobResult layout = WriteCardLayout(disk, cardType, kFormatFactor, CConfigDlg({}, {}), progress);
    if (!layout.Done()) return layout;
    progress = 100;
    return {};
}

CardJobResult RunCardRestore(CardDisk& disk, int cardType, const CConfigDlg& settingsWriter,
                             const std::function<void()>& tooLowSpace, std::atomic<int>& progress) {
    progress = 0;
    const CardJobResult layout = WriteCardLayout(disk, cardType, kRestoreFactor, settingsWriter, progress);
    if (layout.stop == CardJobStop::TooLowSpace) tooLowSpace();
    if (layout.stop == CardJobStop::DiskError) return layout;
    if (const int error = WipeCardLayout(disk, cardType, engine::BlockBytes(), progress); error != 0)
        return Stopped(CardJobStop::DiskError, error, progress);
    if (const int error = WriteRestoreTable(disk); error != 0) return Stopped(CardJobStop::DiskError, error, progress);
    const FatPartition whole = RestorePartition(disk.Size());
    if (const int error = FormatFatPartition(disk, whole, RestoreFormatOptions()); error != 0)
        return FormatStopped(error, progress);
    progress = 100;
    return {};
}
