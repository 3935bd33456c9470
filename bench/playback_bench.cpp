// What a user waits for, side by side with the ffmpeg tool doing the least that the same result needs. Both sides
// run in every iteration, one after the other and taking turns at going first, so that both meet the same state of
// this shared machine; each counter gives the ratio player / tool (min, median and max over the iterations), and
// load_min/load_max the machine's one-minute load average met by the iterations. Every play is a process of its own.
//
//   WholeCardPlay   card-probe playing a whole card (both channels, every picture decoded and handed to headless
//                   surfaces that count it: nothing draws, so nothing is converted; on card-probe's fast tick, which
//                   leaves the pace to the decoders) against two ffmpeg processes decoding the card's two streams in
//                   parallel, with two threads each
//                   (ratio_threads2, goal 1.0 or less) and with one (ratio_threads1, goal 0.9 or less); with
//                   the processor time of each side (cpu_ratio_threads2, goal 1.05 or less, cpu_ratio_threads1, and
//                   the player's cpu_ms_per_picture over both channels), which a busy machine disturbs less than the
//                   wall time. The cards hold 1080p at 30 pictures a second with a key frame every second, as
//                   recorders write them.
//   PeakMemory      the largest resident size of card-probe playing a 60 s card (peak_mib_60s, goal 160 MiB or
//                   less; its pictures are counted, not kept) and the ratio of a 300 s card's to it (goal 1.05 or
//                   less).
//   CoreAtNormalSpeed   processor time per channel while the engine plays 20 s at normal speed on the real tick,
//                   against `ffmpeg -re` decoding one stream for the same 20 s at the same picture rate, with as
//                   many threads as each of the player's decoders (goal 1.0 or less).
//   StepAndSeek     in a fresh process playing the card on the real tick: a seek while playing, then single steps
//                   forward and back while paused, each from the call until its picture is shown (medians), in
//                   times that process then takes to decode one picture of the card's stream on one thread, as the
//                   tool's library does (picture_decode_ms; goals: a forward step 2 or less, a backward step and a
//                   seek 35 or less).
//   ClipExport      card-probe exporting a 5-minute recording of both channels with sound (MP4: AAC; AVI: 16-bit PCM)
//                   against one ffmpeg process copying both streams and encoding the sound into two files the
//                   same way (wall ratio goal 1.0 or less, cpu_ratio goal 0.7 or less).
//
//   build/<release>/bench/playback_bench
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_figures.h"
#include "bench/bench_processes.h"
#include "engine/control/qlp_ctrl.h"
#include "engine/video/video_decoder.h"
#include "tests/support/synthetic/fixture_media.h"
#include "tests/support/synthetic/synthetic_card.h"

