// What a user waits for, side by side with the ffmpeg tool doing the least that the same result needs. Both sides
// run in every iteration, one after the other, so that both meet the same state of this shared machine; each
// counter gives the ratio player / tool (min, median and max over the iterations), and load_min/load_max the
// machine's one-minute load average met by the iterations.
//
//   WholeCardPlay   card-probe playing a whole card (both channels, every picture decoded, converted and handed to
//                   headless surfaces, on card-probe's fast tick, which leaves the pace to the decoders) against two
//                   ffmpeg processes decoding the card's two streams in parallel with as many threads as each of the
//                   player's decoders uses (ratio, goal 1.25 or less); also against ffmpeg limited to the player's
//                   kind of threads, slices (ratio_slice_threads).
//   CoreAtNormalSpeed   processor time per channel while the engine plays 20 s at normal speed on the real tick,
//                   against `ffmpeg -re` decoding one stream for the same 20 s at the same picture rate (goal 1.25).
//   ClipExport      card-probe exporting a 5-minute recording of both channels with sound (MP4: AAC; AVI: 16-bit PCM)
//                   against one ffmpeg process copying both streams and encoding the sound into two files the
//                   same way (goal 1.0).
//
//   build/<release>/bench/playback_bench
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_figures.h"
#include "engine/audio/audio_ctx.h"
#include "engine/control/qlp_ctrl.h"
#include "platform/core/raw_disk.h"
#include "platform/core/sound_output.h"
#include "platform/core/video_surface.h"
#include "platform/core/window_messages.h"
#include "tests/support/synthetic/fixture_media.h"
#include "tests/support/synthetic/synthetic_card.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using synthetic::VideoCodec;

constexpr int64_t kStart = 1'709'634'030;
constexpr int kPlaySeconds = 60;
constexpr int kExportSeconds = 300;
constexpr int kNormalSpeedSeconds = 20;
// Threads of each of the player's decoders (slices side by side).
constexpr int kDecoderThreads = 2;
constexpr int kPlayDisk = 7;

// ----- processes

struct ProcessTimes {
    double wallSeconds = 0;
    double cpuSeconds = 0;  // user and system time of the processes
};

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

pid_t Spawn(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int failed = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) throw std::runtime_error("cannot start " + arguments[0]);
    return child;
}

// Starts the commands together and waits for all of them.
ProcessTimes RunTogether(const std::vector<std::vector<std::string>>& commands) {
    const auto started = std::chrono::steady_clock::now();
    std::vector<pid_t> children;
    for (const auto& command : commands) children.push_back(Spawn(command));
    ProcessTimes times;
    for (pid_t child : children) {
        int status = 0;
        rusage usage{};
        if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            throw std::runtime_error("a command failed");
        times.cpuSeconds += Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    }
    times.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return times;
}

void Make(const std::vector<std::string>& command) { RunTogether({command}); }

std::vector<std::string> Ffmpeg(std::vector<std::string> arguments) {
    std::vector<std::string> command{"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

// ----- media

fs::path BenchFolder() {
    static const fs::path folder = [] {
        setenv("TZ", "UTC", 1);
        tzset();
        fs::path path = fs::temp_directory_path() / ("vantor2-playback-bench-" + std::to_string(getpid()));
        fs::create_directories(path);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(fs::temp_directory_path() / ("vantor2-playback-bench-" + std::to_string(getpid())),
                           ignored);
        });
        return path;
    }();
    return folder;
}

const char* StreamName(VideoCodec codec) { return codec == VideoCodec::H264 ? "video.h264" : "video.hevc"; }

// A fixture folder with 10 s of 1080p video in the recorder's form (no B-frames, a key frame every second with
// its parameter sets) and the project's one-second tone, which the card writer loops.
fs::path MediaFolder(VideoCodec codec) {
    const fs::path folder = BenchFolder() / (codec == VideoCodec::H264 ? "h264" : "hevc");
    if (fs::exists(folder / StreamName(codec))) return folder;
    fs::create_directories(folder);
    const std::string fps = std::to_string(synthetic::kFixtureFps);
    const std::string gop = fps;
    std::vector<std::string> make{"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=" + fps + ",noise=alls=4:allf=t",
                                  "-frames:v", std::to_string(10 * synthetic::kFixtureFps), "-pix_fmt", "yuv420p"};
    if (codec == VideoCodec::H264) {
        make.insert(make.end(), {"-c:v", "libx264", "-preset", "veryfast", "-b:v", "4M", "-bf", "0", "-x264-params",
                                 "keyint=" + gop + ":min-keyint=" + gop + ":scenecut=0:repeat-headers=1"});
    } else {
        make.insert(make.end(), {"-c:v", "libx265", "-preset", "veryfast", "-b:v", "3M", "-x265-params",
                                 "keyint=" + gop + ":min-keyint=" + gop +
                                     ":scenecut=0:bframes=0:open-gop=0:repeat-headers=1:log-level=error"});
    }
    make.insert(make.end(), {"-f", codec == VideoCodec::H264 ? "h264" : "hevc", (folder / StreamName(codec)).string()});
    Make(Ffmpeg(make));
    fs::copy_file(synthetic::FixtureFolder() / "sound.ulaw", folder / "sound.ulaw");
    return folder;
}

