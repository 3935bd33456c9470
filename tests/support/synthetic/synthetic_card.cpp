/*
 * Builds a whole card in memory first and writes it afterwards. CardPlanner checks the request,
 * lays each recording's frames into pages with trailers, and makes the index records and the card
 * header; WriteCardImage and WriteRawBackup then place such a plan into a sparse file, each at its
 * own offsets. Request order has to be kept throughout, because page sequences run on from one
 * recording to the next. Data offsets become final only while writing, so both writers copy the
 * recordings back into the returned card as their last step.
 */
#include "tests/support/synthetic/synthetic_card.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "engine/card/byte_order.h"
#include "platform/core/raw_disk.h"

namespace synthetic {
namespace {

constexpr uint32_t kHeaderWord004 = 0x10000000;
constexpr int kSamplesPerSecond = 10;
constexpr int16_t kOneG = 512;
constexpr uint64_t kBackupIndexBytes = 0x1FFFC00;  // index area of a ".sd" file, in front of its header sector
constexpr uint64_t kBackupHeaderOffset = 0x1FFFC00;
constexpr uint64_t kBackupDataOffset = 0x2000000;
constexpr uint64_t kSpareBlocks = 8;  // blocks beyond the indexed ones, as the default header assumes
constexpr const char* kCarText = "DEMO01";

struct LayoutMagics {
    uint32_t header;
    uint32_t index;
};

LayoutMagics MagicsOf(CardLayout layout) {
    switch (layout) {
        case CardLayout::Pages16K1024: return {engine::kHeaderMagic16K1024, engine::kIndexMagic16K1024};
        case CardLayout::Pages16K4096: return {engine::kHeaderMagic16K4096, engine::kIndexMagic16K4096};
        case CardLayout::Pages64K: break;
    }
    return {engine::kHeaderMagic64K, engine::kIndexMagic64K};
}

// The legacy layouts pass 0 pages per block, so request.pagesPerBlock has no effect on them. For
// the 64-KiB layout a 0 is refused here, before it could describe a block without pages.
engine::CardGeometry GeometryOf(const CardRequest& request) {
    engine::CardGeometry geometry;
    const uint16_t pagesPerBlock = request.layout == CardLayout::Pages64K ? request.pagesPerBlock : 0;
    if (request.layout == CardLayout::Pages64K && pagesPerBlock == 0)
        throw std::invalid_argument("a 64-KiB-page card needs pages per block");
    // A mode flag other than 0 and 1 keeps the process-wide flag out of this.
    engine::ApplyHeaderGeometry(geometry, MagicsOf(request.layout).header, pagesPerBlock, 0xFF);
    return geometry;
}

// A time field of a record: six date bytes on legacy cards, a little-endian time value and two zeros otherwise.
engine::DateBytes DateField(const engine::CardGeometry& geometry, int64_t wallClockSeconds) {
    const uint32_t seconds = static_cast<uint32_t>(wallClockSeconds);
    if (geometry.legacyPages == 1) return engine::DateBytesFromNewFormat(seconds);
    // Zeroed first because StoreLe32 fills just the four bytes in front. 1'709'634'030 is
    // 0x65E6F1EE and becomes EE F1 E6 65 00 00.
    engine::DateBytes field{};
    engine::StoreLe32(field.data(), seconds);
    return field;
}

// Has to come after the last change to a sector: the checksum is taken from the bytes as they are
// at the call. The caller's own copy stays as it was.
engine::SectorBytes WithChecksum(engine::SectorBytes sector) {
    engine::StoreLe32(&sector[0x1FC], engine::SectorChecksum(sector));
    return sector;
}

// Converts g to the sample unit, 512 per g, rounded to the nearest step: 1.0 gives 512 and 40.0 /
// 512 gives 40. Nothing clamps the result, so inputs have to stay below 64 g to fit 16 bits.
int16_t InG(double g) { return static_cast<int16_t>(std::lround(g * kOneG)); }

// A gentle sway on X, the road on Y and gravity on Z, with what the drive's turns, speed changes and bumps add;
// an event page starts with a hard knock. driveSeconds: the page's time since the drive's start.
void FillSamples(engine::PageTrailer& trailer, const PagePayload& page, uint32_t sequence, bool eventPage,
                 const RouteStart& route, int64_t driveSeconds) {
    // Both end seconds count: a page from second 10 to 12 spans 3 and gets 30 samples if the
    // trailer has that many slots. The lower bound of the clamp leaves a page at least one sample.
    const int64_t span = page.endSeconds - page.seconds + 1;
    const size_t count = static_cast<size_t>(std::clamp<int64_t>(span * kSamplesPerSecond, 1,
                                                                 engine::kTrailerSampleSlots));
    trailer.setSampleCount(static_cast<uint8_t>(count));
    for (size_t i = 0; i < count; ++i) {
        // The phase follows from page sequence and slot alone, so the same request gives the same
        // sway, and pages with all slots filled join without a jump.
        const double phase = (sequence * engine::kTrailerSampleSlots + i) * 0.3;
        const Acceleration felt = AccelerationAt(route, double(driveSeconds) + double(i) / kSamplesPerSecond);
        engine::GsensorSample sample{InG(40.0 / kOneG * std::sin(phase) + felt.x), InG(20.0 / kOneG + felt.y),
                                     InG(1.0 + felt.z)};
        // Replaces the first 0.3 s of the page instead of adding to it, so the knock is 3 g on X
        // and -1 g on Y whatever the drive does at that moment.
        if (eventPage && i < 3) sample = {static_cast<int16_t>(3 * kOneG), static_cast<int16_t>(-kOneG), kOneG};
        trailer.setSample(i, sample);
    }
}

// The steps are ordered: fixtures first, then the replacement streams, then the padding, so that
// streams from videoFiles are padded as well. A file given for a channel without video is not
// read.
MediaSet LoadMedia(const CardRequest& request, const std::array<ChannelMedia, 2>& channels,
                   const std::filesystem::path& fixtureFolder) {
    if (request.videoFps < 1 || request.videoFps > 255) throw std::invalid_argument("video rate out of range");
    MediaSet media = MediaSet::Load(FixtureFolder(fixtureFolder), channels);
    media.videoFps = request.videoFps;
    for (size_t c = 0; c < channels.size(); ++c) {
        if (channels[c].video && !request.videoFiles[c].empty())
            media.video[c] = LoadVideoFile(request.videoFiles[c], channels[c].codec);
    }
    for (auto& channel : media.video) {
        for (VideoAccessUnit& unit : channel) unit.data.resize(unit.data.size() + request.videoPadding, 0);
    }
    return media;
}

// One recording ready to be written. Its info lacks the data offset until a writer has chosen the
// place, and WriteRawBackup also renumbers the slot.
struct PlannedRecording {
    WrittenRecording info;
    std::vector<Bytes> pages;  // whole pages: payload and trailer in card byte order
};

struct CardPlan {
    SyntheticCard card;
    uint16_t blockCount = 0;
    std::vector<PlannedRecording> recordings;
};

// Holds the request by reference, so the request must outlive the planner, while the finished plan
// needs neither. geometry_ is declared before media_, so a bad layout throws before a fixture is
// loaded.
class CardPlanner {
public:
    explicit CardPlanner(const CardRequest& request)
        : request_(request), geometry_(GeometryOf(request)),
          media_(LoadMedia(request, request.channels, request.fixtureFolder)) {}

