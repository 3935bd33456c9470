// Clip export as a user meets it: `card-probe export` of a 5-minute recording of both channels with sound (1080p
// H.264 at 30 pictures a second, 8 kHz mu-law sound) from a card image, against one ffmpeg process doing the same
// job from the card's stream and sound as plain files: both pictures streams copied, each into a clip of the same
// container with the sound encoded as the clip writer encodes it (MP4: AAC-LC by FFmpeg's own encoder at 48 kbit/s,
// mono 8 kHz, without TNS, the most one AAC frame at that rate holds; AVI: 16-bit PCM). Each side is a whole
// process; they take turns at going first. Counters (min, median, max over the iterations): ratio and cpu_ratio,
// the player's wall and processor time / the tool's, with player_s and tool_s, and the machine's one-minute load
// average met (load_min, load_max).
//
//   build/<release>/bench/export_bench
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_cards.h"
#include "bench/bench_figures.h"
#include "bench/bench_processes.h"

namespace {

namespace fs = std::filesystem;

constexpr int kExportSeconds = 300;

// ffmpeg writing what the clip writer writes: channel c's clip holds its pictures, copied, and the card's sound.
std::vector<std::string> ToolExport(const bench::BenchCard& card, const fs::path& folder, bool mp4) {
    const std::vector<std::string> sound =
        mp4 ? std::vector<std::string>{"-c:a", "aac", "-profile:a", "aac_low", "-b:a", "48k", "-aac_tns", "0"}
            : std::vector<std::string>{"-c:a", "pcm_s16le"};
    const std::string fps = std::to_string(bench::kRecorderFps);
    std::vector<std::string> tool{"-framerate", fps, "-f", "h264", "-i", card.stream.string(), "-framerate", fps,
                                  "-f", "h264", "-i", card.stream.string(), "-f", "mulaw", "-ar", "8000", "-ac", "1",
                                  "-i", card.sound.string()};
    for (int c = 0; c < 2; ++c) {
        tool.insert(tool.end(), {"-map", std::to_string(c) + ":v", "-map", "2:a", "-c:v", "copy"});
        tool.insert(tool.end(), sound.begin(), sound.end());
        tool.push_back((folder / ("tool-Cam" + std::to_string(c + 1) + (mp4 ? ".mp4" : ".avi"))).string());
    }
    return bench::Ffmpeg(tool);
}

void ClipExport(benchmark::State& state, bool mp4) {
    const bench::BenchCard& card = bench::Card(synthetic::VideoCodec::H264, kExportSeconds);
    const fs::path out = bench::BenchFolder() / "clips";
    const std::vector<std::string> player{CARD_PROBE_PATH, "export",   "image:" + card.image.string(), out.string(),
                                          "--record",      "0",        "--format", mp4 ? "mp4" : "avi"};
    const std::vector<std::string> tool = ToolExport(card, out, mp4);
    const auto intoEmptyFolder = [&](const std::vector<std::string>& command) {
        fs::remove_all(out);
        fs::create_directories(out);
        return bench::RunTogether({command});
    };
    std::vector<double> ratios, cpuRatios, playerSeconds, toolSeconds;
    bench::LoadWatch load;
    bench::Turns turns;
    for (auto _ : state) {
        load.Sample();
        bench::ProcessTimes playerTimes, toolTimes;
        turns.Run({[&] { playerTimes = intoEmptyFolder(player); }, [&] { toolTimes = intoEmptyFolder(tool); }});
        state.SetIterationTime(playerTimes.wallSeconds);
        ratios.push_back(playerTimes.wallSeconds / toolTimes.wallSeconds);
        cpuRatios.push_back(playerTimes.cpuSeconds / toolTimes.cpuSeconds);
        playerSeconds.push_back(playerTimes.wallSeconds);
        toolSeconds.push_back(toolTimes.wallSeconds);
    }
    fs::remove_all(out);
    bench::ReportRatios(state, "ratio", ratios);
    bench::ReportRatios(state, "cpu_ratio", cpuRatios);
    bench::ReportRatios(state, "player_s", playerSeconds);
    bench::ReportRatios(state, "tool_s", toolSeconds);
    load.Report(state);
}
BENCHMARK_CAPTURE(ClipExport, Mp4, true)->Iterations(5)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(ClipExport, Avi, false)->Iterations(5)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
