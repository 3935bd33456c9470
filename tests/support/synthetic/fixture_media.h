// The committed media fixtures, split into the frames the recorder would store.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace synthetic {

enum class VideoCodec { H264, Hevc };
enum class SoundCodec { None, MuLaw, ALaw, Pcm, Aac };

using Bytes = std::vector<uint8_t>;

struct VideoAccessUnit {
    Bytes data;  // Annex B, start codes included
    bool key = false;
};

// Frame rate and sound rate the fixture script uses.
inline constexpr int kFixtureFps = 10;
inline constexpr int kSoundSampleRate = 8000;

// The fixture folder: the given folder when not empty, else tests/fixtures/media of $VANTOR2_SOURCE_DIR, else of
// the source tree this library was built from.
std::filesystem::path FixtureFolder(const std::filesystem::path& explicitFolder = {});

// Access units of the codec's fixture, in decoding order; throws std::runtime_error when unreadable or empty.
std::vector<VideoAccessUnit> LoadVideoFixture(const std::filesystem::path& folder, VideoCodec codec);
// The same for any elementary stream of the codec that starts with a key frame.
std::vector<VideoAccessUnit> LoadVideoFile(const std::filesystem::path& file, VideoCodec codec);

// Sound frames of the codec's fixture: 40 ms chunks of G.711 or 16-bit PCM, single ADTS frames of AAC.
std::vector<Bytes> LoadSoundFixture(const std::filesystem::path& folder, SoundCodec codec);

// Splits an Annex B stream into access units (one picture each); exposed for tests.
std::vector<VideoAccessUnit> SplitAccessUnits(const Bytes& stream, VideoCodec codec);

// Splits an ADTS stream into its frames; throws std::runtime_error where it loses sync or a frame is cut short.
std::vector<Bytes> SplitAdtsFrames(const Bytes& stream);

// Microseconds of sound in one frame of the codec.
int64_t SoundFrameMicroseconds(SoundCodec codec, const Bytes& frame);

}  // namespace synthetic
