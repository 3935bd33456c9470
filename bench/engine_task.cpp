// One piece of engine work in a process of its own, for benchmarks that must meet what a user's fresh start
// meets (memory the process never touched, files not yet cached by it). Each prints its figures on one line:
//
//   vantor2-bench-task open IMAGE           the milliseconds and page faults of opening the card's index, the
//                                            recordings it lists and the processor milliseconds of the open
//   vantor2-bench-task play IMAGE SECONDS   the pictures both channels showed while playing the card from its start
//                                            at normal speed on the real tick for that long
//   vantor2-bench-task steps IMAGE STREAM CODEC   the milliseconds from asking to seeing the picture (medians) of
//                                            a seek while playing, a forward single step and a backward one, then the
//                                            milliseconds one picture of the card's stream (h264 or hevc) takes to
//                                            decode on one thread, measured right after them
//   vantor2-bench-task decode STREAM CODEC  the pictures of an elementary stream (h264 or hevc) decoded and converted
//                                            as a video thread playing forward does, with a pipelined decoder
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/audio_ctx.h"
#include "engine/control/qlp_ctrl.h"
#include "engine/video/video_ctx.h"
#include "engine/video/video_decoder.h"
#include "platform/core/raw_disk.h"
#include "platform/core/sound_output.h"
#include "platform/core/video_surface.h"
#include "platform/core/window_messages.h"
#include "tests/support/synthetic/fixture_media.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kTaskDisk = 9;
constexpr int kSteps = 7;
constexpr int kSeeks = 5;
constexpr size_t kTimedDecodes = 90;
constexpr auto kWaitLimit = std::chrono::seconds(20);

const std::string kSource = "vtr2://" + std::to_string(kTaskDisk);

rusage Usage() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage;
}

double MsSince(Clock::time_point started) {
    return std::chrono::duration<double, std::milli>(Clock::now() - started).count();
}

