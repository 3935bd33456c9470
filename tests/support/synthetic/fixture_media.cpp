/*
 * Reads raw video and sound streams from disk and cuts them into the pieces that each become the
 * payload of one recorded frame. Video is split at its start codes into NAL units, which are
 * classified one by one and gathered into pictures. Sound is cut into equal chunks, or for AAC
 * along the lengths in its ADTS headers. The functions share no state, and a stream that is
 * unreadable, empty or broken in its framing ends in a std::runtime_error rather than a short
 * result.
 */
#include "tests/support/synthetic/fixture_media.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace synthetic {
namespace {

constexpr int64_t kMicroseconds = 1'000'000;
constexpr size_t kG711ChunkBytes = 320;  // 40 ms at 8 kHz
constexpr int kAacSamplesPerFrame = 1024;

Bytes ReadWholeFile(const std::filesystem::path& path) {
    // Opened at its end, so that tellg gives the size to allocate before the seek back to the
    // start.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("cannot read fixture " + path.string());
    // In one read: benchmarks load streams of hundreds of MiB this way.
    Bytes data(size_t(in.tellg()));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(data.data()), std::streamsize(data.size())))
        throw std::runtime_error("cannot read fixture " + path.string());
    if (data.empty()) throw std::runtime_error("empty fixture " + path.string());
    return data;
}

struct NalUnit {
    size_t begin = 0;  // first byte of its start code
    size_t end = 0;
    size_t headerAt = 0;  // first byte after the start code
};

// A unit is first taken to run to the end of the stream and is cut back when the next start code
// turns up, so the last one keeps the rest. Bytes before the first start code belong to no unit.
std::vector<NalUnit> FindNalUnits(const Bytes& stream) {
    std::vector<NalUnit> units;
    for (size_t i = 0; i + 3 <= stream.size(); ++i) {
        if (stream[i] != 0 || stream[i + 1] != 0 || stream[i + 2] != 1) continue;
        // The extra zero of a four-byte start code goes to the unit it opens, not to the one
        // before. For 00 00 00 01 at offset 10 the match is at 11, begin is 10 and headerAt is 14.
        size_t begin = (i > 0 && stream[i - 1] == 0) ? i - 1 : i;
        if (!units.empty()) units.back().end = begin;
        units.push_back({begin, stream.size(), i + 3});
        i += 2;
    }
    return units;
}

struct NalKind {
    bool vcl = false;
    bool firstSliceOfPicture = false;
    bool startsAccessUnit = false;  // parameter sets, delimiters and prefix SEI come before a picture's slices
    bool key = false;
};

NalKind ClassifyNal(const Bytes& stream, const NalUnit& nal, VideoCodec codec) {
    NalKind kind;
    const size_t headerBytes = codec == VideoCodec::H264 ? 1 : 2;
    // A unit with nothing behind its header has no slice byte to look at. It stays unclassified,
    // and SplitAccessUnits appends it to the current picture.
    if (nal.headerAt + headerBytes >= nal.end) return kind;
    const uint8_t sliceByte = stream[nal.headerAt + headerBytes];
    if (codec == VideoCodec::H264) {
        // The type is the low five bits: 0x65 gives 5, a slice of a key picture.
        const int type = stream[nal.headerAt] & 0x1F;
        kind.vcl = type >= 1 && type <= 5;
        kind.key = type == 5;
        kind.startsAccessUnit = (type >= 6 && type <= 9) || (type >= 14 && type <= 18);
    } else {
        // HEVC has a two-byte header with the type in bits 1 to 6 of the first byte: 0x26 gives
        // 19, which is in the key range 16 to 21.
        const int type = (stream[nal.headerAt] >> 1) & 0x3F;
        kind.vcl = type <= 31;
        kind.key = type >= 16 && type <= 21;
        kind.startsAccessUnit = (type >= 32 && type <= 35) || type == 39 || (type >= 41 && type <= 44) ||
                                (type >= 48 && type <= 55);
    }
    // first_mb_in_slice == 0 (H.264) and first_slice_segment_in_pic_flag (HEVC) both show as the top bit.
    kind.firstSliceOfPicture = kind.vcl && (sliceByte & 0x80) != 0;
    return kind;
}

// The sample rate an ADTS frame's header codes.
int64_t AdtsRate(const Bytes& frame) {
    constexpr int64_t kRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000};
    // The rate index is bits 2 to 5 of the third byte: 0x6C gives 11, the last entry, 8000 Hz.
    const size_t index = frame.size() > 2 ? (frame[2] >> 2) & 0x0F : 0;
    if (index >= std::size(kRates)) throw std::runtime_error("AAC frame of no known rate");
    return kRates[index];
}

// Drops a tail shorter than chunkBytes, so that the chunks all last equally long.
std::vector<Bytes> SplitChunks(const Bytes& stream, size_t chunkBytes) {
    std::vector<Bytes> chunks;
    for (size_t at = 0; at + chunkBytes <= stream.size(); at += chunkBytes)
        chunks.emplace_back(stream.begin() + at, stream.begin() + at + chunkBytes);
    return chunks;
}

