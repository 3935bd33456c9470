// Opening a source, parsing its index into the list of recordings, completing the newest recording from its
// page trailers, and walking the list.
#include <algorithm>

#include "engine/card/byte_order.h"
#include "engine/card/card_dates.h"
#include "engine/control/qlp_ctrl.h"
#include "engine/source/page_trailers.h"
#include "engine/source/parallel_reads.h"
#include "engine/source/source_box_ctx.h"

namespace engine {
namespace {

constexpr uint8_t kSkipRecordClass = 4;
constexpr int kScanMissLimit = 2;

void Remove(std::vector<IndexRecord*>& list, const IndexRecord* record) {
    list.erase(std::remove(list.begin(), list.end(), record), list.end());
}

// Why a disk's header sectors were refused: a layout magic in the primary sector makes it a card whose header is
// damaged, anything else is no card at all.
OpenFailure HeaderFailure(int disk) {
    platform::RawDisk reader;
    SectorBytes sector{};
    if (!reader.OpenDisk(disk, platform::DiskAccess::ReadOnly) ||
        !reader.ReadAt(LayoutBase(LayoutIndex) + kPrimaryHeaderOffset, sector.data(), sector.size()))
        return OpenFailure::UnreadableHeader;
    CardGeometry scratch = CurrentCardGeometry();
    const bool known = ApplyHeaderGeometry(scratch, LoadLe32(&sector[0]), LoadLe16(&sector[0x01A]), sector[0x016]);
    return known ? OpenFailure::UnreadableHeader : OpenFailure::NotACard;
}

// The records in the order of their start times, those of equal starts in the order they came. The slots of a card
// are a ring, written on from the oldest recording's: the list is mostly in order already, or two runs in order of
// which the second starts before the first, which need no sorting.
template <class StartOf>
std::vector<IndexRecord*> SortedByStart(std::vector<IndexRecord*> list, const StartOf& startOf) {
    const auto earlier = [&](const IndexRecord* a, const IndexRecord* b) { return startOf(a) < startOf(b); };
    const auto firstRunEnd = std::is_sorted_until(list.begin(), list.end(), earlier);
    if (firstRunEnd == list.end()) return list;
    if (std::is_sorted(firstRunEnd, list.end(), earlier) && earlier(list.back(), list.front())) {
        std::rotate(list.begin(), firstRunEnd, list.end());
        return list;
    }
    std::stable_sort(list.begin(), list.end(), earlier);
    return list;
}

}  // namespace

bool CompareIndexStart(const IndexRecord* a, const IndexRecord* b) {
    return LocalTimeFromDateBytes(a->startDate()) < LocalTimeFromDateBytes(b->startDate());
}

IndexRecord* CSourceBoxCtx::OpenIndex() {
    WaitForStoppedReader();
    walkCursor = 0;
    openFailure = OpenFailure::None;
    if (handle.IsOpen()) {
        if (!playList.empty()) return playList.front();
        if (recordList.empty()) openFailure = OpenFailure::NoRecordings;
        return recordList.empty() ? nullptr : recordList.front();
    }
    uint32_t count = 0;
    openFailure = OpenSourceHandle(count, indexOffset_, dataStart_);
    if (openFailure != OpenFailure::None) return nullptr;
    const auto refuse = [this](OpenFailure failure) -> IndexRecord* {
        Close();
        openFailure = failure;
        return nullptr;
    };
    const int32_t kind = owner->sourceKind;
    // A card's second index copy must be readable too, but the list is built from the first.
    std::optional<uint64_t> secondCopy;
    if (kind == kSourceDisk || kind == kSourceCardIndex) secondCopy = LayoutBase(layoutIndex) + kSecondIndexOffset;
    std::optional<std::vector<IndexRecord*>> parsed = ParseIndex(count, indexOffset_, dataStart_, secondCopy);
    if (!parsed) return refuse(OpenFailure::UnreadableIndex);
    if (kind == kSourceCardIndex) rawFileMode = ProbeRawFiles();
    if (secondCopy) {
        recordList = std::move(*parsed);
        if (!RebuildNewestRecord(dataStart_, indexOffset_)) return refuse(OpenFailure::NoRecordings);
    } else {
        if (parsed->empty()) return refuse(OpenFailure::NoRecordings);
        recordList = std::move(*parsed);
    }
    if (recordList.empty()) openFailure = OpenFailure::NoRecordings;
    return recordList.empty() ? nullptr : recordList.front();
}

OpenFailure CSourceBoxCtx::OpenSourceHandle(uint32_t& count, uint64_t& indexOffset, uint64_t& dataStart) {
    const int32_t kind = owner->sourceKind;
    const uint64_t base = LayoutBase(layoutIndex);
    path = owner->sourcePath;
    if (kind == kSourceRawBackup || kind == kSourceTsFile) {
        if (!handle.OpenFile(path, platform::DiskAccess::ReadOnly)) return OpenFailure::NoSuchSource;
        headerSector.fill(0);
        handle.ReadAt(kBackupHeaderSectorOffset, headerSector.data(), headerSector.size());
        if (!ApplyHeaderGeometry(geometry, LoadLe32(&headerSector[0]), LoadLe16(&headerSector[0x01A]),
                                 headerSector[0x016])) {
            CloseSource();
            return OpenFailure::NotACard;
        }
        count = kFileSourceRecordCount;
        indexOffset = 0;
        dataStart = kBackupDataOffset;
        return OpenFailure::None;
    }
    // An empty string or a disk number the disk table cannot address names nothing; other kinds are not cards.
    if (kind == kSourceNone) return OpenFailure::NoSuchSource;
    if (kind != kSourceDisk && kind != kSourceCardIndex) return OpenFailure::NotACard;
    // An index file names its card's disk through the host, which the caller sets after OpenSource.
    const std::optional<int> disk = DiskNumberOfHost(owner->sourceHost);
    if (!disk) return OpenFailure::NoSuchSource;
    const bool opened = kind == kSourceDisk ? handle.OpenDisk(*disk, platform::DiskAccess::ReadOnly)
                                            : handle.OpenFile(path, platform::DiskAccess::ReadOnly);
    if (!opened) return OpenFailure::NoSuchSource;
    CardHeader scratch;
    ReadCardHeaders(*disk, scratch, &headerSector);
    if (!ReadCardHeadersDated(*disk, header, &headerRaw, &geometry)) {
        CloseSource();
        return HeaderFailure(*disk);
    }
    if (kind == kSourceDisk && header.blockCount() == 0) {
        CloseSource();
        return OpenFailure::UnreadableHeader;
    }
    if (kind == kSourceDisk) {
        count = header.blockCount();
        indexOffset = base + kFirstIndexOffset;
        dataStart = base + kDataAreaOffset;
    } else {
        count = kFileSourceRecordCount;
        indexOffset = kIndexFileIndexOffset;
        dataStart = kBackupDataOffset;
    }
    return OpenFailure::None;
}

bool CSourceBoxCtx::AcceptIndexRecord(const uint8_t* raw, IndexRecord& record, CardGeometry& recordGeometry) const {
    const bool known = ApplyIndexGeometry(recordGeometry, LoadLe32(raw));
    const uint32_t sequence = LoadBe32(raw + 0x004);
    if (IsDriveSource()) {
        if (!known) return false;
        const uint32_t stamp = header.formatStamp();
        const bool sameStamp = LoadBe32(raw + 0x1F8) == stamp || LoadLe32(raw + 0x1F8) == stamp;
        if (!sameStamp || sequence == 0) record.setEventClass(kSkipRecordClass);
    } else if (!known || sequence == 0) {
        record.setEventClass(kSkipRecordClass);
    }
    return record.eventClass() != kSkipRecordClass;
}

std::vector<CSourceBoxCtx::IndexRun> CSourceBoxCtx::PlanIndexRuns(uint32_t count) const {
    constexpr size_t kChunkSlots = kReadChunkBytes / kSectorBytes;
    std::vector<IndexRun> runs;
    for (size_t slot = 0; slot < count; slot += kChunkSlots) {
        IndexRun& run = runs.emplace_back();
        run.firstSlot = slot;
        run.slotCount = std::min<size_t>(kChunkSlots, count - slot);
        run.from = geometry;
    }
    return runs;
}

CSourceBoxCtx::ParsedSlot CSourceBoxCtx::ParseIndexSlot(IndexRun& run, size_t slot, const uint8_t* raw,
                                                        uint64_t indexOffset, uint64_t dataStart) {
    IndexRecord& record = indexRecords_.Make(slot);
    record.AssignCardBytes(std::span<const uint8_t, kSectorBytes>(raw, kSectorBytes));
    ParsedSlot parsed;
    if (!AcceptIndexRecord(raw, record, run.reached)) return parsed;
    FillBookkeeping(record, slot, indexOffset, dataStart, run.reached);
    if (run.reached.legacyPages == 0) {
        const uint32_t start = LoadLe32(raw + 0x0CC);
        const uint32_t end = LoadLe32(raw + 0x0DC);
        record.setStartDate(DateBytesFromNewFormat(start));
        record.setEndDate(DateBytesFromNewFormat(end));
        parsed.slotted = true;
        if (start == 0 || end == 0) return parsed;
    }
    parsed.listed = true;
    parsed.start = run.localTimes.Convert(record.startDate());
    return parsed;
}

bool CSourceBoxCtx::ParseIndexRuns(std::span<IndexRun> runs, platform::HugePageArray<ParsedSlot>& parsed,
                                   uint64_t indexOffset, uint64_t dataStart, std::optional<uint64_t> secondCopy) {
    if (runs.empty()) return true;
    for (IndexRun& run : runs) run.reached = run.from;
    const size_t firstSlot = runs.front().firstSlot;
    const size_t slotCount = runs.back().firstSlot + runs.back().slotCount - firstSlot;
    std::vector<ByteRange> ranges{{indexOffset + firstSlot * kSectorBytes, slotCount * kSectorBytes}};
    if (secondCopy) ranges.push_back({*secondCopy, parsed.size() * uint64_t(kSectorBytes)});
    // Each run is one chunk of the first copy.
    const auto take = [&](size_t range, uint64_t position, std::span<const uint8_t> bytes) {
        if (range != 0) return;
        IndexRun& run = runs[size_t(position / kReadChunkBytes)];
        for (size_t at = 0; at < bytes.size(); at += kSectorBytes) {
            const size_t slot = run.firstSlot + at / kSectorBytes;
            parsed.Make(slot) = ParseIndexSlot(run, slot, &bytes[at], indexOffset, dataStart);
        }
    };
    // Three threads parse while the caller's thread reads (an index of one chunk is parsed by the caller alone); most
    // of their time goes into the system's first touch of the records' memory.
    constexpr size_t kParsers = 3;
    return ReadRangesToTakers(handle, ranges, take, runs.size() > 1 ? kParsers : 0);
}

std::optional<std::vector<IndexRecord*>> CSourceBoxCtx::ParseIndex(uint32_t count, uint64_t indexOffset,
                                                                   uint64_t dataStart,
                                                                   std::optional<uint64_t> secondCopy) {
    if (count != indexCapacity) {
        recordList.clear();
        playList.clear();
        slotList.clear();
        // Room for every slot, never moved while the lists point into it; each record is made by the thread that
        // parses it rather than zeroed first.
        indexRecords_.Allocate(count);
        indexCapacity = count;
    }
    slotList.clear();
    // Filled slot by slot by the threads, then read once: no list grows or is freed while they run.
    platform::HugePageArray<ParsedSlot> parsed;
    parsed.Allocate(count);
    std::vector<IndexRun> runs = PlanIndexRuns(count);
    if (!ParseIndexRuns(runs, parsed, indexOffset, dataStart, secondCopy)) return std::nullopt;
    // A record magic of the 16-KiB layouts sets the geometry of the records after it: a run parsed from another
    // geometry than the runs before it left is parsed again from theirs.
    CardGeometry reached = geometry;
    for (IndexRun& run : runs) {
        if (run.from != reached) {
            run.from = reached;
            if (!ParseIndexRuns(std::span<IndexRun>(&run, 1), parsed, indexOffset, dataStart, std::nullopt))
                return std::nullopt;
        }
        reached = run.reached;
    }
    geometry = reached;
    std::vector<IndexRecord*> list;
    list.reserve(count);
    slotList.reserve(count);
    for (size_t slot = 0; slot < count; ++slot) {
        if (parsed[slot].slotted) slotList.push_back(&indexRecords_[slot]);
        if (parsed[slot].listed) list.push_back(&indexRecords_[slot]);
    }

    // A recording without an end takes it from the next one in block order.
    IndexRecord* lowest = nullptr;
    IndexRecord* highest = nullptr;
    for (IndexRecord* record : list) {
        if (record->eventClass() != 0) continue;
        if (lowest == nullptr) {
            lowest = highest = record;
        } else if (record->blockSeq() < lowest->blockSeq()) {
            if (record->lastPage() == 0) {
                record->setLastPage(lowest->firstPage() - 1);
                record->setEndDate(lowest->startDate());
            }
            lowest = record;
        } else if (record->blockSeq() > highest->blockSeq()) {
            if (highest->lastPage() == 0) {
                highest->setLastPage(record->firstPage() - 1);
                highest->setEndDate(record->startDate());
            }
            highest = record;
        }
    }

    std::vector<IndexRecord*> sorted = SortedByStart(
        std::move(list), [&](const IndexRecord* record) { return parsed[size_t(record - &indexRecords_[0])].start; });

    for (size_t i = 0; i + 1 < sorted.size(); ++i) {
        if (sorted[i]->lastPage() != 0) continue;
        sorted[i]->setLastPage(sorted[i + 1]->firstPage() - 1);
        sorted[i]->setEndDate(sorted[i + 1]->startDate());
    }
    return sorted;
}

void CSourceBoxCtx::FillBookkeeping(IndexRecord& record, size_t slot, uint64_t indexOffset, uint64_t dataStart,
                                    const CardGeometry& recordGeometry) const {
    record.reader = this;
    record.recordPos = slot * kSectorBytes + (IsDriveSource() ? indexOffset : 0);
    record.dataOffset = BlockBytes(recordGeometry) * slot + dataStart;
}

// From where the record lies in the index: its data offset follows the geometry it was parsed with, which a record
// magic further on may have changed since.
size_t CSourceBoxCtx::SlotOf(const IndexRecord& record) const {
    return size_t((record.recordPos - (IsDriveSource() ? indexOffset_ : 0)) / kSectorBytes);
}

bool CSourceBoxCtx::RebuildNewestRecord(uint64_t dataStart, uint64_t indexOffset) {
    const size_t count = indexRecords_.size();
    if (count == 0) return false;
    size_t foundSlot = 0;
    IndexRecord* last = nullptr;
    if (!recordList.empty()) {
        auto found = std::find_if(recordList.begin(), recordList.end(),
                                  [](const IndexRecord* r) { return r->eventClass() == 0; });
        if (found == recordList.end()) found = recordList.begin();
        spareRecord = **found;
        *found = &spareRecord;
        foundSlot = SlotOf(spareRecord);
        last = recordList.back();
    }

    // The block being written: the first free slot after the newest recording, stepping over kept blocks.
    size_t slot = last != nullptr ? (SlotOf(*last) + 1) % count : 0;
    for (size_t steps = 0; steps < count && slot != foundSlot; ++steps) {
        const uint8_t eventClass = indexRecords_[slot].eventClass();
        if (eventClass == 0 || eventClass == kSkipRecordClass) break;
        slot = (slot + 1) % count;
    }

    IndexRecord fresh;
    fresh.setMagic(kIndexMagic64K);
    fresh.setBlockSeq(last != nullptr ? last->blockSeq() + 1 : 1);
    fresh.setFormatStamp(header.formatStamp());
    fresh.setRebuilt(1);
    const uint32_t firstPage = last != nullptr ? last->lastPage() + 1 : 1;
    fresh.setFirstPage(firstPage);
    fresh.setLastPage(firstPage);
    fresh.setStartDate({});  // set from the first page found
    const BlockScan scan = ScanBlock(fresh, slot, foundSlot, dataStart);
    if (scan.matched > 0) {
        FillBookkeeping(fresh, slot, indexOffset, dataStart, geometry);
        IndexRecord* target = &indexRecords_[slot];
        Remove(recordList, target);
        Remove(slotList, target);
        *target = fresh;
        recordList.push_back(target);
        slotList.push_back(target);
        // The newest recording filled the oldest one's whole block: nothing of the old one is left.
        if (recordList.size() > 1 && slot == foundSlot && scan.scanned == geometry.pagesPerBlock)
            Remove(recordList, &spareRecord);
        return true;
    }
    if (recordList.empty()) return false;
    if (slot != SlotOf(*last) && last->lastPage() == 0) {
        last->setEventCount(0);
        last->setRebuilt(1);
        if (ScanBlock(*last, SlotOf(*last), foundSlot, dataStart).matched > 0) return true;
    }
    last->setRebuilt(1);
    if (last->lastPage() == 0) {
        last->setLastPage(last->firstPage());
        last->setEndDate(last->startDate());
    }
    return true;
}

CSourceBoxCtx::BlockScan CSourceBoxCtx::ScanBlock(IndexRecord& record, size_t slot, size_t foundSlot,
                                                  uint64_t dataStart) {
    const uint64_t pageBytes = geometry.pageBytes;
    const uint64_t blockOffset = BlockBytes(geometry) * slot + dataStart;
    const uint32_t firstPage = record.firstPage();
    const uint32_t stamp = header.formatStamp();
    std::vector<uint8_t> page(pageBytes);
    int misses = 0;
    BlockScan scan;
    while (misses < kScanMissLimit && scan.scanned < geometry.pagesPerBlock) {
        const uint64_t pageOffset = uint64_t(scan.scanned) * pageBytes;
        if (!ReadSource(blockOffset + pageOffset, page.data(), page.size())) break;
        const uint8_t* raw = &page[geometry.payloadBytes];
        if (!IsValidTrailer(raw, stamp)) {
            ++misses;
            ++scan.scanned;
            continue;
        }
        const PageTrailer trailer = HostTrailer(raw, geometry, true);
        const uint32_t sequence = trailer.sequence();
        if (slot == foundSlot && !recordList.empty() && sequence <= spareRecord.lastPage()) {
            // The rest of the block still holds the oldest recording: it now starts here.
            spareRecord.dataOffset += pageOffset;
            spareRecord.setFirstPage(sequence);
            spareRecord.setStartDate(trailer.date());
            for (size_t e = 0; e < kIndexEventSlots; ++e) {
                const IndexEvent event = spareRecord.event(e);
                if (event.type == 0) continue;
                if (event.pageSequence >= sequence) break;
                spareRecord.setEvent(e, {});
            }
            break;
        }
        ++scan.scanned;
        if (sequence != firstPage + uint32_t(scan.matched)) {
            ++misses;
            continue;
        }
        if (scan.matched == 0) {
            record.setFirstPage(sequence);
            record.setStartDate(trailer.date());
        }
        ++scan.matched;
        record.setLastPage(sequence);
        record.setEndDate(trailer.date());
        if (trailer.pageFlag() != 0) record.setPageFlag(1);
        if (trailer.eventType() != 0 && record.eventCount() < kIndexEventSlots) {
            record.setEvent(record.eventCount(), {sequence, trailer.eventType()});
            record.setEventCount(uint8_t(record.eventCount() + 1));
            if (trailer.keepFlag() != 0 && record.eventClass() == 0)
                record.setEventClass(trailer.eventType() == 1 ? 1 : 2);
        }
    }
    return scan;
}

IndexRecord* CSourceBoxCtx::NextIndexRecord(const IndexRecord* record) {
    const std::vector<IndexRecord*>& list = playList.empty() ? recordList : playList;
    const int n = int(list.size());
    if (n == 0) return nullptr;
    walkCursor = std::clamp(walkCursor, 0, n - 1);
    if (list[size_t(walkCursor)] == record) {
        ++walkCursor;
        return walkCursor < n ? list[size_t(walkCursor)] : nullptr;
    }
    if (list.back() == record) return nullptr;
    const auto found = std::find(list.begin(), list.end(), record);
    if (found == list.end() || found + 1 == list.end()) return nullptr;
    walkCursor = int(found - list.begin()) + 1;
    return list[size_t(walkCursor)];
}

void CSourceBoxCtx::Close() {
    Stop(kEngineStopWaitMs);
    WaitForStoppedReader();
    CloseSource();
}

void CSourceBoxCtx::WaitForStoppedReader() {
    // A reader that outlived its stop's wait still reads the source and walks records of the index buffer: they
    // are neither closed nor reallocated before it has returned.
    if (running.load() == 0) StopAndJoin();
}

void CSourceBoxCtx::CloseSource() {
    handle.Close();
    rawFile_.Close();
    rawFileNumber = -1;
    recordList.clear();
    slotList.clear();
}

}  // namespace engine
