// One piece of engine work in a process of its own, for benchmarks that must meet what a user's fresh start
// meets (memory the process never touched, files not yet cached by it). Each prints its figures on one line:
//
//   vantor2-bench-task open IMAGE           the milliseconds and page faults of opening the card's index, the
//                                            recordings it lists and the processor milliseconds of the open
//   vantor2-bench-task play IMAGE SECONDS   the pictures both channels showed while playing the card from its start
//                                            at normal speed on the real tick for that long
//   vantor2-bench-task steps IMAGE STREAM CODEC ORDER   for a seek while playing, a forward single step and a
//                                            backward one: the milliseconds from asking to seeing the picture
//                                            (medians), then the medians of those over the milliseconds the ffmpeg
//                                            tool's library (one thread) takes to reach the same pictures from the
//                                            card's stream (h264 or hevc): a flushed decoder from the key frame at or
//                                            before the picture for a seek and a backward step, the one picture after
//                                            the one before it for a forward step. The library runs before the player
//                                            (ORDER library-first) or after it (player-first), in the same process.
//                                            IMAGE is a card of bench_cards.h.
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
#include <utility>
#include <vector>

#include "bench/bench_cards.h"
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

// The ffmpeg tool's library decoding the card's stream on one thread: what a seek or a step costs it, measured in
// the same process right after the player's.
class ReferenceDecoder {
public:
    ReferenceDecoder(const std::string& stream, const std::string& codecName)
        : units_(synthetic::LoadVideoFile(stream, CodecNamed(codecName))) {
        const AVCodec* decoder = avcodec_find_decoder(
            CodecNamed(codecName) == synthetic::VideoCodec::H264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_HEVC);
        context_ = decoder ? avcodec_alloc_context3(decoder) : nullptr;
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        if (context_) context_->thread_count = 1;
        if (!context_ || !packet_ || !frame_ || avcodec_open2(context_, decoder, nullptr) < 0)
            throw std::runtime_error("no decoder");
        // The player's decoders are warm by the time it seeks: so is this one by its first timed decode.
        FromKeyFrameMs(0);
    }
    ~ReferenceDecoder() {
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&context_);
    }
    ReferenceDecoder(const ReferenceDecoder&) = delete;
    ReferenceDecoder& operator=(const ReferenceDecoder&) = delete;

    // A seek or a step back to the picture: a flushed decoder decoding from the key frame at or before it.
    double FromKeyFrameMs(size_t picture) {
        avcodec_flush_buffers(context_);
        return DecodeMs(KeyFrameOf(picture), picture);
    }
    // A step forward to the picture: decoding goes on from the one before it.
    double NextPictureMs(size_t picture) {
        avcodec_flush_buffers(context_);
        if (picture > 0) DecodeMs(KeyFrameOf(picture - 1), picture - 1);
        return DecodeMs(picture, picture);
    }

private:
    size_t KeyFrameOf(size_t picture) const {
        if (picture >= units_.size()) throw std::runtime_error("no such picture in the stream");
        while (picture > 0 && !units_[picture].key) --picture;
        return picture;
    }
    // Milliseconds from sending picture `from` until picture `to` came out; the decoder must hold none back, so that
    // decoding can go on after it.
    double DecodeMs(size_t from, size_t to) {
        size_t decoded = 0;
        const auto started = Clock::now();
        for (size_t i = from; i <= to; ++i) {
            if (av_new_packet(packet_, int(units_[i].data.size())) < 0) throw std::runtime_error("no memory");
            std::memcpy(packet_->data, units_[i].data.data(), units_[i].data.size());
            avcodec_send_packet(context_, packet_);
            av_packet_unref(packet_);
            while (avcodec_receive_frame(context_, frame_) == 0) ++decoded;
        }
        const double ms = MsSince(started);
        if (decoded != to - from + 1) throw std::runtime_error("the reference decoder held pictures back");
        return ms;
    }

    std::vector<synthetic::VideoAccessUnit> units_;
    AVCodecContext* context_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
};

// The benchmark cards' pictures run from the recording's start at the recorders' rate, with a key frame every second.
uint64_t PictureUs(size_t picture) {
    return uint64_t(bench::kCardStart) * 1'000'000 + uint64_t(picture) * 1'000'000 / bench::kRecorderFps;
}
int32_t SecondOf(size_t picture) { return int32_t(bench::kCardStart + int64_t(picture) / bench::kRecorderFps); }

