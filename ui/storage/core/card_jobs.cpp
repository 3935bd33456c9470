#include "ui/storage/core/card_jobs.h"

#include <algorithm>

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

// Where the layout a header describes ends: its last block, and the end of the first data block of layout 0, up to
// which the zero-fill reaches whatever the card type.
uint64_t LayoutEnd(const engine::CardHeader& header, int cardType, uint64_t blockBytes) {
    const uint64_t lastBlockEnd =
        engine::LayoutBase(cardType) + engine::kDataAreaOffset + uint64_t(header.blockCount()) * blockBytes;
    return std::max(lastBlockEnd, CardLayoutEnd(0, blockBytes));
}

// The header a disk without a layout gets: its blocks counted from the disk's size in the geometry the header names
// (the initial one: 'oooo' with no pages per block), whatever geometry a damaged header sector made current; stamp
// 10000.
engine::CardHeader NewCardHeader(int diskNumber) {
    engine::CStoReader reader;
    reader.geometry = engine::CardGeometry{};
    reader.handle.OpenDisk(diskNumber, platform::DiskAccess::ReadOnly);
    engine::CardHeader header;
    engine::MakeStampedHeader(reader, header, engine::kDefaultFormatStamp);
    return header;
}

}  // namespace

uint64_t CardLayoutPlan::WipeBytes() const { return CardLayoutEnd(cardType, engine::BlockBytes(geometry)); }

CardLayoutPlan PlanCardLayout(CardDisk& disk, int cardType) {
    CardLayoutPlan plan;
    plan.cardType = cardType;
    plan.diskBytes = disk.Size();
    // The header read starts from the initial geometry: another card's must not size this one.
    engine::SetCurrentCardGeometry({});
    engine::CardHeader header;
    const engine::ValidHeaderCopies valid = engine::ReadValidHeaderCopiesDated(disk.DiskNumber(), header);
    // No reader opens a layout of 0 blocks: such a header is no more kept than a damaged one.
    const bool kept = valid != engine::ValidHeaderCopies::None && header.blockCount() > 0;
    const bool bothValid = valid == engine::ValidHeaderCopies::Both;
    if (!kept) header = NewCardHeader(disk.DiskNumber());
    else header.setFormatStamp(bothValid ? header.formatStamp() + kStampStep : engine::kDefaultFormatStamp);
    engine::ApplyHeaderGeometry(plan.geometry, header.magic(), header.pagesPerBlock(), header.modeFlag());
    engine::SetCurrentCardGeometry(plan.geometry);
    if (!kept && header.blockCount() <= kFewestLayoutBlocks) {
        plan.layoutBytes = engine::DefaultHeaderDiskBytes(kFewestLayoutBlocks + 1, engine::BlockBytes(plan.geometry));
        return plan;
    }
    plan.header = header;
    plan.layoutBytes = LayoutEnd(header, cardType, engine::BlockBytes(plan.geometry));
    return plan;
}

CardJobResult WriteCardLayout(CardDisk& disk, const CardLayoutPlan& plan, double factor,
                              const CConfigDlg& settingsWriter, std::atomic<int>& progress) {
    progress = 5;
    if (factor <= kSettingFilesFactor) settingsWriter.WriteDefaultSettingFiles();
    platform::SleepMs(kBeforeLayoutMs);
    if (!plan.LayoutFits()) return Stopped(CardJobStop::TooLowSpace, 0, progress);
    engine::CardHeader header = *plan.header;
    const int error =
        WriteLayoutRegions(disk, header, plan.cardType, engine::BlockBytes(plan.geometry), factor, progress);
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

CardJobResult RunCardFormat(CardDisk& disk, const CardLayoutPlan& plan, const FatPartition& volume,
                            std::atomic<int>& progress) {
    if (!plan.LayoutFits()) return Stopped(CardJobStop::TooLowSpace, 0, progress);
    const std::vector<std::string> options = CardFormatOptions(plan.cardType, volume.firstSector);
    if (const int error = FormatFatPartition(disk, volume, options); error != 0) return FormatStopped(error, progress);
    const CardJobResult layout = WriteCardLayout(disk, plan, kFormatFactor, CConfigDlg({}, {}), progress);
    if (!layout.Done()) return layout;
    progress = 100;
    return {};
}

CardJobResult RunCardRestore(CardDisk& disk, const CardLayoutPlan& plan, const CConfigDlg& settingsWriter,
                             const std::function<void()>& tooLowSpace, std::atomic<int>& progress) {
    progress = 0;
    if (!plan.WipeFits()) return Stopped(CardJobStop::TooLowSpace, 0, progress);
    const CardJobResult layout = WriteCardLayout(disk, plan, kRestoreFactor, settingsWriter, progress);
    if (layout.stop == CardJobStop::TooLowSpace) tooLowSpace();
    if (layout.stop == CardJobStop::DiskError) return layout;
    if (const int error = WipeCardLayout(disk, plan.cardType, engine::BlockBytes(plan.geometry), progress); error != 0)
        return Stopped(CardJobStop::DiskError, error, progress);
    if (const int error = WriteRestoreTable(disk); error != 0) return Stopped(CardJobStop::DiskError, error, progress);
    const FatPartition whole = RestorePartition(disk.Size());
    if (const int error = FormatFatPartition(disk, whole, RestoreFormatOptions()); error != 0)
        return FormatStopped(error, progress);
    progress = 100;
    return {};
}
