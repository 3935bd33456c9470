/*
 * Builds the byte content of a recording's pages from loaded media. RecordingFrames loops the
 * video and sound of both channels over the wanted time and merges them by timestamp, EncodeFrame
 * turns a frame into header and payload bytes, and LayFramesIntoPages cuts the resulting byte run
 * into pages and notes where frames start. Frames only point at payloads inside the MediaSet, so
 * it has to stay alive and unchanged until they are encoded.
 */
#include "tests/support/synthetic/frame_stream.h"

#include <algorithm>
#include <stdexcept>

namespace synthetic {
namespace {

constexpr int64_t kMicroseconds = 1'000'000;

// Key pictures are even and the others odd: 0 and 1 for H.264, 2 and 3 for HEVC.
uint8_t VideoSubtype(VideoCodec codec, bool key) {
    const uint8_t hevcOffset = codec == VideoCodec::Hevc ? 2 : 0;
    return static_cast<uint8_t>((key ? 0 : 1) + hevcOffset);
}

uint8_t SoundSubtype(SoundCodec codec) {
    switch (codec) {
        case SoundCodec::MuLaw: return engine::kAudioSubtypeMuLaw;
        case SoundCodec::Aac: return engine::kAudioSubtypeAac;
        case SoundCodec::ALaw: return engine::kAudioSubtypeALaw;
        case SoundCodec::Pcm:
        case SoundCodec::None: break;
    }
    return 3;  // any other audio subtype is 16-bit PCM
}

Frame MakeFrame(uint8_t type, uint8_t channel, uint8_t subtype, int64_t timeUs, uint8_t frameRate,
                const Bytes& payload) {
    Frame frame;
    // Counts the standard header even for a frame later written in the legacy form;
    // EncodeLegacyFrameHeader subtracts the same constant to get the payload length back.
    frame.header.totalLength = static_cast<uint32_t>(payload.size() + engine::kFrameHeaderBytes);
    frame.header.type = type;
    frame.header.channel = channel;
    frame.header.subtype = subtype;
    frame.header.seconds = static_cast<uint32_t>(timeUs / kMicroseconds);
    frame.header.microseconds = static_cast<uint64_t>(timeUs);
    frame.header.frameRate = frameRate;
    frame.payload = &payload;
    return frame;
}

// Writes the low 7 * groups bits, highest group first, leaving the top bit of each byte clear. 300
// in four groups is 0, 0, 2, 44, as 2 * 128 + 44 = 300. Callers store the bits above that in a
// byte of their own.
void PutSevenBitGroups(uint8_t* out, uint64_t value, int groups) {
    for (int i = 0; i < groups; ++i) out[i] = uint8_t((value >> (7 * (groups - 1 - i))) & 0x7F);
}

}  // namespace

MediaSet MediaSet::Load(const std::filesystem::path& fixtureFolder, const std::array<ChannelMedia, 2>& channels) {
    MediaSet media;
    media.channels = channels;
    for (size_t c = 0; c < channels.size(); ++c) {
        // A channel without video keeps an empty list, as does one without sound; RecordingFrames
        // skips empty lists.
        if (channels[c].video) media.video[c] = LoadVideoFixture(fixtureFolder, channels[c].codec);
        media.sound[c] = LoadSoundFixture(fixtureFolder, channels[c].sound);
    }
    return media;
}

std::vector<Frame> RecordingFrames(const MediaSet& media, int64_t startSeconds, int seconds, int64_t firstPicture) {
    const int64_t startUs = startSeconds * kMicroseconds;
    const int64_t endUs = startUs + int64_t(seconds) * kMicroseconds;
    std::vector<Frame> frames;
    for (uint8_t c = 0; c < 2; ++c) {
        const auto& units = media.video[c];
        // Each time is worked out from k instead of by adding up rounded steps, so pictures do not
        // drift. At 30 pictures a second the fourth falls on 100000 us, where three steps of 33333
        // would give 99999.
        for (int64_t k = 0; !units.empty() && startUs + k * kMicroseconds / media.videoFps < endUs; ++k) {
            const VideoAccessUnit& unit = units[size_t(firstPicture + k) % units.size()];
            frames.push_back(MakeFrame(engine::kFrameTypeVideo, c, VideoSubtype(media.channels[c].codec, unit.key),
                                       startUs + k * kMicroseconds / media.videoFps, uint8_t(media.videoFps),
                                       unit.data));
        }
        const auto& sound = media.sound[c];
        int64_t timeUs = startUs;
        // Sound starts at its first chunk in each recording and advances by each chunk's own
        // length. The last chunk starts before the end but may sound past it.
        for (size_t k = 0; !sound.empty() && timeUs < endUs; ++k) {
            const Bytes& chunk = sound[k % sound.size()];
            frames.push_back(MakeFrame(engine::kFrameTypeAudio, c, SoundSubtype(media.channels[c].sound), timeUs, 0,
                                       chunk));
            timeUs += SoundFrameMicroseconds(media.channels[c].sound, chunk);
        }
    }
    // Stable, so frames of equal time keep the order they were added in: channel 0 before channel
    // 1, and within a channel video before sound.
    std::stable_sort(frames.begin(), frames.end(), [](const Frame& a, const Frame& b) {
        return a.header.microseconds < b.header.microseconds;
    });
    return frames;
}

std::array<uint8_t, engine::kLegacyFrameHeaderBytes> EncodeLegacyFrameHeader(const engine::FrameHeader& header) {
    std::array<uint8_t, engine::kLegacyFrameHeaderBytes> out{};
    out[3] = 2;
    out[4] = header.type & 0x0F;
    const uint32_t payloadLength = header.totalLength - engine::kFrameHeaderBytes;
    // The top 4 bits go here and the other 28 into four seven-bit groups, 32 in all. The seconds
    // below are split the same way.
    out[5] = uint8_t(payloadLength >> 28);
    PutSevenBitGroups(&out[6], payloadLength, 4);
    out[10] = uint8_t(header.seconds >> 28);
    PutSevenBitGroups(&out[11], header.seconds, 4);
    if (header.type == engine::kFrameTypeVideo) {
        out[15] = header.channel & 0x0F;
        out[16] = uint8_t((header.subtype & 0x0F) | (header.extra << 4));
        out[17] = header.frameRate & 0x7F;
        // One bit here and nine groups of seven make up the 64-bit time. For video the groups fill
        // bytes 19 to 27, for audio 17 to 25, so neither reaches the 0xFF filler from byte 28 on.
        out[18] = uint8_t(header.microseconds >> 63);
        PutSevenBitGroups(&out[19], header.microseconds, 9);
    } else if (header.type == engine::kFrameTypeAudio) {
        out[16] = uint8_t(header.microseconds >> 63);
        PutSevenBitGroups(&out[17], header.microseconds, 9);
        out[26] = header.subtype & 0x7F;
        out[27] = header.channel;
    }
    std::fill(out.begin() + 28, out.end(), 0xFF);
    return out;
}

Bytes EncodeFrame(const Frame& frame, bool legacy) {
    Bytes out;
    if (legacy) {
        const auto header = EncodeLegacyFrameHeader(frame.header);
        out.assign(header.begin(), header.end());
    } else {
        const auto header = engine::EncodeFrameHeader(frame.header);
        out.assign(header.begin(), header.end());
    }
    out.insert(out.end(), frame.payload->begin(), frame.payload->end());
    // Rounds header and payload together up to a multiple of 4: 32 + 101 = 133 becomes 136. The
    // length in the header stays 101, without the padding.
    if (legacy) out.resize((out.size() + 3) / 4 * 4, 0);
    return out;
}

// With pages of 100 bytes, encoded frames of 150 and 80 bytes give three pages. The first has
// firstFrameOffset 0. The second takes the remaining 50 bytes, then the next frame at offset 50.
// The third holds its last 30 bytes, and as no frame starts there its offset is 100. No frames
// give no pages.
std::vector<PagePayload> LayFramesIntoPages(const std::vector<Frame>& frames, bool legacy, size_t payloadBytes) {
    if (payloadBytes == 0) throw std::invalid_argument("page payload size 0");
    std::vector<PagePayload> pages;
    size_t used = payloadBytes;  // forces a first page
    int64_t runningSeconds = frames.empty() ? 0 : frames.front().header.seconds;
    // A new page starts out as one in which no frame begins: its offset is the payload size and
    // its times are those of the frame running on. The first frame to start in it corrects them.
    auto startPage = [&] {
        PagePayload page;
        page.data.assign(payloadBytes, 0);
        page.firstFrameOffset = static_cast<uint32_t>(payloadBytes);
        page.seconds = page.endSeconds = runningSeconds;
        pages.push_back(std::move(page));
        used = 0;
    };
    for (const Frame& frame : frames) {
        const Bytes bytes = EncodeFrame(frame, legacy);
        // A page is opened only when there is something to write, so frames that end exactly at a
        // page end leave no empty page behind.
        if (used == payloadBytes) startPage();
        PagePayload* page = &pages.back();
        if (page->firstFrameOffset == payloadBytes) {
            page->firstFrameOffset = static_cast<uint32_t>(used);
            page->seconds = frame.header.seconds;
        }
        runningSeconds = page->endSeconds = frame.header.seconds;
        for (size_t written = 0; written < bytes.size();) {
            if (used == payloadBytes) {
                startPage();
                // startPage may have moved the vector's elements, so the old pointer must not be
                // used again.
                page = &pages.back();
            }
            const size_t n = std::min(bytes.size() - written, payloadBytes - used);
            std::copy_n(bytes.begin() + written, n, page->data.begin() + used);
            written += n;
            used += n;
        }
    }
    return pages;
}

}  // namespace synthetic
