// Synthetic recorder cards: sparse card images and ".sd" raw backup files holding recordings of both channels
// made from the media fixtures, with page trailers that carry G-sensor samples, GPS sentences of a route and
// events.
//
// A test describes the card in a CardRequest (one RecordingRequest per recording, in recording order) and writes it
// with WriteCardImage or WriteRawBackup; the returned SyntheticCard says where everything went.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "engine/card/card_geometry.h"
#include "engine/card/card_records.h"
#include "engine/frames/frame_header.h"
#include "tests/support/synthetic/frame_stream.h"
#include "tests/support/synthetic/route.h"

namespace synthetic {

enum class CardLayout {
    Pages64K,      // 'oooo' header, 'kkkk' index, 64 KiB pages, pagesPerBlock from the header, new-format times
    Pages16K1024,  // legacy 16 KiB pages, 1024 per block, date-byte times, 32-byte frame headers
    Pages16K4096,  // legacy 16 KiB pages, 4096 per block
};

// How the recorder left the newest recording.
enum class NewestRecording {
    Closed,      // its index record is complete
    OpenRecord,  // its index record has no last page and no end time yet (still being written)
    NoRecord,    // its slot in the index is still empty
};

enum class GpsSentences {
    Rmc,      // an RMC sentence in GPS area 1
    CarInfo,  // the recorder's "$," car-info sentence in area 1 and an RMC sentence in area 2
};

struct EventMark {
    int second = 0;     // seconds after the recording's start; marks the page holding that second
    uint16_t type = 1;  // 1 G-sensor, 2 push button, 8 alarm, 32 lean angle, 64 false positive
    bool keep = true;   // the recorder keeps the block from being overwritten
};

struct RecordingRequest {
    // Wall-clock seconds since 1970 as the recorder's clock shows them (2024-03-05 10:20:30).
    int64_t start = 1'709'634'030;
    int seconds = 3;
    std::vector<EventMark> events;
    std::optional<uint32_t> indexStamp;  // a foreign format stamp on its index record
    std::optional<uint32_t> pageStamp;   // a foreign format stamp on its page trailers
    bool zeroTimes = false;              // 64-KiB layout: start and end time 0 in its index record
    // What this recording's channels hold, when it differs from the card's (a recorder set to another codec).
    std::optional<std::array<ChannelMedia, 2>> channels;
    // The folder its fixtures come from, when it differs from the card's (a sound of another tone, rate or
    // channel count than the other recordings').
    std::optional<std::filesystem::path> fixtureFolder;
    std::optional<GpsSentences> gps;  // when it differs from the card's
};

struct CardRequest {
    CardLayout layout = CardLayout::Pages64K;
    uint16_t pagesPerBlock = 16;  // 64-KiB layout only; the legacy layouts fix it
    uint16_t blockCount = 0;      // 0: the blocks the recordings use, plus 2 free ones unless the newest wraps
    int layoutIndex = 0;          // card images: layout base 0 or 96 MiB
    uint32_t formatStamp = engine::kDefaultFormatStamp;
    uint8_t modeFlag = 0;
    uint16_t deviceCode = 0x0102;
    uint32_t firstPageSequence = 1;
    std::array<ChannelMedia, 2> channels{ChannelMedia{true, VideoCodec::H264, SoundCodec::MuLaw},
                                         ChannelMedia{true, VideoCodec::H264, SoundCodec::None}};
    RouteStart route;
    GpsSentences gps = GpsSentences::Rmc;
    std::vector<RecordingRequest> recordings;  // one data block each, in recording order from slot 0 on
    NewestRecording newest = NewestRecording::Closed;
    // Card images: the newest recording was written over the first pages of the oldest one's block (slot 0),
    // whose index record still describes the old pages; the newest has no index record of its own. The card is
    // full: blockCount must be 0 or the number of the other recordings.
    bool newestWrapsOntoOldest = false;
    std::filesystem::path fixtureFolder;  // empty: found through VANTOR2_SOURCE_DIR
    // Elementary streams of the channels' codecs at the fixture rate, in place of the video fixtures; empty: the
    // fixture.
    std::array<std::filesystem::path, 2> videoFiles;
    // Pictures per second of the video, the fixtures' or videoFiles' (recorders write 30), 1 to 255.
    int videoFps = kFixtureFps;
    // The video runs on from one recording to the next (its picture at a time of the first recording's start plus
    // t is the one t into the stream); otherwise each recording starts again at the stream's first picture.
    bool videoRunsOn = false;
    // Zero bytes appended to every video access unit (trailing zero bytes of Annex B, which decoders skip), for
    // cards with the frame sizes of a recorder's usual bit rate.
    size_t videoPadding = 0;
};

struct WrittenRecording {
    size_t slot = 0;  // card: index slot and data block; ".sd": position in the file's index
    std::optional<engine::IndexRecord> indexRecord;  // host order, as stored; none when not indexed
    uint32_t firstPage = 0;  // page sequences written
    uint32_t lastPage = 0;
    int64_t startSeconds = 0;  // wall-clock time of its first page and of its last frame
    int64_t endSeconds = 0;
    uint64_t dataOffset = 0;  // byte offset of its first page in the image or file
    std::vector<engine::FrameHeader> frames;  // in the order they lie in the pages
};

struct SyntheticCard {
    engine::CardGeometry geometry;
    engine::CardHeader header;  // host order
    uint64_t dataStart = 0;     // image: layout base + 384 MiB; ".sd": 32 MiB
    uint64_t sizeBytes = 0;     // of the image or file
    std::vector<WrittenRecording> recordings;  // in the order of CardRequest::recordings

    // Byte offset of page `page` (0-based) of a block that starts at blockOffset.
    uint64_t PageOffset(uint64_t blockOffset, uint32_t page) const { return blockOffset + page * geometry.pageBytes; }
};

// Writes a sparse card image: both header copies, both index copies and the data blocks. An existing file is
// replaced. Throws std::invalid_argument for a request that cannot be laid out, std::runtime_error on I/O failure.
SyntheticCard WriteCardImage(const CardRequest& request, const std::filesystem::path& image);

// Writes a ".sd" raw backup of the recordings: their index records from offset 0, the header sector at
// 0x1FFFC00 and their blocks from 0x2000000. A NoRecord newest recording is left out; wrapping is refused.
SyntheticCard WriteRawBackup(const CardRequest& request, const std::filesystem::path& sdFile);

// Registers an image as a disk number for as long as it lives.
class DiskImageRegistration {
public:
    DiskImageRegistration(int diskNumber, const std::filesystem::path& image);  // throws std::runtime_error
    ~DiskImageRegistration();
    DiskImageRegistration(const DiskImageRegistration&) = delete;
    DiskImageRegistration& operator=(const DiskImageRegistration&) = delete;

    int diskNumber() const { return diskNumber_; }

private:
    int diskNumber_;
};

}  // namespace synthetic