// Polls until the condition holds; throws at the limit.
void WaitFor(const std::function<bool()>& condition, const char* what) {
    const auto limit = Clock::now() + kWaitLimit;
    while (!condition()) {
        if (Clock::now() > limit) throw std::runtime_error(std::string("the engine did not get there: ") + what);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int OpenIndex() {
    engine::CQlpCtrl engine;
    engine.OpenSource(kSource.c_str());
    const rusage before = Usage();
    const auto started = Clock::now();
    const engine::IndexRecord* first = engine.source.OpenIndex();
    const double ms = MsSince(started);
    const rusage after = Usage();
    if (first == nullptr) return 1;
    const auto cpuMs = [](const rusage& usage) {
        return 1000.0 * double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
    };
    std::printf("%.3f %ld %zu %.3f\n", ms, after.ru_minflt + after.ru_majflt - before.ru_minflt - before.ru_majflt,
                engine.source.recordList.size(), cpuMs(after) - cpuMs(before));
    return 0;
}

// An engine on headless windows and silent sound, playing the card from its start.
struct Player {
    Player() {
        for (int c = 0; c < engine::kEngineChannels; ++c) {
            engine->channelWindow[c] = &surfaces[c];
            engine->notifyWindow[c] = &messages[c];
        }
        engine->OpenSource(kSource.c_str());
        first = engine->source.OpenIndex();
        if (first == nullptr || !engine->CreateChannels()) throw std::runtime_error("the card does not open");
        for (int c = 0; c < engine::kEngineChannels; ++c)
            engine->audioCtx[c]->device = std::make_unique<platform::NullSoundDevice>();
    }
    void Start() {
        if (!engine->StartPlayback(first, 0)) throw std::runtime_error("playback does not start");
    }
    int Shown() const { return engine->framesShown[0].load(); }

    std::array<platform::HeadlessVideoSurface, 2> surfaces;
    std::array<platform::RecordingMessageTarget, 2> messages;
    std::unique_ptr<engine::CQlpCtrl> engine = std::make_unique<engine::CQlpCtrl>();  // last: stops first
    engine::IndexRecord* first = nullptr;
};

int Play(int seconds) {
    Player player;
    player.Start();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    player.engine->StopEngine();
    int shown = 0;
    for (const auto& count : player.engine->framesShown) shown += count.load();
    std::printf("%d\n", shown);
    return 0;
}

synthetic::VideoCodec CodecNamed(const std::string& name) {
    if (name == "h264") return synthetic::VideoCodec::H264;
    if (name == "hevc") return synthetic::VideoCodec::Hevc;
    throw std::runtime_error("no such codec: " + name);
}

// The mean milliseconds of one picture's decode over the stream's first pictures, with the decoder on one thread as
// the ffmpeg tool's library runs it: the unit the steps are given in, measured in the same process beside them.
double PictureDecodeMs(const std::string& stream, const std::string& codecName) {
    const synthetic::VideoCodec codec = CodecNamed(codecName);
    const std::vector<synthetic::VideoAccessUnit> units = synthetic::LoadVideoFile(stream, codec);
    const AVCodec* decoder =
        avcodec_find_decoder(codec == synthetic::VideoCodec::H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC);
    AVCodecContext* context = decoder ? avcodec_alloc_context3(decoder) : nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    if (context) context->thread_count = 1;
    if (!context || !packet || !frame || avcodec_open2(context, decoder, nullptr) < 0)
        throw std::runtime_error("no decoder");
    const size_t count = std::min(units.size(), kTimedDecodes);
    size_t decoded = 0;
    const auto receive = [&] {
        while (avcodec_receive_frame(context, frame) == 0) ++decoded;
    };
    const auto started = Clock::now();
    for (size_t i = 0; i < count; ++i) {
        if (av_new_packet(packet, int(units[i].data.size())) < 0) throw std::runtime_error("no memory");
        std::memcpy(packet->data, units[i].data.data(), units[i].data.size());
        avcodec_send_packet(context, packet);
        av_packet_unref(packet);
        receive();
    }
    avcodec_send_packet(context, nullptr);  // the end: the decoder hands out what it still holds
    receive();
    const double ms = MsSince(started);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    if (decoded != count) throw std::runtime_error("the stream does not decode");
    return ms / double(count);
}

int Steps(const std::string& stream, const std::string& codecName) {
    Player player;
    engine::CQlpCtrl& engine = *player.engine;
    player.Start();
    WaitFor([&] { return player.Shown() >= 30; }, "a second of play");
    // Seeks while playing, each to a second further on: until the first picture of that second is shown.
    std::vector<double> seekMs;
    for (int i = 0; i < kSeeks; ++i) {
        const int32_t target = engine.playTime[0].load() + 5;
        const auto started = Clock::now();
        engine.Seek(target);
        WaitFor([&] { return engine.seekTime.load() == 0 && engine.videoCtx[0]->lastFrameIndex.load() >= target; },
                "the picture after a seek");
        seekMs.push_back(MsSince(started));
        WaitFor([&, shown = player.Shown()] { return player.Shown() >= shown + 10; }, "play after a seek");
    }
    // Paused, then single steps each way: until the step's picture is shown and the channel paused again.
    engine.SetPaused(true);
    WaitFor([&] { return engine.audioCtx[0]->videoPaused.load() == 1; }, "the pause");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto step = [&](bool forward) {
        const int shown = player.Shown();
        const auto started = Clock::now();
        engine.StepFrame(forward);
        WaitFor([&] { return player.Shown() > shown && engine.paused.load() == 1; },
                forward ? "a forward step's picture" : "a backward step's picture");
        const double ms = MsSince(started);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return ms;
    };
    std::vector<double> forwardMs, backMs;
    for (int i = 0; i < kSteps; ++i) forwardMs.push_back(step(true));
    for (int i = 0; i < kSteps; ++i) backMs.push_back(step(false));
    engine.StopEngine();
    std::printf("%.3f %.3f %.3f %.3f\n", Median(seekMs), Median(forwardMs), Median(backMs),
                PictureDecodeMs(stream, codecName));
    return 0;
}

// What a video thread does with each picture of a forward play: decode, make the scaler at a new size, convert.
int Decode(const std::string& stream, const std::string& codecName) {
    const synthetic::VideoCodec codec = CodecNamed(codecName);
    const std::vector<synthetic::VideoAccessUnit> units = synthetic::LoadVideoFile(stream, codec);
    const AVCodecID codecId = codec == synthetic::VideoCodec::H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC;
    engine::VideoDecoderState state;
    state.mode = engine::DecodeMode::Pipelined;
    if (!engine::OpenDecoder(state, 0, 0, 0, codecId)) throw std::runtime_error("no decoder");
    int converted = 0;
    const auto takePictures = [&] {
        while (engine::ReceivePicture(state)) {
            const AVFrame& frame = *state.frame;
            engine::OpenDecoder(state, engine::PresentedWidth(frame), frame.height, 32, codecId,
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
    engine::CloseDecoder(state);
    std::printf("%d\n", converted);
    return converted == int(units.size()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc >= 3) platform::RegisterDiskImage(kTaskDisk, argv[2]);
        if (argc == 3 && std::strcmp(argv[1], "open") == 0) return OpenIndex();
        if (argc == 4 && std::strcmp(argv[1], "play") == 0) return Play(std::atoi(argv[3]));
        if (argc == 5 && std::strcmp(argv[1], "steps") == 0) return Steps(argv[3], argv[4]);
        if (argc == 4 && std::strcmp(argv[1], "decode") == 0) return Decode(argv[2], argv[3]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: vantor2-bench-task open IMAGE | play IMAGE SECONDS | steps IMAGE STREAM CODEC |"
                 " decode STREAM CODEC\n");
    return 2;
}