const char* SoundFileName(SoundCodec codec) {
    switch (codec) {
        case SoundCodec::MuLaw: return "sound.ulaw";
        case SoundCodec::ALaw: return "sound.alaw";
        case SoundCodec::Pcm: return "sound.pcm";
        case SoundCodec::Aac: return "sound.aac";
        case SoundCodec::None: break;
    }
    return nullptr;
}

}  // namespace

std::vector<Bytes> SplitAdtsFrames(const Bytes& stream) {
    std::vector<Bytes> frames;
    size_t at = 0;
    while (at + 7 <= stream.size()) {
        if (stream[at] != 0xFF || (stream[at + 1] & 0xF0) != 0xF0)
            throw std::runtime_error("ADTS stream lost sync");
        // The 13-bit length is spread over three bytes and counts the header too: low bits 0, then
        // 0x20 and 0x7F, give 0 + 256 + 3 = 259 bytes.
        const size_t length = (size_t(stream[at + 3] & 0x03) << 11) | (size_t(stream[at + 4]) << 3) |
                              (stream[at + 5] >> 5);
        // Seven bytes is the shortest ADTS header. The lower bound also keeps the loop moving,
        // since a length of 0 would leave `at` where it is.
        if (length < 7 || at + length > stream.size()) throw std::runtime_error("ADTS stream has a cut frame");
        frames.emplace_back(stream.begin() + at, stream.begin() + at + length);
        at += length;
    }
    return frames;
}

std::filesystem::path FixtureFolder(const std::filesystem::path& explicitFolder) {
    if (!explicitFolder.empty()) return explicitFolder;
    const char* sourceDir = std::getenv("VANTOR2_SOURCE_DIR");
    // A variable that is set but empty counts as unset.
    if (sourceDir == nullptr || *sourceDir == '\0') sourceDir = VANTOR2_SYNTHETIC_SOURCE_DIR;
    return std::filesystem::path(sourceDir) / "tests" / "fixtures" / "media";
}

std::vector<VideoAccessUnit> SplitAccessUnits(const Bytes& stream, VideoCodec codec) {
    std::vector<VideoAccessUnit> units;
    bool currentHasPicture = false;
    for (const NalUnit& nal : FindNalUnits(stream)) {
        const NalKind kind = ClassifyNal(stream, nal, codec);
        // Parameter sets and the like open a new unit only once the current one holds a slice, so
        // SPS, PPS and key slice stay together. Further slices of the same picture lack the
        // first-slice mark and are appended. A parameter set after that picture, or the first
        // slice of the next, closes it.
        const bool startsNew =
            units.empty() || (currentHasPicture && (kind.startsAccessUnit || kind.firstSliceOfPicture));
        if (startsNew) {
            units.emplace_back();
            currentHasPicture = false;
        }
        VideoAccessUnit& unit = units.back();
        unit.data.insert(unit.data.end(), stream.begin() + nal.begin, stream.begin() + nal.end);
        unit.key = unit.key || kind.key;
        currentHasPicture = currentHasPicture || kind.vcl;
    }
    return units;
}

std::vector<VideoAccessUnit> LoadVideoFixture(const std::filesystem::path& folder, VideoCodec codec) {
    return LoadVideoFile(folder / (codec == VideoCodec::H264 ? "video.h264" : "video.hevc"), codec);
}

std::vector<VideoAccessUnit> LoadVideoFile(const std::filesystem::path& file, VideoCodec codec) {
    auto units = SplitAccessUnits(ReadWholeFile(file), codec);
    // RecordingFrames wraps round to the first unit when the stream runs out, so that unit has to
    // be decodable without the ones before it.
    if (units.empty() || !units.front().key) throw std::runtime_error("video fixture does not start with a key frame");
    return units;
}

std::vector<Bytes> LoadSoundFixture(const std::filesystem::path& folder, SoundCodec codec) {
    const char* name = SoundFileName(codec);
    if (name == nullptr) return {};
    const Bytes stream = ReadWholeFile(folder / name);
    std::vector<Bytes> frames;
    // PCM has two bytes a sample, so its chunks are twice the G.711 size to last the same 40 ms.
    if (codec == SoundCodec::Aac)
        frames = SplitAdtsFrames(stream);
    else
        frames = SplitChunks(stream, codec == SoundCodec::Pcm ? 2 * kG711ChunkBytes : kG711ChunkBytes);
    if (frames.empty()) throw std::runtime_error("sound fixture holds no frame");
    return frames;
}

// Whole microseconds, rounded down: an AAC frame at 8000 Hz lasts 1024 * 1000000 / 8000 = 128000,
// and a PCM chunk of 640 bytes holds 320 samples and lasts 40000. SoundCodec::None gives 0.
int64_t SoundFrameMicroseconds(SoundCodec codec, const Bytes& frame) {
    switch (codec) {
        case SoundCodec::Aac: return kAacSamplesPerFrame * kMicroseconds / AdtsRate(frame);
        case SoundCodec::Pcm: return int64_t(frame.size() / 2) * kMicroseconds / kSoundSampleRate;
        case SoundCodec::MuLaw:
        case SoundCodec::ALaw: return int64_t(frame.size()) * kMicroseconds / kSoundSampleRate;
        case SoundCodec::None: break;
    }
    return 0;
}

}  // namespace synthetic