namespace {

namespace fs = std::filesystem;
using synthetic::VideoCodec;

constexpr int64_t kStart = 1'709'634'030;
// Recorders write 30 pictures a second with a key frame every second.
constexpr int kRecorderFps = 30;
constexpr int kPlaySeconds = 60;
constexpr int kExportSeconds = 300;
constexpr int kNormalSpeedSeconds = 20;
constexpr int kLongPlaySeconds = 300;

using bench::Ffmpeg;
using bench::ProcessTimes;
using bench::RunTogether;

void Make(const std::vector<std::string>& command) { RunTogether({command}); }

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
    const std::string fps = std::to_string(kRecorderFps);
    const std::string gop = fps;
    std::vector<std::string> make{"-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=" + fps + ",noise=alls=4:allf=t",
                                  "-frames:v", std::to_string(10 * kRecorderFps), "-pix_fmt", "yuv420p"};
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

std::vector<std::string> DecodeCommand(const fs::path& stream, VideoCodec codec, int threads) {
    return Ffmpeg({"-threads", std::to_string(threads), "-f", codec == VideoCodec::H264 ? "h264" : "hevc", "-i",
                   stream.string(), "-f", "null", "-"});
}

void WholeCardPlay(benchmark::State& state, VideoCodec codec) {
    const BenchCard& card = Card(codec, kPlaySeconds);
    const std::vector<std::string> play{CARD_PROBE_PATH, "play", "image:" + card.image.string(), "--rate", "1"};
    std::vector<double> ratios1, ratios2, cpuRatios1, cpuRatios2, cpuMsPerPicture;
    bench::LoadWatch load;
    bench::Turns turns;
    for (auto _ : state) {
        load.Sample();
        const auto twoTools = [&](int threads) {
            const std::vector<std::string> decode = DecodeCommand(card.stream, codec, threads);
            return RunTogether({decode, decode});
        };
        ProcessTimes player, tool2, tool1;
        turns.Run({[&] { player = RunTogether({play}); }, [&] { tool2 = twoTools(2); }, [&] { tool1 = twoTools(1); }});
        state.SetIterationTime(player.wallSeconds);
        ratios2.push_back(player.wallSeconds / tool2.wallSeconds);
        ratios1.push_back(player.wallSeconds / tool1.wallSeconds);
        cpuRatios2.push_back(player.cpuSeconds / tool2.cpuSeconds);
        cpuRatios1.push_back(player.cpuSeconds / tool1.cpuSeconds);
        cpuMsPerPicture.push_back(1000 * player.cpuSeconds / (2 * kPlaySeconds * kRecorderFps));
        state.counters["tool_threads2_s"] = tool2.wallSeconds;
    }
    bench::ReportRatios(state, "ratio_threads2", ratios2);
    bench::ReportRatios(state, "ratio_threads1", ratios1);
    bench::ReportRatios(state, "cpu_ratio_threads2", cpuRatios2);
    bench::ReportRatios(state, "cpu_ratio_threads1", cpuRatios1);
    bench::ReportRatios(state, "cpu_ms_per_picture", cpuMsPerPicture);
    load.Report(state);
}
BENCHMARK_CAPTURE(WholeCardPlay, H264, VideoCodec::H264)->Iterations(5)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(WholeCardPlay, Hevc, VideoCodec::Hevc)->Iterations(5)->UseManualTime()->Unit(benchmark::kSecond);

// The largest resident size of card-probe playing a card of 60 s and one of 300 s, each in a fresh process: memory
// must not grow with the length played.
void PeakMemory(benchmark::State& state) {
    const std::string shortCard = "image:" + Card(VideoCodec::H264, kPlaySeconds).image.string();
    const std::string longCard = "image:" + Card(VideoCodec::H264, kLongPlaySeconds).image.string();
    std::vector<double> shortMiB, ratios;
    bench::LoadWatch load;
    for (auto _ : state) {
        load.Sample();
        const std::string report = (BenchFolder() / "peak.txt").string();
        const double shortPeak = bench::PeakMiB({CARD_PROBE_PATH, "play", shortCard, "--rate", "1"}, report);
        const double longPeak = bench::PeakMiB({CARD_PROBE_PATH, "play", longCard, "--rate", "1"}, report);
        shortMiB.push_back(shortPeak);
        ratios.push_back(longPeak / shortPeak);
    }
    bench::ReportRatios(state, "peak_mib_60s", shortMiB);
    bench::ReportRatios(state, "ratio_300s_60s", ratios);
    load.Report(state);
}
BENCHMARK(PeakMemory)->Iterations(3)->Unit(benchmark::kSecond);

// Runs vantor2-bench-task in a fresh process; the figures it printed.
std::vector<double> TaskFigures(std::vector<std::string> arguments) {
    const fs::path report = BenchFolder() / "task-report.txt";
    arguments.insert(arguments.begin(), BENCH_TASK_PATH);
    RunTogether({arguments}, report.string());
    std::ifstream in(report);
    std::vector<double> figures;
    for (double figure = 0; in >> figure;) figures.push_back(figure);
    return figures;
}

void CoreAtNormalSpeed(benchmark::State& state, VideoCodec codec) {
    const BenchCard& card = Card(codec, kPlaySeconds);
    const std::vector<std::string> tool = Ffmpeg({"-re", "-threads", std::to_string(engine::PipelineThreads()),
                                                  "-framerate", std::to_string(kRecorderFps), "-f",
                                                  codec == VideoCodec::H264 ? "h264" : "hevc", "-i",
                                                  card.stream.string(), "-t", std::to_string(kNormalSpeedSeconds),
                                                  "-f", "null", "-"});
    std::vector<double> ratios;
    bench::LoadWatch load;
    for (auto _ : state) {
        load.Sample();
        const double toolCores = RunTogether({tool}).cpuSeconds / kNormalSpeedSeconds;
        const std::vector<double> figures =
            TaskFigures({"play", card.image.string(), std::to_string(kNormalSpeedSeconds)});
        if (figures.size() != 1) throw std::runtime_error("the play reported nothing");
        const double playerCores = figures[0] / kNormalSpeedSeconds / engine::kEngineChannels;
        ratios.push_back(playerCores / toolCores);
        state.counters["player_cores_per_channel"] = playerCores;
        state.counters["tool_cores"] = toolCores;
    }
    bench::ReportRatios(state, "ratio", ratios);
    load.Report(state);
}
BENCHMARK_CAPTURE(CoreAtNormalSpeed, H264, VideoCodec::H264)->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(CoreAtNormalSpeed, Hevc, VideoCodec::Hevc)->Iterations(3)->Unit(benchmark::kSecond);

void StepAndSeek(benchmark::State& state, VideoCodec codec) {
    const BenchCard& card = Card(codec, kPlaySeconds);
    std::vector<double> seeks, forward, back, decodeMs;
    bench::LoadWatch load;
    for (auto _ : state) {
        load.Sample();
        const std::vector<double> figures = TaskFigures(
            {"steps", card.image.string(), card.stream.string(), codec == VideoCodec::H264 ? "h264" : "hevc"});
        if (figures.size() != 4) throw std::runtime_error("the steps reported nothing");
        const double pictureMs = figures[3];
        decodeMs.push_back(pictureMs);
        seeks.push_back(figures[0] / pictureMs);
        forward.push_back(figures[1] / pictureMs);
        back.push_back(figures[2] / pictureMs);
    }
    bench::ReportRatios(state, "picture_decode_ms", decodeMs);
    bench::ReportRatios(state, "seek_in_decodes", seeks);
    bench::ReportRatios(state, "forward_step_in_decodes", forward);
    bench::ReportRatios(state, "backward_step_in_decodes", back);
    load.Report(state);
}
BENCHMARK_CAPTURE(StepAndSeek, H264, VideoCodec::H264)->Iterations(5)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(StepAndSeek, Hevc, VideoCodec::Hevc)->Iterations(5)->Unit(benchmark::kSecond);

void ClipExport(benchmark::State& state, bool mp4) {
    const BenchCard& card = Card(VideoCodec::H264, kExportSeconds);
    const fs::path out = BenchFolder() / "clips";
    const std::string extension = mp4 ? ".mp4" : ".avi";
    const std::vector<std::string> sound = mp4 ? std::vector<std::string>{"-c:a", "aac", "-b:a", "64k"}
                                               : std::vector<std::string>{"-c:a", "pcm_s16le"};
    const std::string fps = std::to_string(kRecorderFps);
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
    const auto intoEmptyFolder = [&](const std::vector<std::string>& command) {
        fs::remove_all(out);
        fs::create_directories(out);
        return RunTogether({command});
    };
    std::vector<double> ratios;
    std::vector<double> cpuRatios;
    bench::LoadWatch load;
    bench::Turns turns;
    for (auto _ : state) {
        load.Sample();
        ProcessTimes playerTimes, toolTimes;
        turns.Run({[&] { playerTimes = intoEmptyFolder(player); }, [&] { toolTimes = intoEmptyFolder(Ffmpeg(tool)); }});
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