    // Numbers the pages without gaps: if the first recording takes sequences 1 to 5, the next
    // begins at 6. The check for an empty request comes first because Header reads recordings[0].
    CardPlan Plan() {
        if (request_.recordings.empty()) throw std::invalid_argument("a synthetic card needs a recording");
        CardPlan plan;
        plan.card.geometry = geometry_;
        plan.blockCount = BlockCount();
        uint32_t sequence = request_.firstPageSequence;
        for (size_t r = 0; r < request_.recordings.size(); ++r) {
            plan.recordings.push_back(PlanRecording(r, sequence));
            sequence = plan.recordings.back().info.lastPage + 1;
        }
        plan.card.header = Header(plan.blockCount);
        for (const auto& recording : plan.recordings) plan.card.recordings.push_back(recording.info);
        return plan;
    }

private:
    bool IsNewest(size_t r) const { return r + 1 == request_.recordings.size(); }
    bool Wraps(size_t r) const { return IsNewest(r) && request_.newestWrapsOntoOldest; }

    // Three recordings with blockCount 0 give 3 + 2 = 5 blocks. If the newest wraps, the older two
    // fill the card and the count is 2; a lone recording cannot wrap, since no older block would
    // be there for it.
    uint16_t BlockCount() const {
        const size_t used = request_.recordings.size() - (request_.newestWrapsOntoOldest ? 1 : 0);
        if (request_.newestWrapsOntoOldest && (used == 0 || (request_.blockCount != 0 && request_.blockCount != used)))
            throw std::invalid_argument("a wrapping card is full: its blocks are the older recordings'");
        const size_t freeBlocks = request_.newestWrapsOntoOldest ? 0 : 2;
        const size_t count = request_.blockCount != 0 ? request_.blockCount : used + freeBlocks;
        if (count < used || count > std::numeric_limits<uint16_t>::max())
            throw std::invalid_argument("block count does not fit the recordings");
        return static_cast<uint16_t>(count);
    }

