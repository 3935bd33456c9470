#include "engine/video/video_ctx.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

#include "engine/audio/audio_ctx.h"
#include "engine/control/engine_messages.h"
#include "engine/control/qlp_ctrl.h"
#include "engine/video/snapshot.h"
#include "platform/core/video_surface.h"

namespace engine {
namespace {

constexpr uint32_t kStartPauseMs = 10;
constexpr uint32_t kIdleStepMs = 10;
constexpr uint32_t kStopGraceMs = 15;
constexpr uint32_t kStreamEndPauseMs = 1000;
constexpr uint32_t kBackwardDecodePauseMs = 5;
constexpr uint32_t kAsyncDelayMs = 1;
// Idle passes (of kIdleStepMs) after which a pipelined decoder gives out what it holds: no frame came to push the
// pictures out.
constexpr int kIdlePassesBeforeDrain = 10;
constexpr int32_t kSecondMs = 1000;
constexpr int32_t kBgraBits = 32;
// Pacing step after two key frames in a row (a key-frame-only stream), and while the channel is shown alone.
constexpr int32_t kKeyOnlyStep = 5;
constexpr int32_t kSoloKeyOnlyStep = 25;
// Single steps forward and back.
constexpr double kStepForward = 1.1;
constexpr double kStepBack = -1.1;

// Rates from this one up show key frames alone.
constexpr double kKeyFramesOnlyRate = 2.0;

bool IsSingleStep(double rate) { return rate == kStepForward || rate == kStepBack; }

bool IsVideoFrame(const FramePacket& record) { return record.type == kPacketKeyFrame || record.type == kPacketFrame; }

// Forward play through every frame decodes frames side by side; single pictures, key frames alone and backward
// runs need each picture as soon as its frame went in. A forward single step keeps the pipeline: the picture it
// shows is the one the pipeline gives out next.
DecodeMode DecodeModeFor(double rate) {
    return rate > 0 && rate < kKeyFramesOnlyRate ? DecodeMode::Pipelined : DecodeMode::Immediate;
}

// How long a key frame waits before it is decoded, by the play rate.
uint32_t KeyFrameWaitMs(double rate, uint32_t frameSeconds, int32_t slowerPlayTime) {
    if (rate == kStepBack) return 0;
    if (rate < 0) return 650;
    if (int32_t(rate) == 1) return 0;
    if (rate >= 2 && rate < 8) return int64_t{frameSeconds} > int64_t{slowerPlayTime} + 2 ? 250 : 0;
    if (int32_t(rate) == 8) return 100;
    if (rate == 0.125) return 360;
    if (rate == 0.25) return 180;
    if (rate == 0.5) return 90;
    return 0;
}

// The picture on screen: the later of the channels' play times, with that channel's picture's media time. That
// is 0 from a seek to the first picture after it: the play time is then the seek's second, with no picture of it
// shown yet.
SeekPosition ShownPosition(const CQlpCtrl& engine) {
    const int32_t first = std::max(engine.playTime[0].load(), 0);
    const int32_t second = engine.playTime[1].load();
    const CVideoCtx* later = engine.videoCtx[second > first ? 1 : 0].get();
    return {std::max(first, second), later != nullptr ? later->frameTimeUs.load() : 0};
}

}  // namespace

CVideoCtx::CVideoCtx(CQlpCtrl* owner, int32_t channel, CVBuffer2* queue, void* window)
    : owner(owner), channel(channel), queue(queue), window(static_cast<platform::VideoSurface*>(window)) {}

CVideoCtx::~CVideoCtx() {
    running.store(0);
    Clock().event.Set();
    Clock().firstPicture.Interrupt();
    StopAndJoin();
    CloseDecoder(decoder);
    renderer.Release();
}

CFpsCtrl& CVideoCtx::Clock() const { return *owner->fpsCtrl[size_t(channel)]; }

bool CVideoCtx::Start() {
    // A body that a timed-out Stop left behind still owns the decoder.
    if (bodyActive_.load()) return false;
    frameWidth.store(0);
    frameHeight.store(0);
    // Until a frame says otherwise, the card's format tells the codec.
    decoderCodec_ = owner->source.geometry.legacyPages == 1 ? FrameCodec::H264 : FrameCodec::Hevc;
    decoder.mode = DecodeModeFor(owner->playRate.load());
    shownPicture_ = {};
    OpenDecoder(decoder, 0, 0, 0, DecoderCodecId(decoderCodec_));
    inDecoder_.clear();
    heldTrailers_.clear();
    preroll_.clear();
    idlePasses_ = 0;
    awaitKeyFrame_ = false;
    decoderToEmpty_ = false;
    asyncDelay_ = owner->options.asyncDelayTime() != 0;
    bodyActive_.store(true);
    if (CMyThread::Start()) return true;
    bodyActive_.store(false);
    return false;
}

void CVideoCtx::Stop(uint32_t milliseconds) {
    running.store(0);
    Clock().event.Set();
    Clock().firstPicture.Interrupt();
    platform::SleepMs(kStopGraceMs);
    CMyThread::Stop(milliseconds);
    // A body still running keeps its decoder; the next Start or the destructor deals with it.
    if (!bodyActive_.load()) CloseDecoder(decoder);
    renderer.Release();
    lastFrameIndex.store(0);
    frameTimeUs.store(0);
}

uint32_t CVideoCtx::Run() {
    CFpsCtrl& clock = Clock();
    appliedFps_ = 1000.0 / clock.intervalMs.load();
    platform::SleepMs(kStartPauseMs);
    clock.startTick.store(int32_t(platform::TickCount()));
    if (owner->enableVideo[size_t(channel)].load() == 0) {
        DiscardQueue();
    } else {
        awaitingFirstPicture.store(1);
        TakeStart();
        OwnedFramePacket current;
        while (running.load() == 1 && Pass(current) == PassEnd::Continue) {
        }
    }
    // No picture comes any more.
    clock.firstPicture.Settle(clock.firstPicture.Current());
    bodyActive_.store(false);
    return 0;
}

void CVideoCtx::DiscardQueue() {
    while (running.load() == 1) {
        OwnedFramePacket dropped;
        while (queue->Pop(dropped)) dropped.payload.reset();
        Clock().event.Wait(kIdleStepMs);
    }
}

void CVideoCtx::IdlePass() {
    // Ended at once by a seek, a step, a stop and the reader's record into the empty queue.
    Clock().event.Wait(kIdleStepMs);
    Clock().startTick.store(int32_t(platform::TickCount()));
}

CVideoCtx::PassEnd CVideoCtx::Pass(OwnedFramePacket& current) {
    TickSecondWhenDue();
    ServeRepaint();
    ServeSnapshot();
    // A seek that the reader served while this thread was busy has left no seek time behind: it is known by the
    // count of seeks.
    const int32_t seek = owner->seekTime.load();
    if (seek != 0 || owner->seekCount.load() != seeksTaken_) {
        TakeStart();
        if (seek != 0) owner->playTime[size_t(channel)].store(seek);
        frameTimeUs.store(0);
        inDecoder_.clear();
        heldTrailers_.clear();
        decoderToEmpty_ = true;
        preroll_.clear();
    }
    current.payload.reset();
    current.record = FramePacket{};
    // Whether a record is dropped for a seek is judged after it was taken: a seek pending before the Pop may have
    // ended since, and the record be the first one the reader queued after it.
    if (!queue->Pop(current) || owner->seekTime.load() != 0) {
        if (!inDecoder_.empty() && ++idlePasses_ >= kIdlePassesBeforeDrain) DrainHeldPictures();
        IdlePass();
        return PassEnd::Continue;
    }
    idlePasses_ = 0;
    const FramePacket& record = current.record;
    const double rate = owner->playRate.load();
    if (rate == kStepBack && IsVideoFrame(record) && !shownPicture_.After(record)) return PassEnd::Continue;
    // The frames before a seek's position wait for the first frame to be shown: a key frame before that one drops
    // them, as nothing shown is decoded from them, so that a position at a later key frame costs its decoding alone.
    if (IsVideoFrame(record) && record.preroll) {
        if (record.type == kPacketKeyFrame) preroll_.clear();
        preroll_.push_back(std::move(current));
        return PassEnd::Continue;
    }

    switch (record.type) {
    case kPacketKeyFrame:
        preroll_.clear();
        if (!KeyFrameWait(rate, record)) return PassEnd::Continue;
        return HandleFrame(record);
    case kPacketFrame:
        if (rate >= 2) return PassEnd::Continue;
        if (DecodePreroll() == PassEnd::Ended) return PassEnd::Ended;
        // A seek that came meanwhile leaves the frame stale.
        if (owner->seekCount.load() != seeksTaken_) return PassEnd::Continue;
        return HandleFrame(record);
    case kPacketPageTrailer:
        TelemetryStep(record);
        return PassEnd::Continue;
    case kPacketEndOfStream: {
        preroll_.clear();
        // No payload: the decoder gives out the pictures it still holds, before the end is told.
        const PassEnd end = Decode(record, nullptr, 0);
        EndOfStream();
        return end;
    }
    default:
        return PassEnd::Continue;
    }
}

void CVideoCtx::TickSecondWhenDue() {
    const uint32_t now = platform::TickCount();
    if (int32_t(now - kSecondMs - owner->secondTick.load()) > 0) {
        owner->TickSecond();
        owner->secondTick.store(now);
    }
}

void CVideoCtx::ServeRepaint() {
    // A window laid out anew is measured again: its picture is shown once more for its new size.
    if (layoutChanged.exchange(0) == 1) repaint.store(1);
    if (repaint.load() != 1 || !renderer.HasPicture()) return;
    renderer.SetKeepProportion(keepProportion.load() == 1);
    renderer.OnRender();
    repaint.store(0);
}

bool CVideoCtx::KeyFrameWait(double rate, const FramePacket& record) {
    const int32_t slower = std::min(owner->playTime[0].load(), owner->playTime[1].load());
    const uint32_t waitMs = KeyFrameWaitMs(rate, record.time, slower);
    if (waitMs != 0) WaitUnlessAsked(waitMs, owner->stepRequests.load());
    return owner->seekCount.load() == seeksTaken_;
}

bool CVideoCtx::Asked(uint32_t stepsSeen) const {
    return running.load() != 1 || owner->seekCount.load() != seeksTaken_ || owner->stepRequests.load() != stepsSeen;
}

void CVideoCtx::WaitUnlessAsked(uint32_t milliseconds, uint32_t stepsSeen) {
    const uint32_t started = platform::TickCount();
    while (!Asked(stepsSeen)) {
        const int64_t left = int64_t{milliseconds} - platform::TicksAfter(platform::TickCount(), started);
        // Woken for something else, it waits out the rest of the time; a wait that runs out ends it, also on a tick
        // that moves only when told to.
        if (left <= 0 || !Clock().event.Wait(uint32_t(left))) return;
    }
}

CVideoCtx::PassEnd CVideoCtx::DecodePreroll() {
    std::vector<OwnedFramePacket> held = std::move(preroll_);
    preroll_.clear();
    for (const OwnedFramePacket& frame : held) {
        if (frame.record.type == kPacketKeyFrame && !KeyFrameWait(owner->playRate.load(), frame.record))
            return PassEnd::Continue;
        if (HandleFrame(frame.record) == PassEnd::Ended) return PassEnd::Ended;
    }
    return PassEnd::Continue;
}

CVideoCtx::PassEnd CVideoCtx::HandleFrame(const FramePacket& record) {
    if (record.type == kPacketKeyFrame) awaitKeyFrame_ = false;
    if (awaitKeyFrame_ || !UseDecoderOf(record) || !UseModeFor(record)) return PassEnd::Continue;
    return Decode(record, record.data, record.length);
}

void CVideoCtx::EndOfStream() {
    if (owner->running.load() != 1) return;
    Wait(kStreamEndPauseMs);
    if (owner->running.load() == 1 && running.load() == 1) PostToWindow(WM_ENGINE_STREAM_END, channel);
}

void CVideoCtx::TelemetryStep(const FramePacket& record) {
    if (owner->playRate.load() <= 0) return;
    if (record.data == nullptr || record.length < int32_t(kSectorBytes)) return;
    PageTrailer trailer;
    std::memcpy(trailer.bytes.data(), record.data, kSectorBytes);
    if (trailer.magic() != kPageTrailerMagic) return;
    if (inDecoder_.empty()) {
        PublishTelemetry(trailer, record.fps);
    } else {
        heldTrailers_.push_back({inDecoder_.back().tag, trailer, record.fps});
    }
}

void CVideoCtx::PublishTrailersUpTo(int64_t tag) {
    while (!heldTrailers_.empty() && heldTrailers_.front().afterTag <= tag) {
        const HeldTrailer held = heldTrailers_.front();
        heldTrailers_.pop_front();
        PublishTelemetry(held.trailer, held.sampleIndex);
    }
}

void CVideoCtx::PublishTelemetry(const PageTrailer& trailer, int32_t sampleIndex) {
    trailerCopy = trailer;
    CSourceBoxCtx& source = owner->source;
    {
        std::lock_guard guard(source.telemetryLock.lock);
        // The trailer's count byte can say more than the 50 samples it has room for.
        const size_t count = trailerCopy.usableSampleCount();
        const size_t available = std::min({source.sampleX.size(), source.sampleY.size(), source.sampleZ.size()});
        // Samples the reader no longer keeps leave the trailer's own.
        const int64_t first = int64_t{sampleIndex} - source.sampleBase;
        if (first >= 0 && count > 0 && size_t(first) + count < available) {
            for (size_t i = 0; i < count; ++i) {
                const size_t at = size_t(first) + i;
                trailerCopy.setSample(i, GsensorSample{int16_t(source.sampleX[at]), int16_t(source.sampleY[at]),
                                                       int16_t(source.sampleZ[at])});
            }
        }
        source.telemetry = trailerCopy;
    }
    // Posted: the main window's handler may itself be waiting for this thread to stop.
    if (owner->running.load() == 1) PostToWindow(WM_ENGINE_TELEMETRY, 0);
}

CVideoCtx::PassEnd CVideoCtx::Decode(const FramePacket& record, const uint8_t* data, int32_t length) {
    const bool drain = data == nullptr;
    if (drain) lastFrameIndex.store(int32_t(record.time));
    if (decoder.context == nullptr) return PassEnd::Ended;
    const bool firstAfterSeek = std::exchange(decoderToEmpty_, false);
    if (firstAfterSeek) EmptyDecoderBefore(data, length);
    const int64_t tag = nextTag_++;
    const bool taken = SendToDecoder(decoder, data, length, tag);
    if (taken && !drain) {
        SentFrame sent{tag, record};
        sent.record.data = nullptr;  // the payload goes with the record
        inDecoder_.push_back(sent);
    }
    if (taken && firstAfterSeek && record.type == kPacketKeyFrame && !record.preroll &&
        decoder.mode == DecodeMode::Pipelined)
        ShowKeyFrameAlone(data, length);
    // A key frame the decoder refuses gives no first picture: the sound does not wait for one.
    if (!taken && rebasePending_ && record.type == kPacketKeyFrame) Clock().firstPicture.Settle(startNumber_);
    // Backward play pauses after each frame it decodes; a single step back shows its picture at once.
    const double rate = owner->playRate.load();
    if (rate < 0 && rate != kStepBack && owner->source.geometry.legacyPages != 1)
        platform::SleepMs(kBackwardDecodePauseMs);
    ShowDecodedPictures();
    // A drain cut short by a stop or a seek leaves the decoder draining: it starts afresh.
    if (drain) DiscardHeldPictures();
    return PassEnd::Continue;
}

void CVideoCtx::EmptyDecoderBefore(const uint8_t* data, int32_t length) {
    // Emptying a pipelined decoder waits for the frame its threads still decode. An IDR picture starts afresh by
    // itself, nothing before it being decoded against: it goes in at once, decoded beside that frame, whose picture
    // has no record any more and is dropped as it comes out.
    if (decoder.mode == DecodeMode::Pipelined && IsIdrFrame(decoderCodec_, data, length)) return;
    DropHeldPictures(decoder);
}

void CVideoCtx::ShowKeyFrameAlone(const uint8_t* data, int32_t length) {
    // A pipelined decoder gives a picture out only once the next frame went in, and then decodes the two side by
    // side: drained alone, the key frame a seek shows comes out a few milliseconds sooner. It then goes in again,
    // for the frames after it to be decoded against; that second picture has no record and is dropped.
    if (!SendToDecoder(decoder, nullptr, 0)) return;
    ShowDecodedPictures();
    DropHeldPictures(decoder);
    SendToDecoder(decoder, data, length, nextTag_++);
}

void CVideoCtx::ShowDecodedPictures() {
    // A seek that a pause's end started makes the pictures still to come stale: the seek drops them. So does a
    // turn backwards: the key frame it starts with drops them.
    while (running.load() == 1 && owner->seekTime.load() == 0 &&
           !(decoder.mode == DecodeMode::Pipelined && owner->playRate.load() < 0) && ReceivePicture(decoder)) {
        // Frames keep their order in these streams: a picture without its tag is the oldest frame's.
        const int64_t tag = decoder.frame->pts != AV_NOPTS_VALUE ? decoder.frame->pts
                            : inDecoder_.empty()                  ? nextTag_
                                                                  : inDecoder_.front().tag;
        FramePacket record;
        if (!TakeRecordOf(tag, record)) continue;
        lastFrameIndex.store(int32_t(record.time));
        if (record.preroll) continue;
        // The clock follows the pictures as they are shown, not the frames as they go in.
        frameTimeUs.store(record.timeUs);
        shownPicture_ = {record.time, record.timeUs};
        const bool presented = PresentPicture();
        if (rebasePending_) StartOnScreen(record);
        if (presented) AfterPicture(record);
        PublishTrailersUpTo(tag);
    }
    // A low-delay decoder holds nothing back: a frame that gave no picture gives none later.
    if (decoder.mode == DecodeMode::Immediate) inDecoder_.clear();
    if (inDecoder_.empty()) PublishTrailersUpTo(nextTag_);
}

void CVideoCtx::DrainHeldPictures() {
    if (SendToDecoder(decoder, nullptr, 0)) ShowDecodedPictures();
    DiscardHeldPictures();
    // The frames decoded against are gone with the drain: the next picture must be a key frame's.
    awaitKeyFrame_ = true;
}

bool CVideoCtx::TakeRecordOf(int64_t tag, FramePacket& record) {
    while (!inDecoder_.empty() && inDecoder_.front().tag < tag) inDecoder_.pop_front();
    if (inDecoder_.empty() || inDecoder_.front().tag != tag) return false;
    record = inDecoder_.front().record;
    inDecoder_.pop_front();
    return true;
}

void CVideoCtx::DiscardHeldPictures() {
    DropHeldPictures(decoder);
    inDecoder_.clear();
    heldTrailers_.clear();
}

bool CVideoCtx::UseModeFor(const FramePacket& record) {
    const DecodeMode wanted = DecodeModeFor(owner->playRate.load());
    if (record.type != kPacketKeyFrame || decoder.mode == wanted) return true;
    DiscardHeldPictures();
    return ChangeDecodeMode(decoder, wanted);
}

bool CVideoCtx::UseDecoderOf(const FramePacket& record) {
    if (record.codec == FrameCodec::None || record.codec == decoderCodec_) return true;
    // The frames of the old codec queued before this one are all decoded: what their decoder still holds is shown
    // before it goes.
    if (decoderCodec_ != FrameCodec::None && SendToDecoder(decoder, nullptr, 0)) ShowDecodedPictures();
    DiscardHeldPictures();
    CloseDecoder(decoder);
    decoderCodec_ = FrameCodec::None;
    // A decoder that does not open skips the frame; the next frame tries again.
    if (!OpenDecoder(decoder, frameWidth.load(), frameHeight.load(), kBgraBits, DecoderCodecId(record.codec)))
        return false;
    decoderCodec_ = record.codec;
    return true;
}

bool CVideoCtx::PresentPicture() {
    const AVFrame& frame = *decoder.frame;
    const int32_t width = PresentedWidth(frame);
    const int32_t height = frame.height;
    if ((width != frameWidth.load() || height != frameHeight.load()) && width > 0 && height > 0) {
        if (!ResizePicture(width, height, frame)) return false;
    }
    std::lock_guard lock(renderer.RendererLock());
    // Converted straight into memory the window lends, while it may still show the last picture.
    CDirect3D12::PictureDesc picture;
    picture.width = decoder.width;
    picture.height = decoder.height;
    picture.lineWidth = decoder.width;
    // A window that draws nothing counts its pictures without their pixels, unless a snapshot wants them.
    if (!renderer.TakesPixels() && snapshotRequest.load() == 0) return renderer.Upload(picture);
    picture.lent = renderer.LendPicture(decoder.width, decoder.height);
    // A window that converts colours where it draws takes the planes as they are.
    const bool planes = picture.lent && renderer.TakesYuv() && HasYuv420Planes(frame);
    if (planes) {
        if (!CopyPlanes(decoder, picture.lent)) return false;
        picture.pixels = picture.lent.pixels();
    } else if (picture.lent) {
        if (!ConvertPicture(decoder, picture.lent.pixels(), picture.lent.strideBytes)) return false;
        picture.pixels = picture.lent.pixels();
    } else {
        if (!ConvertPicture(decoder)) return false;
        picture.pixels = decoder.pixels.data();
    }
    renderer.Upload(picture);
    return true;
}

bool CVideoCtx::ResizePicture(int32_t width, int32_t height, const AVFrame& frame) {
    frameWidth.store(width);
    frameHeight.store(height);
    const AVCodecID codec = DecoderCodecId(decoderCodec_);
    if (codec == AV_CODEC_ID_NONE ||
        !OpenDecoder(decoder, width, height, kBgraBits, codec, AVPixelFormat(frame.format)) ||
        decoder.bitsPerPixel != kBgraBits) {
        frameWidth.store(0);
        frameHeight.store(0);
        return false;
    }
    renderer.SetSwapChainWidth(frame.width);
    if (renderer.HasDevice()) renderer.Release();
    renderer.Setup(window, width, height, kBgraBits);
    PostToWindow(WM_ENGINE_VIDEO_SIZE, channel);
    return true;
}

void CVideoCtx::TakeStart() {
    // A seek counts up the clock's number before the engine's count, which is looked at first: the number taken
    // is never older than the seek seen.
    seeksTaken_ = owner->seekCount.load();
    startNumber_ = Clock().firstPicture.Current();
    rebasePending_ = true;
    pictureSinceStart.store(0);
}

void CVideoCtx::StartOnScreen(const FramePacket& record) {
    FirstPicture& first = Clock().firstPicture;
    if (renderer.OnRender()) {
        renderer.WhenOnScreen([&first, number = startNumber_] { first.Settle(number); });
        first.Await(startNumber_, [this] { return running.load() != 1; });
    }
    // Shown, or the window took too long: the sound waits no longer either.
    first.Settle(startNumber_);
    Clock().Rebase(uint32_t(record.timeUs), int32_t(platform::TickCount()));
}

void CVideoCtx::AfterPicture(const FramePacket& record) {
    const uint32_t stepsSeen = owner->stepRequests.load();
    awaitingFirstPicture.store(0);
    shownPicture.store({uint32_t(record.playUs / 1000), int32_t(platform::TickCount())});
    pictureSinceStart.store(1);
    repaint.store(1);
    owner->playTime[size_t(channel)].store(int32_t(record.time));
    owner->framesShown[size_t(channel)].fetch_add(1);
    if (record.type == kPacketKeyFrame) owner->keyFramesShown[size_t(channel)].fetch_add(1);

    CFpsCtrl& clock = Clock();
    bool newRate = false;
    if (record.fps != 0) {
        const double fps = std::abs(owner->playRate.load()) * record.fps;
        if (fps > 0 && fps != appliedFps_) {
            clock.intervalMs.store(1000.0 / fps);
            clock.startTick.store(int32_t(platform::TickCount()));
            appliedFps_ = fps;
            newRate = true;
        }
    }
    double rate = owner->playRate.load();
    if (IsSingleStep(rate)) {
        owner->paused.store(1);
        rate = 0;
    }
    if (owner->paused.load() == 0 && rate != 0) {
        PacedWait(record, rate, stepsSeen, newRate);
    } else {
        PauseWait(stepsSeen);
    }
}

void CVideoCtx::MeasurePaceStep(bool keyFrame) {
    if (!keyFrame) {
        ++framesSinceKey;
        return;
    }
    const bool solo = owner->source.soloView[size_t(channel)].load() != 0;
    paceStep = framesSinceKey != 1 ? framesSinceKey : solo ? kSoloKeyOnlyStep : kKeyOnlyStep;
    framesSinceKey = 1;
}

void CVideoCtx::PacedWait(const FramePacket& record, double rate, uint32_t stepsSeen, bool newRate) {
    CFpsCtrl& clock = Clock();
    if (owner->recordingActive.load() != 1) {
        owner->appliedRate.store(rate);
        for (auto& each : owner->fpsCtrl) {
            if (each) each->rate.store(rate);
        }
        rebasePending_ = false;
        MeasurePaceStep(record.type == kPacketKeyFrame);
        if (int32_t(rate) < 0) {
            owner->PaceChannel(channel, record.timeUs, -paceStep);
        } else {
            owner->PaceChannel(channel, frameTimeUs.load(), paceStep);
        }
    }
    if (asyncDelay_) {
        platform::SleepMs(kAsyncDelayMs);
        return;
    }
    const int64_t waitMs = clock.TakeWait();
    // The pictures of a new rate start at once.
    if (waitMs > 0 && !newRate) WaitUnlessAsked(uint32_t(std::min<int64_t>(waitMs, UINT32_MAX)), stepsSeen);
}

void CVideoCtx::PauseWait(uint32_t stepsSeen) {
    // The sound of the channel holds while the picture does.
    CAudioCtx* audio = owner->audioCtx[size_t(channel)].get();
    if (audio != nullptr) {
        audio->videoPaused.store(1);
        audio->notifyEvent.Set();
    }
    while (running.load() == 1 && owner->paused.load() != 0 && owner->stepRequests.load() == stepsSeen) {
        ServeRepaint();
        ServeSnapshot();
        // A step, a pause's end, a seek and a stop end the wait at once; the repaints are looked at meanwhile.
        Clock().event.Wait(kIdleStepMs);
    }
    // Leaving the pause at normal speed realigns both channels and the sound, at the picture shown.
    if (running.load() == 1 && channel == 0 && owner->playRate.load() == 1.0) {
        const SeekPosition pending = owner->PendingSeek().position;
        owner->Seek(pending.seconds != 0 ? pending : ShownPosition(*owner));
    }
    if (audio != nullptr) audio->videoPaused.store(0);
    Clock().startTick.store(int32_t(platform::TickCount()));
    if (channel == 0) owner->playSecond.store(owner->playTime[0].load());
}

void CVideoCtx::PostToWindow(uint32_t message, intptr_t lParam) const {
    if (platform::MessageTarget* target = owner->notifyWindow[size_t(channel)])
        target->Post(message, reinterpret_cast<uintptr_t>(owner), lParam);
}

void CVideoCtx::RequestSnapshot(const std::string& basePath) {
    {
        std::lock_guard guard(snapshotLock_);
        snapshotBase_ = basePath;
    }
    snapshotRequest.store(1);
}

void CVideoCtx::ServeSnapshot() {
    if (snapshotRequest.load() != 1) return;
    // What the window shows, not the picture the decoder gives out next: the two channels' files are of one
    // moment, as the user saw it. A window that shows nothing yet gives its first picture.
    const platform::PooledPicture shown = renderer.ShownPicture();
    if (!shown) return;
    std::string basePath;
    {
        std::lock_guard guard(snapshotLock_);
        basePath = std::move(snapshotBase_);
    }
    const std::string fileName = SnapshotFileName(basePath, channel);
    if (shown.layout == platform::PixelLayout::Yuv420) {
        // A window that converts its colours where it draws holds planes: they are converted for the file alone.
        const platform::BgraImage bgra = platform::YuvToBgra(shown);
        WriteSnapshot(fileName, {bgra.bytes.data(), bgra.width, bgra.height, bgra.width * 4});
    } else {
        WriteSnapshot(fileName, {shown.pixels(), shown.width, shown.height, shown.strideBytes});
    }
    snapshotRequest.store(0);
}

}  // namespace engine
