// Clip export with the pictures passed through, side by side with the ffmpeg tool's stream copy ("-c copy") of
// the same frames into the same container, each a whole process. Two minutes of 1080p H.264 at about 8 Mbit/s, made
// once with the ffmpeg tool from a ten-second pattern that is looped one GOP boundary after another. Counters (min,
// median, max over the iterations): ratio and cpu_ratio, the writer's wall and processor time / the tool's, with
// writer_ms and tool_ms, and the machine's one-minute load average met (load_min, load_max).
//   build/<folder>/bench/export_bench
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/bench_figures.h"
#include "bench/bench_processes.h"
#include "tests/support/synthetic/fixture_media.h"

namespace {

constexpr int kFps = 30;
constexpr int kPatternFrames = 10 * kFps;
constexpr int kLoops = 12;

using Bytes = std::vector<uint8_t>;

struct Picture {
    Bytes data;
    bool key = false;
};

struct BenchMedia {
    std::filesystem::path folder;
    std::filesystem::path stream;  // the pictures as one Annex B stream, for the ffmpeg tool
    uint64_t bytes = 0;

    ~BenchMedia() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

void Run(const std::string& command) {
    if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// Every unit behind a 4-byte start code and no SEI, the form the recorder stores its pictures in.
Bytes RecorderForm(const Bytes& frame) {
    std::vector<size_t> starts;
    for (size_t i = 0; i + 3 <= frame.size(); ++i) {
        if (frame[i] == 0 && frame[i + 1] == 0 && frame[i + 2] == 1) {
            starts.push_back(i + 3);
            i += 2;
        }
    }
    Bytes out;
    for (size_t k = 0; k < starts.size(); ++k) {
        size_t end = k + 1 < starts.size() ? starts[k + 1] - 3 : frame.size();
        while (k + 1 < starts.size() && end > starts[k] && frame[end - 1] == 0) --end;
        if (end == starts[k] || (frame[starts[k]] & 0x1F) == 6) continue;
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), frame.begin() + long(starts[k]), frame.begin() + long(end));
    }
    return out;
}

BenchMedia MakeMedia() {
    BenchMedia media;
    media.folder = std::filesystem::temp_directory_path() / ("vantor2-export-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(media.folder);
    const std::filesystem::path pattern = media.folder / "pattern.h264";
    Run("ffmpeg -hide_banner -v error -y -f lavfi -i 'testsrc2=size=1920x1080:rate=30,noise=alls=3:allf=t' "
        "-frames:v " + std::to_string(kPatternFrames) + " -pix_fmt yuv420p -c:v libx264 -preset ultrafast -qp 30 "
        "-bf 0 -x264-params keyint=30:min-keyint=30:scenecut=0:repeat-headers=1 -f h264 '" + pattern.string() + "'");
    std::ifstream in(pattern, std::ios::binary);
    const Bytes raw{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<Picture> once;
    for (const synthetic::VideoAccessUnit& unit : synthetic::SplitAccessUnits(raw, synthetic::VideoCodec::H264))
        once.push_back({RecorderForm(unit.data), unit.key});
    if (once.empty() || !once.front().key) throw std::runtime_error("pattern does not start with a key frame");

    media.stream = media.folder / "pictures.h264";
    std::ofstream out(media.stream, std::ios::binary);
    for (int loop = 0; loop < kLoops; ++loop) {
        for (const Picture& picture : once) {
            media.bytes += picture.data.size();
            out.write(reinterpret_cast<const char*>(picture.data.data()), std::streamsize(picture.data.size()));
        }
    }
    return media;
}

const BenchMedia& Media() {
    static BenchMedia media = MakeMedia();
    return media;
}

const char* Extension(bool mp4) { return mp4 ? "mp4" : "avi"; }

// The clip writer in a process of its own (vantor2-bench-task export, which reads and splits the stream too) against
// the tool copying the same stream into the same container, side by side in every iteration, taking turns at going
// first.
void ClipWriter(benchmark::State& state, bool mp4) {
    const BenchMedia& media = Media();
    const std::filesystem::path clip = media.folder / "clip-Cam.avi";
    const std::filesystem::path written = media.folder / (std::string("clip-Cam1.") + Extension(mp4));
    const std::filesystem::path copy = media.folder / (std::string("copy.") + Extension(mp4));
    const std::vector<std::string> writer{BENCH_TASK_PATH, "export", media.stream.string(), Extension(mp4),
                                          clip.string()};
    const std::vector<std::string> tool = bench::Ffmpeg(
        {"-framerate", "30", "-f", "h264", "-i", media.stream.string(), "-c", "copy", copy.string()});
    std::vector<double> ratios, cpuRatios, writerMs, toolMs;
    bench::LoadWatch load;
    bench::Turns turns;
    for (auto _ : state) {
        load.Sample();
        bench::ProcessTimes writerTimes, toolTimes;
        turns.Run({[&] { writerTimes = bench::RunTogether({writer}); },
                   [&] { toolTimes = bench::RunTogether({tool}); }});
        if (!std::filesystem::exists(written)) {
            state.SkipWithError("the clip writer wrote nothing");
            return;
        }
        std::filesystem::remove(written);
        std::filesystem::remove(copy);
        state.SetIterationTime(writerTimes.wallSeconds);
        ratios.push_back(writerTimes.wallSeconds / toolTimes.wallSeconds);
        cpuRatios.push_back(writerTimes.cpuSeconds / toolTimes.cpuSeconds);
        writerMs.push_back(1000 * writerTimes.wallSeconds);
        toolMs.push_back(1000 * toolTimes.wallSeconds);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * media.bytes));
    bench::ReportRatios(state, "ratio", ratios);
    bench::ReportRatios(state, "cpu_ratio", cpuRatios);
    bench::ReportRatios(state, "writer_ms", writerMs);
    bench::ReportRatios(state, "tool_ms", toolMs);
    load.Report(state);
}

BENCHMARK_CAPTURE(ClipWriter, Avi, false)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ClipWriter, Mp4, true)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