    engine::CardHeader Header(uint16_t blockCount) const {
        engine::CardHeader header;
        header.setMagic(MagicsOf(request_.layout).header);
        header.setWord004(kHeaderWord004);
        header.setBlockCount(blockCount);
        constexpr int64_t kDay = 86'400;
        // The card counts as created one day before its first recording. This date is stored as
        // date bytes in every layout, unlike the record times, which go through DateField.
        const int64_t formatted = request_.recordings[0].start - kDay;
        header.setCreatedDate(engine::DateBytesFromNewFormat(static_cast<uint32_t>(formatted)));
        header.setModeFlag(request_.modeFlag);
        if (request_.layout == CardLayout::Pages64K) header.setPagesPerBlock(request_.pagesPerBlock);
        header.setFormatStamp(request_.formatStamp);
        return header;
    }

    // Turns one request into pages and their bookkeeping: frames from the media, payloads from the
    // frames, then a trailer for each payload. The page times from LayFramesIntoPages determine
    // start, end and event pages, so the index record is built last.
    PlannedRecording PlanRecording(size_t r, uint32_t firstSequence) {
        const RecordingRequest& recording = request_.recordings[r];
        if (recording.seconds <= 0) throw std::invalid_argument("a recording needs at least one second");
        const std::optional<MediaSet> ownMedia =
            recording.channels || recording.fixtureFolder
                ? std::optional(LoadMedia(request_, recording.channels.value_or(request_.channels),
                                          recording.fixtureFolder.value_or(request_.fixtureFolder)))
                : std::nullopt;
        // With videoRunsOn, a recording that starts 120 s after the first begins at picture 3600
        // of the stream if the rate is 30.
        const int64_t firstPicture =
            request_.videoRunsOn ? (recording.start - request_.recordings[0].start) * request_.videoFps : 0;
        const std::vector<Frame> frames =
            RecordingFrames(ownMedia ? *ownMedia : media_, recording.start, recording.seconds, firstPicture);
        const std::vector<PagePayload> pages =
            LayFramesIntoPages(frames, geometry_.legacyPages == 1, geometry_.payloadBytes);
        // A recording owns one block, so more pages than pagesPerBlock would spill into the block
        // of the next slot.
        if (pages.empty() || pages.size() > static_cast<size_t>(geometry_.pagesPerBlock))
            throw std::invalid_argument("a recording must fill between one page and one block");

        PlannedRecording planned;
        WrittenRecording& info = planned.info;
        info.slot = Wraps(r) ? 0 : r;
        info.firstPage = firstSequence;
        info.lastPage = firstSequence + static_cast<uint32_t>(pages.size()) - 1;
        info.startSeconds = pages.front().seconds;
        info.endSeconds = pages.back().endSeconds;
        for (const Frame& frame : frames) info.frames.push_back(frame.header);

        const std::vector<size_t> eventPages = EventPages(recording, pages);
        for (size_t i = 0; i < pages.size(); ++i) {
            // eventPages has one entry per event in the same order, so the position found there
            // also indexes recording.events. If two events fall on one page, its trailer gets the
            // first of them.
            const auto event = std::find(eventPages.begin(), eventPages.end(), i);
            const EventMark* mark = event == eventPages.end() ? nullptr : &recording.events[event - eventPages.begin()];
            const engine::PageTrailer trailer = Trailer(recording, pages[i], info.firstPage + uint32_t(i), mark);
            Bytes page = pages[i].data;
            const engine::SectorBytes trailerBytes = trailer.ToCardBytes();
            page.insert(page.end(), trailerBytes.begin(), trailerBytes.end());
            planned.pages.push_back(std::move(page));
        }
        // Older recordings are indexed in any case; the newest is left out for NoRecord and when
        // it wraps, because slot 0 then still belongs to the oldest recording's record.
        const bool indexed = !IsNewest(r) || (request_.newest != NewestRecording::NoRecord && !Wraps(r));
        if (indexed) info.indexRecord = IndexRecordOf(r, info, eventPages);
        return planned;
    }

    // The page of each event: the first page that reaches the event's second.
    static std::vector<size_t> EventPages(const RecordingRequest& recording, const std::vector<PagePayload>& pages) {
        std::vector<size_t> result;
        for (const EventMark& mark : recording.events) {
            const int64_t at = recording.start + mark.second;
            // The search stops at the last page, so an event after the recording's end marks that
            // one. With pages ending at seconds 100 and 102, an event at 101 lands on the second.
            size_t i = 0;
            while (i + 1 < pages.size() && pages[i].endSeconds < at) ++i;
            result.push_back(i);
        }
        return result;
    }

