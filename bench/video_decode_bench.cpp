// Decoding and converting one channel's video as the video thread does while playing forward (a pipelined decoder),
// against the ffmpeg tool decoding the same stream with as many threads; each a whole process doing the whole job,
// reading and splitting the stream included (vantor2-bench-task decode).
//
// The stream is a 1080p recording-like elementary stream made with the ffmpeg tool at start-up (30 fps, a key frame
// every 30 pictures, no B-frames). Counters (min, median, max over the iterations):
//   fps             pictures decoded and converted to BGRA per second by the player's process
//   ffmpeg_fps      pictures per second of `ffmpeg -threads N -i <stream> -f null -`, run beside it
//   ratio           the player's wall time / the tool's, ffmpeg_fps / fps (the goal is 1.11 or less: fps at least
//                   0.9 of the tool's)
//   cpu_ratio       processor time, the player's (decoding and converting) / the tool's (decoding); the goal is 1.1
//                   or less
//   cores_2ch_1x    processor cores two such channels take at 30 pictures per second each
//   load_min, load_max   the machine's one-minute load average met
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/bench_figures.h"
#include "bench/bench_processes.h"
#include "engine/video/video_decoder.h"
#include "tests/support/synthetic/fixture_media.h"

namespace {

constexpr int kPictures = 300;
constexpr int kRecorderFps = 30;

bool Run(const std::vector<std::string>& arguments) {
    try {
        bench::RunTogether({arguments});
        return true;
    } catch (const std::runtime_error&) {
        return false;
    }
}

// The stream's file, removed at the end.
struct Stream {
    ~Stream() {
        std::error_code ignored;
        if (!file.empty()) std::filesystem::remove(file, ignored);
    }
    std::filesystem::path file;
};

void MakeStream(synthetic::VideoCodec codec, Stream& stream) {
    const bool h264 = codec == synthetic::VideoCodec::H264;
    stream.file = std::filesystem::temp_directory_path() /
                  ("vantor2_bench_" + std::to_string(getpid()) + (h264 ? ".h264" : ".hevc"));
    const std::string pictures = std::to_string(kPictures);
    std::vector<std::string> make{"ffmpeg", "-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi",
                                  "-i", "testsrc2=size=1920x1080:rate=30", "-frames:v", pictures, "-pix_fmt",
                                  "yuv420p", "-bf", "0", "-g", "30"};
    if (h264) {
        make.insert(make.end(), {"-c:v", "libx264", "-preset", "veryfast", "-b:v", "8M"});
    } else {
        make.insert(make.end(),
                    {"-c:v", "libx265", "-preset", "veryfast", "-b:v", "6M", "-x265-params", "log-level=error"});
    }
    make.insert(make.end(), {"-f", h264 ? "h264" : "hevc", stream.file.string()});
    if (!Run(make)) throw std::runtime_error("the ffmpeg tool could not make the stream");
}

// The ffmpeg tool decoding the stream with as many threads as the player's decoder.
bench::ProcessTimes FfmpegDecode(const Stream& stream) {
    return bench::RunTogether({bench::Ffmpeg({"-threads", std::to_string(engine::PipelineThreads()), "-i",
                                              stream.file.string(), "-f", "null", "-"})});
}

// The player's decoder doing the same, converting too, in a process of its own.
bench::ProcessTimes PlayerDecode(const Stream& stream, synthetic::VideoCodec codec) {
    return bench::RunTogether(
        {{BENCH_TASK_PATH, "decode", stream.file.string(), codec == synthetic::VideoCodec::H264 ? "h264" : "hevc"}});
}

void DecodeOneChannel(benchmark::State& state, synthetic::VideoCodec codec) {
    static Stream streams[2];
    Stream& stream = streams[codec == synthetic::VideoCodec::H264 ? 0 : 1];
    if (stream.file.empty()) MakeStream(codec, stream);
    std::vector<double> ratios, cpuRatios, fps, toolFps, cores;
    bench::LoadWatch load;
    bench::Turns turns;
    for (auto _ : state) {
        load.Sample();
        bench::ProcessTimes player, tool;
        turns.Run({[&] { player = PlayerDecode(stream, codec); }, [&] { tool = FfmpegDecode(stream); }});
        state.SetIterationTime(player.wallSeconds);
        fps.push_back(kPictures / player.wallSeconds);
        toolFps.push_back(kPictures / tool.wallSeconds);
        ratios.push_back(player.wallSeconds / tool.wallSeconds);
        cpuRatios.push_back(player.cpuSeconds / tool.cpuSeconds);
        cores.push_back(2.0 * kRecorderFps * player.cpuSeconds / kPictures);
    }
    bench::ReportRatios(state, "fps", fps);
    bench::ReportRatios(state, "ffmpeg_fps", toolFps);
    bench::ReportRatios(state, "ratio", ratios);
    bench::ReportRatios(state, "cpu_ratio", cpuRatios);
    bench::ReportRatios(state, "cores_2ch_1x", cores);
    load.Report(state);
}

BENCHMARK_CAPTURE(DecodeOneChannel, H264_1080p, synthetic::VideoCodec::H264)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseManualTime();
BENCHMARK_CAPTURE(DecodeOneChannel, Hevc_1080p, synthetic::VideoCodec::Hevc)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->UseManualTime();

}  // namespace
