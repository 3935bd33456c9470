// play SOURCE --rate R [--from "YYYY-MM-DD HH:MM:SS"] [--seconds S]: plays headless on a fast tick and reports what
// each channel showed, sounded and heard from the engine.
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <thread>

#include "engine/control/engine_messages.h"
#include "engine/control/qlp_ctrl.h"
#include "engine/gps/gps_sentences.h"
#include "engine/audio/audio_ctx.h"
#include "engine/video/video_ctx.h"
#include "platform/core/sound_output.h"
#include "platform/core/video_surface.h"
#include "platform/core/window_messages.h"
#include "tools/card_probe/commands.h"
#include "tools/card_probe/fast_ticks.h"
#include "tools/card_probe/json_writer.h"
#include "tools/card_probe/probe_source.h"

namespace cardprobe {
namespace {

// How much faster than real time the engine's tick runs while playing. The engine's deadlines shrink by this
// factor: at 30 the sound buffer's 47.6 s go round in 1.6 s, longer than any wait for a processor on a loaded
// machine, where a thousandfold tick lost whole laps of sound to a thread that waited 50 ms.
constexpr uint32_t kSpeedUp = 30;
// Real time without any progress after which a run counts as stalled.
constexpr auto kStallLimit = std::chrono::seconds(30);
constexpr auto kPollStep = std::chrono::milliseconds(2);
constexpr std::array<double, 7> kRates = {0.125, 0.25, 0.5, 1, 2, 4, 8};

double ParseRate(const std::string& text) {
    char* end = nullptr;
    const double rate = std::strtod(text.c_str(), &end);
    const bool whole = end != text.c_str() && *end == '\0';
    for (double each : kRates) {
        if (whole && std::abs(rate) == each) return rate;
    }
    throw UsageError("--rate must be one of 1, 2, 4, 8, 0.5, 0.25, 0.125 or their negatives, not " + text);
}

// The route map takes a fix from the trailer's first GPS text area: the recorder's own sentence or an RMC sentence.
bool HoldsGpsFix(const engine::PageTrailer& trailer) {
    const std::string_view text = trailer.gpsText(0);
    if (text.empty()) return false;
    if (text.find("$,") != std::string_view::npos) {
        std::string car, time;
        double latitude = 0, longitude = 0;
        std::array<uint8_t, 8> flags{};
        return engine::ParseCarInfoSentence(text, car, latitude, longitude, nullptr, nullptr, nullptr, nullptr, time,
                                            flags, nullptr) == 1;
    }
    return engine::ParseRmcForMap(text, nullptr, nullptr, nullptr, nullptr) == 1;
}

// The window a channel's messages go to. A telemetry message is looked at as it is posted, while the reader's
// telemetry still holds the trailer it announces.
class ChannelMessages final : public platform::MessageTarget {
public:
    explicit ChannelMessages(const engine::CQlpCtrl& engine) : engine_(engine) {}

    void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        if (message == engine::WM_ENGINE_TELEMETRY) TakeTelemetry();
        if (message == engine::WM_ENGINE_STREAM_END) ends_.fetch_add(1);
        recorded_.Post(message, wParam, lParam);
    }

    int StreamEnds() const { return ends_.load(); }
    int Telemetry() const { return telemetry_.load(); }
    int GpsFixes() const { return gpsFixes_.load(); }
    int64_t GsensorSamples() const { return gsensorSamples_.load(); }
    std::vector<platform::WindowMessage> TakeAll() { return recorded_.TakeAll(); }

private:
    void TakeTelemetry() {
        const engine::PageTrailer trailer = engine_.CopyTelemetry().trailer;
        if (trailer.magic() != engine::kPageTrailerMagic) return;
        telemetry_.fetch_add(1);
        if (HoldsGpsFix(trailer)) gpsFixes_.fetch_add(1);
        gsensorSamples_.fetch_add(int64_t(trailer.usableSampleCount()));
    }