    engine::PageTrailer Trailer(const RecordingRequest& recording, const PagePayload& page, uint32_t sequence,
                                const EventMark* event) const {
        engine::PageTrailer trailer;
        trailer.setMagic(engine::kPageTrailerMagic);
        trailer.setSequence(sequence);
        trailer.setDate(DateField(geometry_, page.seconds));
        trailer.setSecondDate(DateField(geometry_, page.seconds));
        if (geometry_.legacyPages == 0) trailer.setFirstFrameOffset(page.firstFrameOffset);
        if (event != nullptr) {
            trailer.setEventType(event->type);
            trailer.setKeepFlag(event->keep ? 1 : 0);
        }
        // Measured from the first recording's start, not this one's, so the car keeps driving
        // between recordings: one that starts 120 s later begins at second 120 of the route.
        const int64_t driveSeconds = page.seconds - request_.recordings[0].start;
        FillSamples(trailer, page, sequence, event != nullptr, request_.route, driveSeconds);
        const RoutePoint point = PointAt(request_.route, double(driveSeconds));
        if (recording.gps.value_or(request_.gps) == GpsSentences::CarInfo) {
            trailer.setGpsText(0, CarInfoSentence(point, page.seconds, kCarText));
            trailer.setGpsText(1, RmcSentence(point, page.seconds));
        } else {
            trailer.setGpsText(0, RmcSentence(point, page.seconds));
        }
        trailer.setFormatStamp(recording.pageStamp.value_or(request_.formatStamp));
        return trailer;
    }

    // The stored record can differ from the WrittenRecording: an open one has last page 0 and no
    // end time, and zeroTimes clears both times while the page numbers stay.
    engine::IndexRecord IndexRecordOf(size_t r, const WrittenRecording& info,
                                      const std::vector<size_t>& eventPages) const {
        const RecordingRequest& recording = request_.recordings[r];
        engine::IndexRecord record;
        record.setMagic(MagicsOf(request_.layout).index);
        record.setBlockSeq(static_cast<uint32_t>(r + 1));
        record.setFirstPage(info.firstPage);
        const bool open = IsNewest(r) && request_.newest == NewestRecording::OpenRecord;
        const bool zero = recording.zeroTimes;
        record.setStartDate(zero ? engine::DateBytes{} : DateField(geometry_, info.startSeconds));
        record.setLastPage(open ? 0 : info.lastPage);
        record.setEndDate(zero || open ? engine::DateBytes{} : DateField(geometry_, info.endSeconds));
        const size_t events = std::min(recording.events.size(), engine::kIndexEventSlots);
        for (size_t e = 0; e < events; ++e) {
            const EventMark& mark = recording.events[e];
            record.setEvent(e, {info.firstPage + static_cast<uint32_t>(eventPages[e]), mark.type});
            // The first kept event decides the class, 1 for type 1 and 2 for other types; the test
            // for 0 stops later events from changing it.
            if (mark.keep && record.eventClass() == 0) record.setEventClass(mark.type == 1 ? 1 : 2);
        }
        record.setEventCount(static_cast<uint8_t>(events));
        record.setDeviceCode(request_.deviceCode);
        record.setFormatStamp(recording.indexStamp.value_or(request_.formatStamp));
        return record;
    }

    const CardRequest& request_;
    const engine::CardGeometry geometry_;
    const MediaSet media_;
};

// Removing the file first discards old contents, so ranges that are not written read as zeros
// after the resize. A failed removal is not reported here; the open that follows is checked.
platform::RawDisk CreateSparseFile(const std::filesystem::path& path, uint64_t size) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    platform::RawDisk file;
    if (!file.OpenFile(path, platform::DiskAccess::ReadWriteCreate))
        throw std::runtime_error("cannot create " + path.string());
    std::filesystem::resize_file(path, size);
    return file;
}

void WriteOrThrow(const platform::RawDisk& file, uint64_t offset, const void* data, size_t length) {
    if (!file.WriteAt(offset, data, length))
        throw std::runtime_error("write failed at offset " + std::to_string(offset));
}

void WritePages(const platform::RawDisk& file, const PlannedRecording& recording, uint64_t blockOffset,
                uint64_t pageBytes) {
    for (size_t k = 0; k < recording.pages.size(); ++k)
        WriteOrThrow(file, blockOffset + k * pageBytes, recording.pages[k].data(), recording.pages[k].size());
}

}  // namespace

