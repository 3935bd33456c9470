// Cards the whole-program benchmarks play and export: one recording of both channels in 1080p as recorders write
// them, with the stream of one channel and the sound as plain files beside it for the ffmpeg tool.
#pragma once

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_processes.h"
#include "tests/support/synthetic/fixture_media.h"
#include "tests/support/synthetic/synthetic_card.h"

namespace bench {

// Recorders write 30 pictures a second with a key frame every second.
inline constexpr int kRecorderFps = 30;
inline constexpr int64_t kCardStart = 1'709'634'030;

// The benchmark's own temporary folder, removed at its end.
inline std::filesystem::path BenchFolder() {
    static const std::filesystem::path folder = [] {
        setenv("TZ", "UTC", 1);
        tzset();
        const auto path = std::filesystem::temp_directory_path() / ("vantor2-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(
                std::filesystem::temp_directory_path() / ("vantor2-bench-" + std::to_string(getpid())), ignored);
        });
        return path;
    }();
    return folder;
}

inline const char* StreamFormat(synthetic::VideoCodec codec) {
    return codec == synthetic::VideoCodec::H264 ? "h264" : "hevc";
}

// A fixture folder with 10 s of 1080p video in the recorder's form (no B-frames, a key frame every second with
// its parameter sets) and the project's one-second tone, which the card writer loops.
inline std::filesystem::path MediaFolder(synthetic::VideoCodec codec) {
    const std::filesystem::path folder = BenchFolder() / StreamFormat(codec);
    const std::filesystem::path stream = folder / (std::string("video.") + StreamFormat(codec));
    if (std::filesystem::exists(stream)) return folder;
    std::filesystem::create_directories(folder);
    const std::string fps = std::to_string(kRecorderFps);
    const std::string gop = fps;
    std::vector<std::string> make{"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=" + fps + ",noise=alls=4:allf=t",
                                  "-frames:v", std::to_string(10 * kRecorderFps), "-pix_fmt", "yuv420p"};
    if (codec == synthetic::VideoCodec::H264) {
        make.insert(make.end(), {"-c:v", "libx264", "-preset", "veryfast", "-b:v", "4M", "-bf", "0", "-x264-params",
                                 "keyint=" + gop + ":min-keyint=" + gop + ":scenecut=0:repeat-headers=1"});
    } else {
        make.insert(make.end(), {"-c:v", "libx265", "-preset", "veryfast", "-b:v", "3M", "-x265-params",
                                 "keyint=" + gop + ":min-keyint=" + gop +
                                     ":scenecut=0:bframes=0:open-gop=0:repeat-headers=1:log-level=error"});
    }
    make.insert(make.end(), {"-f", StreamFormat(codec), stream.string()});
    RunTogether({Ffmpeg(make)});
    std::filesystem::copy_file(synthetic::FixtureFolder() / "sound.ulaw", folder / "sound.ulaw");
    return folder;
}

// A card image of one recording of both channels (the same pictures in each, 8 kHz mu-law sound with channel 1),
// the stream of one channel as the card holds it and the card's sound.
struct BenchCard {
    std::filesystem::path image;
    std::filesystem::path stream;
    std::filesystem::path sound;
};

inline BenchCard MakeCard(synthetic::VideoCodec codec, int seconds, const std::string& name) {
    const std::filesystem::path media = MediaFolder(codec);
    BenchCard card{BenchFolder() / (name + ".img"), BenchFolder() / (name + "-stream"), BenchFolder() / (name + ".ulaw")};
    const std::vector<synthetic::VideoAccessUnit> units = synthetic::LoadVideoFixture(media, codec);
    const std::vector<synthetic::Bytes> sound = synthetic::LoadSoundFixture(media, synthetic::SoundCodec::MuLaw);
    uint64_t streamBytes = 0;
    {
        std::ofstream stream(card.stream, std::ios::binary);
        for (int k = 0; k < seconds * kRecorderFps; ++k) {
            const synthetic::Bytes& unit = units[size_t(k) % units.size()].data;
            stream.write(reinterpret_cast<const char*>(unit.data()), std::streamsize(unit.size()));
            streamBytes += unit.size();
        }
        std::ofstream tone(card.sound, std::ios::binary);
        for (size_t k = 0; k < size_t(seconds) * sound.size(); ++k)
            tone.write(reinterpret_cast<const char*>(sound[k % sound.size()].data()),
                       std::streamsize(sound[k % sound.size()].size()));
    }
    synthetic::CardRequest request;
    request.fixtureFolder = media;
    request.videoFps = kRecorderFps;
    request.channels = {synthetic::ChannelMedia{true, codec, synthetic::SoundCodec::MuLaw},
                        synthetic::ChannelMedia{true, codec, synthetic::SoundCodec::None}};
    // One block holds the whole recording, with room for the frame headers, the sound and the page trailers.
    const uint64_t blockBytes = streamBytes * 2 + streamBytes / 4 + uint64_t(seconds) * 16'000 + (1 << 20);
    request.pagesPerBlock = uint16_t(std::min<uint64_t>(blockBytes / 65536 + 1, 65535));
    synthetic::RecordingRequest recording;
    recording.start = kCardStart;
    recording.seconds = seconds;
    request.recordings = {recording};
    synthetic::WriteCardImage(request, card.image);
    return card;
}

// The card of that codec and length, made on first use.
inline const BenchCard& Card(synthetic::VideoCodec codec, int seconds) {
    static std::map<std::pair<synthetic::VideoCodec, int>, BenchCard> cards;
    auto found = cards.find({codec, seconds});
    if (found != cards.end()) return found->second;
    const std::string name = std::string(StreamFormat(codec)) + "-" + std::to_string(seconds);
    return cards.emplace(std::make_pair(codec, seconds), MakeCard(codec, seconds, name)).first->second;
}

}  // namespace bench
