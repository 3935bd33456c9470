// Decoding and converting one channel's video as the video thread does while playing forward (a pipelined decoder),
// against the ffmpeg tool decoding the same stream with as many threads.
//
// The stream is a 1080p recording-like elementary stream made with the ffmpeg tool at start-up (30 fps, a key frame
// every 30 pictures, no B-frames). Counters:
//   fps             pictures decoded and converted to BGRA per second by the player's decoder
//   ffmpeg_fps      pictures per second of `ffmpeg -threads N -i <stream> -f null -`, timed in the same run
//   ratio           fps / ffmpeg_fps (the goal is 0.9 or more)
//   cpu_ratio       processor time per picture, the player's (decoding and converting) / the tool's (decoding);
//                   the goal is 1.1 or less
//   cores_2ch_1x    processor cores two such channels take at 30 pictures per second each
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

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

// The stream's file, for the tool, and its access units, for the player's decoder.
struct Stream {
    ~Stream() {
        std::error_code ignored;
        if (!file.empty()) std::filesystem::remove(file, ignored);
    }
    std::filesystem::path file;
    std::vector<synthetic::VideoAccessUnit> units;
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
    std::ifstream in(stream.file, std::ios::binary);
    const synthetic::Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    stream.units = synthetic::SplitAccessUnits(bytes, codec);
}

// The ffmpeg tool decoding the stream with as many threads as the player's decoder.
bench::ProcessTimes FfmpegDecode(const Stream& stream) {
    return bench::RunTogether({bench::Ffmpeg({"-threads", std::to_string(engine::PipelineThreads()), "-i",
                                              stream.file.string(), "-f", "null", "-"})});
}

// Processor time of the whole process, so that the decoder's slice threads count too.
double ProcessSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

// What the video thread does with each frame: decode, make the scaler at a new size, convert.
int DecodeAndConvert(engine::VideoDecoderState& state, const std::vector<synthetic::VideoAccessUnit>& units,
                     AVCodecID codec) {
    int converted = 0;
    const auto takePictures = [&] {
        while (engine::ReceivePicture(state)) {
            const AVFrame& frame = *state.frame;
            engine::OpenDecoder(state, engine::PresentedWidth(frame), frame.height, 32, codec,
                                AVPixelFormat(frame.format));
            if (engine::ConvertPicture(state)) ++converted;
        }
    };
    for (const synthetic::VideoAccessUnit& unit : units) {
        engine::SendToDecoder(state, unit.data.data(), int32_t(unit.data.size()));
        takePictures();
    }
    engine::SendToDecoder(state, nullptr, 0);
    takePictures();
    return converted;
}

void DecodeOneChannel(benchmark::State& bench, synthetic::VideoCodec codec) {
    static Stream streams[2];
    Stream& stream = streams[codec == synthetic::VideoCodec::H264 ? 0 : 1];
    if (stream.units.empty()) MakeStream(codec, stream);
    const AVCodecID codecId = codec == synthetic::VideoCodec::H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC;

    int64_t pictures = 0;
    double cpuSeconds = 0;
    double wallSeconds = 0;
    double ffmpegSeconds = 0;
    double ffmpegCpuSeconds = 0;
    for (auto _ : bench) {
        // Side by side: the tool's run and the player's run alternate, so both see the same machine load.
        const bench::ProcessTimes tool = FfmpegDecode(stream);
        ffmpegSeconds += tool.wallSeconds;
        ffmpegCpuSeconds += tool.cpuSeconds;
        engine::VideoDecoderState state;
        state.mode = engine::DecodeMode::Pipelined;
        if (!engine::OpenDecoder(state, 0, 0, 0, codecId)) {
            bench.SkipWithError("no decoder");
            break;
        }
        const double cpuStart = ProcessSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        pictures += DecodeAndConvert(state, stream.units, codecId);
        wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        cpuSeconds += ProcessSeconds() - cpuStart;
        engine::CloseDecoder(state);
    }
    if (pictures == 0 || wallSeconds <= 0) return;
    const double fps = double(pictures) / wallSeconds;
    bench.counters["fps"] = fps;
    const double ffmpegFps = double(stream.units.size()) * double(bench.iterations()) / ffmpegSeconds;
    bench.counters["ffmpeg_fps"] = ffmpegFps;
    bench.counters["ratio"] = fps / ffmpegFps;
    bench.counters["cpu_ratio"] = cpuSeconds / ffmpegCpuSeconds;
    bench.counters["cores_2ch_1x"] = 2.0 * kRecorderFps * cpuSeconds / double(pictures);
}

BENCHMARK_CAPTURE(DecodeOneChannel, H264_1080p, synthetic::VideoCodec::H264)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK_CAPTURE(DecodeOneChannel, Hevc_1080p, synthetic::VideoCodec::Hevc)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
