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
//   PeakMemory      the largest resident size of card-probe playing a 60 s card (its pictures are counted, not
//                   kept) against one ffmpeg process decoding the card's two streams, with as many threads for each as
//                   each of the player's decoders (ratio_60s); the player's own figure (peak_mib_60s, goal 160 MiB
//                   or less) and the tool's (tool_peak_mib_60s); and the growth from the 60 s card to a 300 s one,
//                   the player's (ratio_300s_60s, goal 1.05 or less) and the tool's (tool_ratio_300s_60s).
//   CoreAtNormalSpeed   the processor time of a process of the engine playing both channels for 20 s at normal
//                   speed on the real tick, against two `ffmpeg -re` processes decoding the two streams for the same
//                   20 s at the same picture rate, with as many threads as each of the player's decoders (ratio,
//                   goal 1.0 or less; player_cores_per_channel and tool_cores_per_channel), each side as a whole
//                   process; pictures_shown_share is the share of the 20 s's pictures the engine showed (the tool
//                   decodes them all), so that a cheap figure bought with dropped pictures shows.
//   StepAndSeek     in a fresh process playing the card on the real tick: seeks while playing, then single steps
//                   forward and back while paused, each from the call until its picture is shown (seek_ms,
//                   forward_step_ms, backward_step_ms: medians), against the tool's library on one thread reaching
//                   the same pictures in that process, before the player in one iteration and after it in the next:
//                   a flushed decoder decoding from the key frame at or before the picture for a seek and a backward
//                   step, the next picture of a decoding that goes on for a forward step (seek_ratio,
//                   forward_step_ratio, backward_step_ratio: the medians of the player's time over the tool's for the
//                   same pictures; goal 1.5 or less for seek_ratio and backward_step_ratio). The player shows its
//                   pictures as well.
//
//   build/<release>/bench/playback_bench
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_cards.h"
#include "bench/bench_figures.h"
#include "bench/bench_processes.h"
#include "engine/control/qlp_ctrl.h"
#include "engine/video/video_decoder.h"