// The picture of the card's stream with that media time.
size_t PictureAt(uint64_t timeUs) {
    const int64_t us = int64_t(timeUs) - bench::kCardStart * 1'000'000;
    if (us < 0) throw std::runtime_error("no picture shown");
    return size_t((us * bench::kRecorderFps + 500'000) / 1'000'000);
}

// The pictures the moves reach, known before either side runs so that either can go first: seeks while playing, each
// to a second further on; then, held at a picture some way into a group of pictures, single steps forward, each to
// the next picture, and back, each to the key frame before the picture shown.
struct Plan {
    std::vector<size_t> seeks;
    size_t held = 0;
    std::vector<size_t> forwardSteps;
    std::vector<size_t> backSteps;
};

Plan MakePlan() {
    constexpr int kSeekSpacingSeconds = 5;
    constexpr int kHeldSecond = 40;
    Plan plan;
    for (int i = 1; i <= kSeeks; ++i) plan.seeks.push_back(size_t(i * kSeekSpacingSeconds * bench::kRecorderFps));
    plan.held = size_t(kHeldSecond * bench::kRecorderFps + bench::kRecorderFps / 3);
    size_t shown = plan.held;
    for (int i = 0; i < kSteps; ++i) plan.forwardSteps.push_back(++shown);
    for (int i = 0; i < kSteps; ++i) {
        shown = (shown - 1) / bench::kRecorderFps * bench::kRecorderFps;
        plan.backSteps.push_back(shown);
    }
    return plan;
}

// Milliseconds of each move of the plan, in its order.
struct MoveTimes {
    std::vector<double> seeks;
    std::vector<double> forwardSteps;
    std::vector<double> backSteps;
};

void ExpectShown(size_t shown, size_t planned, const char* move) {
    if (shown != planned)
        throw std::runtime_error(std::string(move) + " showed picture " + std::to_string(shown) + ", not " +
                                 std::to_string(planned));
}

MoveTimes PlayerTimes(const Plan& plan) {
    Player player;
    engine::CQlpCtrl& engine = *player.engine;
    player.Start();
    WaitFor([&] { return player.Shown() >= 30; }, "a second of play");
    MoveTimes times;
    // Seeks while playing: until the picture of the second sought is shown.
    for (size_t picture : plan.seeks) {
        const uint64_t targetUs = PictureUs(picture);
        const auto started = Clock::now();
        engine.Seek(SecondOf(picture));
        WaitFor([&] { return engine.seekTime.load() == 0 && engine.videoCtx[0]->frameTimeUs.load() >= targetUs; },
                "the picture after a seek");
        times.seeks.push_back(MsSince(started));
        // Playing on, the pictures after the seek's may follow it at once: one of the second sought counts.
        const size_t shown = PictureAt(engine.videoCtx[0]->frameTimeUs.load());
        ExpectShown(shown / bench::kRecorderFps * bench::kRecorderFps, picture, "a seek");
        WaitFor([&, shown = player.Shown()] { return player.Shown() >= shown + 10; }, "play after a seek");
    }
    // Paused and held at the planned picture as the main window shows one while paused, then single steps each way
    // as the main window makes them: until the step's picture is shown and the channel paused again.
    engine.SetPaused(true);
    WaitFor([&] { return engine.audioCtx[0]->videoPaused.load() == 1; }, "the pause");
    engine.ChangeRate(1.1);
    engine.Seek(engine::SeekPosition{SecondOf(plan.held), PictureUs(plan.held)});
    engine.StepFrame(true);
    WaitFor([&] { return engine.paused.load() == 1 && engine.videoCtx[0]->frameTimeUs.load() == PictureUs(plan.held); },
            "the picture held");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto step = [&](bool forward, size_t picture) {
        const int shown = player.Shown();
        const auto started = Clock::now();
        engine.ChangeRate(forward ? 1.1 : -1.1);
        engine.StepFrame(forward);
        WaitFor([&] { return player.Shown() > shown && engine.paused.load() == 1; },
                forward ? "a forward step's picture" : "a backward step's picture");
        const double ms = MsSince(started);
        ExpectShown(PictureAt(engine.videoCtx[0]->frameTimeUs.load()), picture,
                    forward ? "a forward step" : "a backward step");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return ms;
    };
    for (size_t picture : plan.forwardSteps) times.forwardSteps.push_back(step(true, picture));
    for (size_t picture : plan.backSteps) times.backSteps.push_back(step(false, picture));
    engine.StopEngine();
    return times;
}

MoveTimes ReferenceTimes(const Plan& plan, const std::string& stream, const std::string& codecName) {
    ReferenceDecoder reference(stream, codecName);
    MoveTimes times;
    for (size_t picture : plan.seeks) times.seeks.push_back(reference.FromKeyFrameMs(picture));
    for (size_t picture : plan.forwardSteps) times.forwardSteps.push_back(reference.NextPictureMs(picture));
    for (size_t picture : plan.backSteps) times.backSteps.push_back(reference.FromKeyFrameMs(picture));
    return times;
}

// The median of the player's milliseconds and that of the player's over the reference's for the same moves.
std::pair<double, double> Medians(const std::vector<double>& player, const std::vector<double>& reference) {
    std::vector<double> ratios;
    for (size_t i = 0; i < player.size(); ++i) ratios.push_back(player[i] / reference[i]);
    return {Median(player), Median(ratios)};
}

int Steps(const std::string& stream, const std::string& codecName, bool libraryFirst) {
    const Plan plan = MakePlan();
    MoveTimes player, reference;
    if (libraryFirst) reference = ReferenceTimes(plan, stream, codecName);
    player = PlayerTimes(plan);
    if (!libraryFirst) reference = ReferenceTimes(plan, stream, codecName);
    const auto [seekMs, seekRatio] = Medians(player.seeks, reference.seeks);
    const auto [forwardMs, forwardRatio] = Medians(player.forwardSteps, reference.forwardSteps);
    const auto [backMs, backRatio] = Medians(player.backSteps, reference.backSteps);
    std::printf("%.3f %.3f %.3f %.3f %.3f %.3f\n", seekMs, forwardMs, backMs, seekRatio, forwardRatio, backRatio);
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
        if (argc == 6 && std::strcmp(argv[1], "steps") == 0) {
            const std::string first = argv[5];
            if (first != "player-first" && first != "library-first")
                throw std::runtime_error("no such order: " + first);
            return Steps(argv[3], argv[4], first == "library-first");
        }
        if (argc == 4 && std::strcmp(argv[1], "decode") == 0) return Decode(argv[2], argv[3]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: vantor2-bench-task open IMAGE | play IMAGE SECONDS |"
                 " steps IMAGE STREAM CODEC player-first|library-first | decode STREAM CODEC\n");
    return 2;
}