// A card of one recording of both channels (the same pictures in each, sound with channel 1), the stream of one
// channel as the card holds it and the card's sound, for the tool.
struct BenchCard {
    fs::path image;
    fs::path stream;
    fs::path sound;
};

BenchCard MakeCard(VideoCodec codec, int seconds, const std::string& name) {
    const fs::path media = MediaFolder(codec);
    BenchCard card{BenchFolder() / (name + ".img"), BenchFolder() / (name + "-stream"), BenchFolder() / (name + ".ulaw")};
    const std::vector<synthetic::VideoAccessUnit> units = synthetic::LoadVideoFixture(media, codec);
    const std::vector<synthetic::Bytes> sound = synthetic::LoadSoundFixture(media, synthetic::SoundCodec::MuLaw);
    uint64_t streamBytes = 0;
    {
        std::ofstream stream(card.stream, std::ios::binary);
        for (int k = 0; k < seconds * synthetic::kFixtureFps; ++k) {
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
    request.channels = {synthetic::ChannelMedia{true, codec, synthetic::SoundCodec::MuLaw},
                        synthetic::ChannelMedia{true, codec, synthetic::SoundCodec::None}};
    // One block holds the whole recording, with room for the frame headers, the sound and the page trailers.
    const uint64_t blockBytes = streamBytes * 2 + streamBytes / 4 + uint64_t(seconds) * 16'000 + (1 << 20);
    request.pagesPerBlock = uint16_t(std::min<uint64_t>(blockBytes / 65536 + 1, 65535));
    synthetic::RecordingRequest recording;
    recording.start = kStart;
    recording.seconds = seconds;
    request.recordings = {recording};
    synthetic::WriteCardImage(request, card.image);
    return card;
}

const BenchCard& Card(VideoCodec codec, int seconds) {
    static std::map<std::pair<VideoCodec, int>, BenchCard> cards;
    auto found = cards.find({codec, seconds});
    if (found != cards.end()) return found->second;
    const std::string name = std::string(codec == VideoCodec::H264 ? "h264-" : "hevc-") + std::to_string(seconds);
    return cards.emplace(std::make_pair(codec, seconds), MakeCard(codec, seconds, name)).first->second;
}

// ----- figures

std::vector<std::string> DecodeCommand(const fs::path& stream, VideoCodec codec, const char* threadType) {
    std::vector<std::string> arguments{"-threads", std::to_string(kDecoderThreads)};
    if (threadType) arguments.insert(arguments.end(), {"-thread_type", threadType});
    arguments.insert(arguments.end(), {"-f", codec == VideoCodec::H264 ? "h264" : "hevc", "-i", stream.string(),
                                       "-f", "null", "-"});
    return Ffmpeg(arguments);
}

void WholeCardPlay(benchmark::State& state, VideoCodec codec) {
    const BenchCard& card = Card(codec, kPlaySeconds);
    const std::vector<std::string> play{CARD_PROBE_PATH, "play", "image:" + card.image.string(), "--rate", "1"};
    std::vector<double> ratios, sliceRatios;
    bench::LoadWatch load;
    for (auto _ : state) {
        load.Sample();
        const ProcessTimes tool = RunTogether({DecodeCommand(card.stream, codec, nullptr),
                                               DecodeCommand(card.stream, codec, nullptr)});
        const ProcessTimes player = RunTogether({play});
        const ProcessTimes sliceTool = RunTogether({DecodeCommand(card.stream, codec, "slice"),
                                                    DecodeCommand(card.stream, codec, "slice")});
        state.SetIterationTime(player.wallSeconds);
        ratios.push_back(player.wallSeconds / tool.wallSeconds);
        sliceRatios.push_back(player.wallSeconds / sliceTool.wallSeconds);
        state.counters["tool_s"] = tool.wallSeconds;
    }
    bench::ReportRatios(state, "ratio", ratios);
    bench::ReportRatios(state, "ratio_slice_threads", sliceRatios);
    load.Report(state);
}
BENCHMARK_CAPTURE(WholeCardPlay, H264, VideoCodec::H264)->Iterations(5)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(WholeCardPlay, Hevc, VideoCodec::Hevc)->Iterations(5)->UseManualTime()->Unit(benchmark::kSecond);

double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// The engine plays the card from its start on the real tick for the given seconds; its processor time.
double EngineCpuSeconds(const fs::path& image, int seconds) {
    std::array<platform::HeadlessVideoSurface, 2> surfaces;
    std::array<platform::RecordingMessageTarget, 2> messages;
    auto engine = std::make_unique<engine::CQlpCtrl>();
    for (int c = 0; c < engine::kEngineChannels; ++c) {
        engine->channelWindow[c] = &surfaces[c];
        engine->notifyWindow[c] = &messages[c];
    }
    platform::RegisterDiskImage(kPlayDisk, image);
    engine->OpenSource(("vtr2://" + std::to_string(kPlayDisk)).c_str());
    engine::IndexRecord* first = engine->source.OpenIndex();
    if (first == nullptr || !engine->CreateChannels()) throw std::runtime_error("the card does not open");
    for (int c = 0; c < engine::kEngineChannels; ++c)
        engine->audioCtx[c]->device = std::make_unique<platform::NullSoundDevice>();
    const double before = ProcessCpuSeconds();
    if (!engine->StartPlayback(first, 0)) throw std::runtime_error("playback does not start");
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    engine->StopEngine();
    return ProcessCpuSeconds() - before;
}

void CoreAtNormalSpeed(benchmark::State& state, VideoCodec codec) {
    const BenchCard& card = Card(codec, kPlaySeconds);
    const std::vector<std::string> tool = Ffmpeg({"-re", "-threads", std::to_string(kDecoderThreads), "-framerate",
                                                  std::to_string(synthetic::kFixtureFps), "-f",
                                                  codec == VideoCodec::H264 ? "h264" : "hevc", "-i",
                                                  card.stream.string(), "-t", std::to_string(kNormalSpeedSeconds),
                                                  "-f", "null", "-"});
    std::vector<double> ratios;
    bench::LoadWatch load;
    for (auto _ : state) {
        load.Sample();
        const double toolCores = RunTogether({tool}).cpuSeconds / kNormalSpeedSeconds;
        const double playerCores =
            EngineCpuSeconds(card.image, kNormalSpeedSeconds) / kNormalSpeedSeconds / engine::kEngineChannels;
        ratios.push_back(playerCores / toolCores);
        state.counters["player_cores_per_channel"] = playerCores;
        state.counters["tool_cores"] = toolCores;
    }
    bench::ReportRatios(state, "ratio", ratios);
    load.Report(state);
}
BENCHMARK_CAPTURE(CoreAtNormalSpeed, H264, VideoCodec::H264)->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(CoreAtNormalSpeed, Hevc, VideoCodec::Hevc)->Iterations(3)->Unit(benchmark::kSecond);

void ClipExport(benchmark::State& state, bool mp4) {
    const BenchCard& card = Card(VideoCodec::H264, kExportSeconds);
    const fs::path out = BenchFolder() / "clips";
    const std::string extension = mp4 ? ".mp4" : ".avi";
    const std::vector<std::string> sound = mp4 ? std::vector<std::string>{"-c:a", "aac", "-b:a", "64k"}
                                               : std::vector<std::string>{"-c:a", "pcm_s16le"};
    const std::string fps = std::to_string(synthetic::kFixtureFps);
    std::vector<std::string> tool{"-framerate", fps, "-f", "h264", "-i", card.stream.string(), "-framerate", fps,
                                  "-f", "h264", "-i", card.stream.string(), "-f", "mulaw", "-ar", "8000", "-ac", "1",
                                  "-i", card.sound.string()};
    for (int c = 0; c < 2; ++c) {
        tool.insert(tool.end(), {"-map", std::to_string(c) + ":v", "-map", "2:a", "-c:v", "copy"});
        tool.insert(tool.end(), sound.begin(), sound.end());
        tool.push_back((out / ("tool-Cam" + std::to_string(c + 1) + extension)).string());
    }
    const std::vector<std::string> player{CARD_PROBE_PATH, "export",   "image:" + card.image.string(), out.string(),
                                          "--record",      "0",        "--format", mp4 ? "mp4" : "avi"};
    std::vector<double> ratios;
    std::vector<double> cpuRatios;
    bench::LoadWatch load;
    for (auto _ : state) {
        load.Sample();
        fs::remove_all(out);
        fs::create_directories(out);
        const ProcessTimes toolTimes = RunTogether({Ffmpeg(tool)});
        fs::remove_all(out);
        fs::create_directories(out);
        const ProcessTimes playerTimes = RunTogether({player});
        state.SetIterationTime(playerTimes.wallSeconds);
        ratios.push_back(playerTimes.wallSeconds / toolTimes.wallSeconds);
        state.counters["tool_s"] = toolTimes.wallSeconds;
        cpuRatios.push_back(playerTimes.cpuSeconds / toolTimes.cpuSeconds);
    }
    fs::remove_all(out);
    bench::ReportRatios(state, "ratio", ratios);
    bench::ReportRatios(state, "cpu_ratio", cpuRatios);
    load.Report(state);
}
BENCHMARK_CAPTURE(ClipExport, Mp4, true)->Iterations(5)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(ClipExport, Avi, false)->Iterations(5)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