namespace {

namespace fs = std::filesystem;
using synthetic::VideoCodec;

constexpr int kPlaySeconds = 60;
constexpr int kNormalSpeedSeconds = 20;
constexpr int kLongPlaySeconds = 300;

using bench::BenchCard;
using bench::BenchFolder;
using bench::Card;
using bench::Ffmpeg;
using bench::kRecorderFps;
using bench::ProcessTimes;
using bench::RunTogether;

// ----- figures

std::vector<std::string> DecodeCommand(const fs::path& stream, VideoCodec codec, int threads) {
    return Ffmpeg({"-threads", std::to_string(threads), "-f", bench::StreamFormat(codec), "-i",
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

// The ffmpeg tool decoding both channels' streams in one process, each with as many threads as a player's decoder.
std::vector<std::string> DecodeBothCommand(const fs::path& stream, VideoCodec codec) {
    const std::string threads = std::to_string(engine::PipelineThreads());
    const std::vector<std::string> input{"-threads", threads, "-f", bench::StreamFormat(codec), "-i", stream.string()};
    std::vector<std::string> arguments = input;
    arguments.insert(arguments.end(), input.begin(), input.end());
    arguments.insert(arguments.end(), {"-map", "0:v", "-f", "null", "-", "-map", "1:v", "-f", "null", "-"});
    return Ffmpeg(arguments);
}

// The largest resident size of card-probe playing a card of 60 s and one of 300 s, each in a fresh process, against
// the tool decoding the same cards' streams: memory must not grow with the length played.
void PeakMemory(benchmark::State& state) {
    const BenchCard& shortCard = Card(VideoCodec::H264, kPlaySeconds);
    const BenchCard& longCard = Card(VideoCodec::H264, kLongPlaySeconds);
    const std::string report = (BenchFolder() / "peak.txt").string();
    const auto playerPeak = [&](const BenchCard& card) {
        return bench::PeakMiB({CARD_PROBE_PATH, "play", "image:" + card.image.string(), "--rate", "1"}, report);
    };
    const auto toolPeak = [&](const BenchCard& card) {
        return bench::PeakMiB(DecodeBothCommand(card.stream, VideoCodec::H264), report);
    };
    std::vector<double> shortMiB, toolShortMiB, ratios, playerGrowth, toolGrowth;
    bench::LoadWatch load;
    bench::Turns turns;
    for (auto _ : state) {
        load.Sample();
        double playerShort = 0, playerLong = 0, toolShort = 0, toolLong = 0;
        turns.Run({[&] { playerShort = playerPeak(shortCard); }, [&] { toolShort = toolPeak(shortCard); },
                   [&] { playerLong = playerPeak(longCard); }, [&] { toolLong = toolPeak(longCard); }});
        shortMiB.push_back(playerShort);
        toolShortMiB.push_back(toolShort);
        ratios.push_back(playerShort / toolShort);
        playerGrowth.push_back(playerLong / playerShort);
        toolGrowth.push_back(toolLong / toolShort);
    }
    bench::ReportRatios(state, "ratio_60s", ratios);
    bench::ReportRatios(state, "peak_mib_60s", shortMiB);
    bench::ReportRatios(state, "tool_peak_mib_60s", toolShortMiB);
    bench::ReportRatios(state, "ratio_300s_60s", playerGrowth);
    bench::ReportRatios(state, "tool_ratio_300s_60s", toolGrowth);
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

// The player's engine playing both channels at normal speed on the real tick (vantor2-bench-task play) against two
// `ffmpeg -re` processes decoding the channels' streams at their picture rate, each side whole processes for the
// same time, taking turns at going first.
void CoreAtNormalSpeed(benchmark::State& state, VideoCodec codec) {
    const BenchCard& card = Card(codec, kPlaySeconds);
    const std::vector<std::string> tool = Ffmpeg({"-re", "-threads", std::to_string(engine::PipelineThreads()),
                                                  "-framerate", std::to_string(kRecorderFps), "-f",
                                                  bench::StreamFormat(codec), "-i", card.stream.string(), "-t",
                                                  std::to_string(kNormalSpeedSeconds), "-f", "null", "-"});
    const fs::path report = BenchFolder() / "play-report.txt";
    const std::vector<std::string> play{BENCH_TASK_PATH, "play", card.image.string(),
                                        std::to_string(kNormalSpeedSeconds)};
    std::vector<double> ratios, pictureRatios, playerCores, toolCores;
    bench::LoadWatch load;
    bench::Turns turns;
    for (auto _ : state) {
        load.Sample();
        ProcessTimes player, tools;
        turns.Run({[&] { player = RunTogether({play}, report.string()); },
                   [&] { tools = RunTogether({tool, tool}); }});
        std::ifstream in(report);
        double shown = 0;
        if (!(in >> shown)) throw std::runtime_error("the play reported nothing");
        ratios.push_back(player.cpuSeconds / tools.cpuSeconds);
        pictureRatios.push_back(shown / (double(engine::kEngineChannels) * kNormalSpeedSeconds * kRecorderFps));
        playerCores.push_back(player.cpuSeconds / kNormalSpeedSeconds / engine::kEngineChannels);
        toolCores.push_back(tools.cpuSeconds / kNormalSpeedSeconds / engine::kEngineChannels);
    }
    bench::ReportRatios(state, "ratio", ratios);
    bench::ReportRatios(state, "pictures_shown_share", pictureRatios);
    bench::ReportRatios(state, "player_cores_per_channel", playerCores);
    bench::ReportRatios(state, "tool_cores_per_channel", toolCores);
    load.Report(state);
}
BENCHMARK_CAPTURE(CoreAtNormalSpeed, H264, VideoCodec::H264)->Iterations(3)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(CoreAtNormalSpeed, Hevc, VideoCodec::Hevc)->Iterations(3)->Unit(benchmark::kSecond);

void StepAndSeek(benchmark::State& state, VideoCodec codec) {
    // In the order the task prints them.
    const std::vector<std::string> names{"seek_ms",    "forward_step_ms",    "backward_step_ms",
                                         "seek_ratio", "forward_step_ratio", "backward_step_ratio"};
    const BenchCard& card = Card(codec, kPlaySeconds);
    std::vector<std::vector<double>> series(names.size());
    bench::LoadWatch load;
    // The two sides run in one process: they take turns at going first there.
    bool libraryFirst = false;
    for (auto _ : state) {
        load.Sample();
        const std::vector<double> figures =
            TaskFigures({"steps", card.image.string(), card.stream.string(), bench::StreamFormat(codec),
                         libraryFirst ? "library-first" : "player-first"});
        if (figures.size() != names.size()) throw std::runtime_error("the steps reported nothing");
        for (size_t k = 0; k < names.size(); ++k) series[k].push_back(figures[k]);
        libraryFirst = !libraryFirst;
    }
    for (size_t k = 0; k < names.size(); ++k) bench::ReportRatios(state, names[k], series[k]);
    load.Report(state);
}
BENCHMARK_CAPTURE(StepAndSeek, H264, VideoCodec::H264)->Iterations(5)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(StepAndSeek, Hevc, VideoCodec::Hevc)->Iterations(5)->Unit(benchmark::kSecond);

}  // namespace