    const engine::CQlpCtrl& engine_;
    platform::RecordingMessageTarget recorded_;
    // All written by the engine thread that posts.
    std::atomic<int> ends_{0};
    std::atomic<int> telemetry_{0};
    std::atomic<int> gpsFixes_{0};
    std::atomic<int64_t> gsensorSamples_{0};
};

struct SoundCount {
    int64_t frames = 0;
    int64_t nonZeroSamples = 0;
    uint64_t checksum = 0;  // of the runs' checksums in order
};

SoundCount CountSound(const platform::SoundCapture& capture) {
    SoundCount count;
    for (const platform::SoundRun& run : capture.Runs()) {
        count.frames += run.sampleCount / std::max<int64_t>(run.channels, 1);
        count.nonZeroSamples += run.nonZeroSamples;
        count.checksum = count.checksum * 31 + run.checksum;
    }
    return count;
}

std::string HexText(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// Where playing starts: the record handed to the engine, a time to seek to (0: none) and the time the play
// span is measured from.
struct StartPoint {
    engine::IndexRecord* record = nullptr;
    int32_t seek = 0;
    int32_t time = 0;
};

StartPoint ChooseStart(const std::vector<engine::IndexRecord*>& records, double rate,
                       const std::optional<std::string>& from) {
    if (from) {
        const auto date = ParseWallClock(*from);
        if (!date) throw UsageError("--from must read YYYY-MM-DD HH:MM:SS, not " + *from);
        const int32_t target = EngineTime(*date);
        for (engine::IndexRecord* record : records) {
            if (EngineTime(record->startDate()) <= target && target <= EngineTime(record->endDate()))
                return {record, target, target};
        }
        throw ProbeError("no listed recording holds " + *from);
    }
    // Backwards from the end of the list, forwards from its start.
    if (rate < 0) {
        engine::IndexRecord* last = records.back();
        const int32_t end = EngineTime(last->endDate());
        return {last, end, end};
    }
    return {records.front(), 0, EngineTime(records.front()->startDate())};
}

enum class RunEnd { EndOfList, SecondsPlayed, Stalled };

const char* RunEndText(RunEnd end) {
    switch (end) {
    case RunEnd::EndOfList: return "endOfList";
    case RunEnd::SecondsPlayed: return "secondsPlayed";
    case RunEnd::Stalled: return "stalled";
    }
    return "";
}

// Polls the engine until both channels heard the end of the list, the span is played or nothing moves any more.
RunEnd WaitForEnd(engine::CQlpCtrl& engine, std::array<std::unique_ptr<ChannelMessages>, 2>& messages,
                  const StartPoint& start, std::optional<int32_t> seconds) {
    auto lastChange = std::chrono::steady_clock::now();
    int64_t lastProgress = -1;
    while (true) {
        if (messages[0]->StreamEnds() > 0 && messages[1]->StreamEnds() > 0) return RunEnd::EndOfList;
        int64_t progress = 0;
        for (int c = 0; c < engine::kEngineChannels; ++c) {
            progress += engine.framesShown[c].load() + messages[c]->Telemetry();
            const int32_t shown = engine.playTime[c].load();
            if (seconds && engine.framesShown[c].load() > 0 && shown != 0 &&
                std::abs(int64_t{shown} - start.time) >= *seconds)
                return RunEnd::SecondsPlayed;
        }
        const auto now = std::chrono::steady_clock::now();
        if (progress != lastProgress) {
            lastProgress = progress;
            lastChange = now;
        } else if (now - lastChange > kStallLimit) {
            return RunEnd::Stalled;
        }
        std::this_thread::sleep_for(kPollStep);
    }
}

}  // namespace

void PlayCommand(const CommandLine& line) {
    line.Expect(1, {"rate", "from", "seconds"});
    const auto rateText = line.Option("rate");
    if (!rateText) throw UsageError("play needs --rate");
    const double rate = ParseRate(*rateText);
    const std::optional<int32_t> seconds = line.PositiveOption("seconds");

    // The tick outlives the engine, whose threads read it to the end.
    FastTicks ticks(kSpeedUp);
    const ProbeSource source(line.positional[0]);
    // Windows and captures are declared before the engine, so that they outlive its threads.
    // Nothing looks at the pictures: they are counted, not converted for drawing.
    using Keep = platform::HeadlessVideoSurface::Keep;
    std::array<platform::HeadlessVideoSurface, 2> surfaces{platform::HeadlessVideoSurface({1280, 720}, Keep::CountsOnly),
                                                           platform::HeadlessVideoSurface({1280, 720}, Keep::CountsOnly)};
    std::array<std::unique_ptr<ChannelMessages>, 2> messages;
    std::array<std::shared_ptr<platform::SoundCapture>, 2> sound;
    auto engine = std::make_unique<engine::CQlpCtrl>();
    for (int c = 0; c < engine::kEngineChannels; ++c) {
        messages[c] = std::make_unique<ChannelMessages>(*engine);
        // The null output hands out a whole card's sound in moments: only its counts are kept.
        sound[c] = std::make_shared<platform::SoundCapture>(platform::SoundCapture::Keep::CountsOnly);
        engine->channelWindow[c] = &surfaces[c];
        engine->notifyWindow[c] = messages[c].get();
    }

    source.OpenOrFail(*engine);
    const StartPoint start = ChooseStart(ListedRecords(*engine), rate, line.Option("from"));
    if (!engine->CreateChannels()) throw ProbeError("the engine cannot create its channels");
    for (int c = 0; c < engine::kEngineChannels; ++c)
        engine->audioCtx[c]->device = std::make_unique<platform::NullSoundDevice>(sound[c]);
    engine->ChangeRate(rate);
    // Sought before the reader starts, so that no picture from before the start time is shown.
    if (start.seek != 0) engine->Seek(start.seek);
    if (!engine->StartPlayback(start.record, 0)) throw ProbeError("playback does not start");

    const RunEnd end = WaitForEnd(*engine, messages, start, seconds);
    std::array<std::pair<int32_t, int32_t>, 2> sizes;
    std::array<int32_t, 2> lastTimes;
    for (int c = 0; c < engine::kEngineChannels; ++c) {
        sizes[c] = {engine->videoCtx[c]->frameWidth.load(), engine->videoCtx[c]->frameHeight.load()};
        lastTimes[c] = engine->playTime[c].load();
    }
    engine->StopEngine();

    JsonWriter json;
    json.BeginObject();
    json.Key("rate");
    json.Number(rate);
    json.Key("ended");
    json.String(RunEndText(end));
    json.Key("channels");
    json.BeginArray();
    for (int c = 0; c < engine::kEngineChannels; ++c) {
        const SoundCount count = CountSound(*sound[c]);
        json.BeginObject();
        json.Key("channel");
        json.Number(c + 1);
        json.Key("pictures");
        json.Number(engine->framesShown[c].load());
        json.Key("width");
        json.Number(sizes[c].first);
        json.Key("height");
        json.Number(sizes[c].second);
        json.Key("keyFrames");
        json.Number(engine->keyFramesShown[c].load());
        // The play time also follows a seek: it tells a picture's time only once the channel showed one.
        if (engine->framesShown[c].load() > 0 && lastTimes[c] != 0) {
            json.Key("lastPictureTime");
            json.String(EngineTimeText(lastTimes[c]));
        }
        json.Key("soundFramesOut");
        json.Number(count.frames);
        json.Key("soundNonZeroSamples");
        json.Number(count.nonZeroSamples);
        json.Key("soundChecksum");
        json.String(HexText(count.checksum));
        json.Key("telemetry");
        json.Number(messages[c]->Telemetry());
        json.Key("gpsFixes");
        json.Number(messages[c]->GpsFixes());
        json.Key("gsensorSamples");
        json.Number(messages[c]->GsensorSamples());
        json.Key("streamEnds");
        json.BeginArray();
        for (const platform::WindowMessage& message : messages[c]->TakeAll()) {
            if (message.message == engine::WM_ENGINE_STREAM_END) json.Number(int64_t{message.lParam});
        }
        json.EndArray();
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
    PrintJson(json.Text());
}

}  // namespace cardprobe
