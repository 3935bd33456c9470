// Keeps both channels and the sound in step: after each paced picture of a channel, compares its media time with
// the time the shared audio clock says should be showing and adds a correction to the channel clock's wait.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/audio/audio_ctx.h"
#include "engine/control/qlp_ctrl.h"

namespace engine {
namespace {

constexpr uint64_t kNoTimestamp = UINT64_MAX;
// paceMaster values besides a channel number.
constexpr int32_t kNoMaster = -1;
constexpr int32_t kNeitherMaster = -2;
// Paced pictures after a start during which no extra wait is added.
constexpr int32_t kStartCountdown = 7;
// The audio clock origin is carried forward in steps of ten minutes.
constexpr int64_t kOriginShiftMs = 600'000;
constexpr uint64_t kOriginShiftUs = 600'000'000;
// Drift (media milliseconds at the current rate) beyond which the audio clock is primed again.
constexpr int32_t kOriginDriftLimitMs = 100'000;
constexpr int32_t kBehindLimitMs = -1000;
constexpr int32_t kApartLimitMs = 2500;

int32_t TruncToInt(double value) {
    if (!std::isfinite(value)) return value < 0 ? INT32_MIN : INT32_MAX;
    if (value >= double(INT32_MAX)) return INT32_MAX;
    if (value <= double(INT32_MIN)) return INT32_MIN;
    return int32_t(value);
}

// Milliseconds of wall time between two media times (their low 32-bit words) at a rate.
int32_t MediaGapMs(uint64_t timeUs, uint64_t expectedUs, double rate) {
    const int32_t gapUs = int32_t(uint32_t(timeUs) - uint32_t(expectedUs));
    return TruncToInt(gapUs / (rate * 1000));
}

// Takes the origin and both clocks' reference points at this picture, with the channel's sound latency added
// once (until the reader sets it again).
void PrimeFromVideo(CQlpCtrl& engine, int32_t channel, uint64_t timeUs) {
    const uint32_t now = platform::TickCount();
    int64_t latencyMs = 0;
    if (CAudioCtx* audio = engine.audioCtx[size_t(channel)].get()) {
        audio->audioTimeUs.store(timeUs);
        audio->decodedBytes.store(0);
        audio->primeTick.store(int32_t(now));
        audio->driftRefUs.store(0);
        latencyMs = audio->latencyMs.exchange(0);
    }
    const int64_t originTick = int64_t(now) + latencyMs;
    engine.audioOriginTick.store(originTick);
    engine.audioOriginUs.store(timeUs);
    for (auto& clock : engine.fpsCtrl) {
        if (!clock) continue;
        clock->refTimeUs.store(timeUs);
        clock->refTick.store(originTick);
    }
}

// The media milliseconds since the audio clock origin; carries the origin forward when play has gone on for ten
// minutes from it, keeping the expected time continuous.
int64_t MediaSinceOrigin(CQlpCtrl& engine, int32_t pacingStep) {
    const uint32_t now = platform::TickCount();
    const int32_t wallMs = int32_t(now - uint32_t(engine.audioOriginTick.load()));
    int64_t sinceOrigin = TruncToInt(wallMs * engine.appliedRate.load());
    const bool forward = pacingStep > 0;
    if ((forward ? sinceOrigin : -sinceOrigin) > kOriginShiftMs) {
        if (forward) {
            engine.audioOriginUs.fetch_add(kOriginShiftUs);
        } else {
            engine.audioOriginUs.fetch_sub(kOriginShiftUs);
        }
        engine.audioOriginTick.fetch_add(kOriginShiftMs);
        if (CAudioCtx* audio = engine.audioCtx[0].get()) audio->driftStartTick.fetch_add(int32_t(kOriginShiftMs));
        // The media time since the origin shrinks towards 0 in either direction of play.
        sinceOrigin += forward ? -kOriginShiftMs : kOriginShiftMs;
    }
    return sinceOrigin;
}

// Start time of the recording being played, or -1 when none is.
int64_t PlayingRecordStart(const CSourceBoxCtx& source) {
    const int32_t entry = source.curEntry.load();
    if (entry < 0 || size_t(entry) >= source.segments.size()) return -1;
    return source.segments[size_t(entry)];
}

// A sound thread plays and has taken the clock from the sound as it is heard since the last start or seek: the
// pictures follow it from their first.
bool SoundGivesTheTime(const CQlpCtrl& engine) {
    return std::any_of(engine.audioCtx.begin(), engine.audioCtx.end(), [](const auto& audio) {
        return audio != nullptr && audio->running.load() == 1 && audio->primeRequest.load() == 0;
    });
}

// Frames per second the correction limit is taken from.
double CorrectionFrames(double rate, int32_t pacingStep) {
    switch (int32_t(rate)) {
    case -1: return std::abs(pacingStep);
    case 4:
    case 16:
    case 24:
    case 32: return 4;
    case 8: return 8;
    default: return pacingStep * rate;
    }
}

void AddExtraWait(CFpsCtrl& clock, int32_t deltaMs, double frames) {
    const int32_t limit = TruncToInt(1000 / frames * 3);
    const int32_t magnitude = std::abs(int64_t(deltaMs)) > int64_t(limit) - 1 ? limit : std::abs(deltaMs);
    clock.extraWaitMs += deltaMs > 0 ? magnitude : -magnitude;
}

}  // namespace

void CQlpCtrl::PaceChannel(int32_t channel, uint64_t timeUs, int32_t pacingStep) {
    CQlpCtrl& engine = *this;
    if (channel < 0 || channel >= kEngineChannels || !engine.fpsCtrl[size_t(channel)]) return;
    CFpsCtrl& clock = *engine.fpsCtrl[size_t(channel)];
    clock.Step(uint32_t(timeUs), pacingStep);
    const int32_t stepMs = pacingStep == 0 ? 1 : std::abs(1000 / pacingStep);
    if (timeUs == kNoTimestamp) return;

    if (engine.paceMaster.load() == kNoMaster) {
        engine.paceMaster.store(channel);
        engine.paceCountdown.store(kStartCountdown);
    }
    const double rate = engine.appliedRate.load();
    if (engine.audioOriginTick.load() != 0 && engine.audioOriginUs.load() != 0) {
        const int64_t sinceOrigin = MediaSinceOrigin(engine, pacingStep);
        const uint64_t previousExpected = engine.paceExpectedUs.load();
        engine.paceExpectedUs.store(engine.audioOriginUs.load() + uint64_t(sinceOrigin * 1000));
        if (engine.paceCountdown.load() == 0) {
            if (std::abs(int64_t(MediaGapMs(timeUs, engine.paceExpectedUs.load(), rate))) > kOriginDriftLimitMs) {
                if (CAudioCtx* audio = engine.audioCtx[0].get()) audio->primeRequest.store(1);
                engine.paceExpectedUs.store(previousExpected);
                engine.paceMaster.store(0);
            } else {
                engine.paceMaster.store(kNeitherMaster);
            }
        }
    }

    if (channel == engine.paceMaster.load()) {
        engine.paceExpectedUs.store(timeUs);
    } else if (const uint64_t expectedUs = engine.paceExpectedUs.load(); expectedUs != 0) {
        const int32_t deltaMs = MediaGapMs(timeUs, expectedUs, rate);
        // Far behind or apart, or the channel is at the very start of its recording where no sound gives the time.
        const bool atRecordStart =
            int64_t{engine.playTime[size_t(channel)].load()} == PlayingRecordStart(engine.source) &&
            !SoundGivesTheTime(engine);
        if (deltaMs < kBehindLimitMs || std::abs(int64_t(deltaMs)) > kApartLimitMs || atRecordStart) {
            PrimeFromVideo(engine, channel, timeUs);
        }
        clock.lastDeltaMs = deltaMs;
        const int32_t master = engine.paceMaster.load();
        if (master != 0 && master != kNeitherMaster && channel == 0 && deltaMs > 0 && deltaMs < stepMs / 6) {
            engine.paceExpectedUs.store(timeUs);
            engine.paceMaster.store(0);
        }
        const double frames = CorrectionFrames(rate, pacingStep);
        if (deltaMs != 0 && engine.paceCountdown.load() <= 0 && frames != 0) AddExtraWait(clock, deltaMs, frames);
    }
    if (engine.paceCountdown.load() > 0) engine.paceCountdown.fetch_sub(1);
}

}  // namespace engine