SyntheticCard WriteCardImage(const CardRequest& request, const std::filesystem::path& image) {
    CardPlan plan = CardPlanner(request).Plan();
    SyntheticCard& card = plan.card;
    const uint64_t base = engine::LayoutBase(request.layoutIndex);
    const uint64_t blockBytes = engine::BlockBytes(card.geometry);
    card.dataStart = base + engine::kDataAreaOffset;
    card.sizeBytes = card.dataStart + (plan.blockCount + kSpareBlocks) * blockBytes;
    const platform::RawDisk file = CreateSparseFile(image, card.sizeBytes);

    const engine::SectorBytes header = WithChecksum(card.header.ToCardBytes());
    WriteOrThrow(file, base + engine::kPrimaryHeaderOffset, header.data(), header.size());
    WriteOrThrow(file, base + engine::kBackupHeaderOffset, header.data(), header.size());

    Bytes index(size_t(plan.blockCount) * engine::kSectorBytes, 0);
    // Order matters here: a wrapping newest recording comes last and overwrites the first pages of
    // slot 0, and as it has no index record the oldest one's stays in the buffer.
    for (PlannedRecording& recording : plan.recordings) {
        if (recording.info.indexRecord) {
            const engine::SectorBytes bytes = recording.info.indexRecord->ToCardBytes();
            std::copy(bytes.begin(), bytes.end(), index.begin() + recording.info.slot * engine::kSectorBytes);
        }
        recording.info.dataOffset = card.dataStart + recording.info.slot * blockBytes;
        WritePages(file, recording, recording.info.dataOffset, card.geometry.pageBytes);
    }
    WriteOrThrow(file, base + engine::kFirstIndexOffset, index.data(), index.size());
    WriteOrThrow(file, base + engine::kSecondIndexOffset, index.data(), index.size());

    for (size_t r = 0; r < plan.recordings.size(); ++r) card.recordings[r] = plan.recordings[r].info;
    return card;
}

SyntheticCard WriteRawBackup(const CardRequest& request, const std::filesystem::path& sdFile) {
    if (request.newestWrapsOntoOldest) throw std::invalid_argument("a raw backup holds whole recordings only");
    CardPlan plan = CardPlanner(request).Plan();
    SyntheticCard& card = plan.card;
    const uint64_t blockBytes = engine::BlockBytes(card.geometry);
    const size_t copied = static_cast<size_t>(std::count_if(
        plan.recordings.begin(), plan.recordings.end(), [](const auto& r) { return r.info.indexRecord.has_value(); }));
    // Records beyond the index area would overwrite the header sector, so this is checked before
    // the file is created.
    if (copied * engine::kSectorBytes > kBackupIndexBytes) throw std::invalid_argument("too many recordings");
    card.dataStart = kBackupDataOffset;
    card.sizeBytes = kBackupDataOffset + copied * blockBytes;
    const platform::RawDisk file = CreateSparseFile(sdFile, card.sizeBytes);

    size_t position = 0;
    for (PlannedRecording& recording : plan.recordings) {
        // Only the newest recording can lack a record; it then gets no position and keeps data
        // offset 0.
        if (!recording.info.indexRecord) continue;
        engine::SectorBytes bytes = recording.info.indexRecord->ToCardBytes();
        // The checksum is added for 64-KiB cards alone, and only in a backup: WriteCardImage
        // stores the same records without it.
        if (card.geometry.legacyPages == 0) bytes = WithChecksum(bytes);
        WriteOrThrow(file, position * engine::kSectorBytes, bytes.data(), bytes.size());
        recording.info.slot = position;
        recording.info.dataOffset = kBackupDataOffset + position * blockBytes;
        WritePages(file, recording, recording.info.dataOffset, card.geometry.pageBytes);
        ++position;
    }
    // The header is the planned one, so its block count can exceed the blocks in the file: three
    // recordings give 5 by default, with 3 copied.
    const engine::SectorBytes header = WithChecksum(card.header.ToCardBytes());
    WriteOrThrow(file, kBackupHeaderOffset, header.data(), header.size());

    for (size_t r = 0; r < plan.recordings.size(); ++r) card.recordings[r] = plan.recordings[r].info;
    return card;
}

DiskImageRegistration::DiskImageRegistration(int diskNumber, const std::filesystem::path& image)
    : diskNumber_(diskNumber) {
    if (!platform::RegisterDiskImage(diskNumber, image))
        throw std::runtime_error("cannot register " + image.string() + " as a disk");
}

DiskImageRegistration::~DiskImageRegistration() { platform::UnregisterDiskImage(diskNumber_); }

}  // namespace synthetic
