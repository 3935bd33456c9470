// Clip export with the pictures passed through, side by side with the ffmpeg tool's stream copy ("-c copy") of
// the same frames into the same container. Two minutes of 1080p H.264 at about 8 Mbit/s, made once with the
// ffmpeg tool from a ten-second pattern that is looped one GOP boundary after another.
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

#include "engine/control/qlp_ctrl.h"
#include "engine/export/record_ctx.h"
#include "tests/support/synthetic/fixture_media.h"

namespace {

constexpr int kFps = 30;
constexpr int kPatternFrames = 10 * kFps;
constexpr int kLoops = 12;
constexpr uint32_t kStart = 1'709'634'030;

using Bytes = std::vector<uint8_t>;

struct Picture {
    Bytes data;
    bool key = false;
};

struct BenchMedia {
    std::filesystem::path folder;
    std::filesystem::path stream;  // the pictures as one Annex B stream, for the ffmpeg tool
    std::vector<Picture> pictures;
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
            media.pictures.push_back(picture);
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

const char* Extension(int64_t mp4) { return mp4 ? "mp4" : "avi"; }

void RemoveOutput(benchmark::State& state, const std::filesystem::path& file) {
    state.PauseTiming();
    std::filesystem::remove(file);
    state.ResumeTiming();
}

void BM_ClipExport(benchmark::State& state) {
    const BenchMedia& media = Media();
    const bool mp4 = state.range(0) != 0;
    engine::CQlpCtrl engine;
    engine::ClipExportOptions options;
    options.folder = media.folder.string();
    options.mp4 = mp4;
    engine.ApplyExportOptions(options);
    const std::filesystem::path file = media.folder / (std::string("clip-Cam1.") + Extension(mp4));
    for (auto _ : state) {
        engine.SetRecording(1, (media.folder / "clip-Cam.avi").string(), 0);
        engine::CRecordCtx& recorder = *engine.recorders[0];
        for (size_t i = 0; i < media.pictures.size(); ++i) {
            const Picture& picture = media.pictures[i];
            const auto time = kStart + uint32_t(i / kFps);
            recorder.WriteVideo(engine::ExportFrameInfo::Video(int32_t(picture.data.size()), picture.key, kFps, time),
                                picture.data.data());
        }
        engine.SetRecording(0, "", 0);
        RemoveOutput(state, file);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * media.bytes));
}

void BM_FfmpegCopy(benchmark::State& state) {
    const BenchMedia& media = Media();
    const std::filesystem::path file = media.folder / (std::string("copy.") + Extension(state.range(0)));
    const std::string command = "ffmpeg -hide_banner -v error -y -framerate 30 -f h264 -i '" +
                                media.stream.string() + "' -c copy '" + file.string() + "'";
    for (auto _ : state) {
        Run(command);
        RemoveOutput(state, file);
    }
    state.SetBytesProcessed(int64_t(state.iterations() * media.bytes));
}

// AVI, then MP4, each as the clip writer and as the ffmpeg tool, one after the other.
BENCHMARK(BM_ClipExport)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_FfmpegCopy)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_ClipExport)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);
BENCHMARK(BM_FfmpegCopy)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace
