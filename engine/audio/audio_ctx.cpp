#include "engine/audio/audio_ctx.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "engine/control/fps_ctrl.h"
#include "engine/control/qlp_ctrl.h"
#include "engine/frames/frame_queues.h"
#include "engine/video/video_ctx.h"

namespace engine {
namespace {

constexpr uint32_t kStartDelayMs = 200;
constexpr uint32_t kRetryDelayMs = 10;
constexpr uint32_t kNotifyWaitMs = 1000;
// The writer keeps this much sound ahead of what the output has taken, and a block more than the output has taken
// at once, so that the output never reaches sound that is not written yet, also when the thread wakes late or an
// output takes a second at a time.
constexpr uint32_t kLeadMs = 1100;
constexpr uint32_t kMinLeadBytes = 2 * SoundStreamBuffer::kBlockBytes;
// Sound that is late is waited for while the output has at least this much, and a block or the most it has taken
// between two looks of the writer, still to play before it would reach the place it goes.
constexpr uint32_t kSpareMs = 150;
// The only rate at which the sound is heard at the pictures' speed.
constexpr double kNormalRate = 1.0;
constexpr int32_t kGatedChannel = 1;
// Sound is decoded this much at a time before it is converted to the output's rate.
constexpr int kDecodeBytes = 4096;
// The first channel's sound that comes later on the pictures' timeline than this after the sound before it follows
// a stretch of pictures without sound (a recording without sound, or sound that does not decode): silence as long as
// those pictures goes before it. Shorter gaps are the stamps' own unevenness, which the clock rides out.
constexpr uint64_t kSoundGapUs = 200'000;

bool Playable(int32_t type) {
    return type == kPacketPcm || type == kPacketMuLaw || type == kPacketALaw || type == kPacketAac;
}

}  // namespace

SoundGate GateAgainstPicture(int32_t playTime, uint32_t recordTime, int64_t untilHeardMs) {
    // Against the picture of the moment the record is heard, not the one shown as it is written ahead: in whole
    // seconds, rounded, so that neither the picture's nor the record's place within its second tips it over.
    const int64_t heardInSeconds = (std::max<int64_t>(untilHeardMs, 0) + 500) / 1000;
    const int64_t behind = int64_t(playTime) + heardInSeconds - int64_t(recordTime);
    if (behind >= -1 && behind <= 2) return SoundGate::Decode;
    if (behind >= -5 && behind <= -2) return SoundGate::HoldBack;
    return SoundGate::Filler;
}

CAudioCtx::~CAudioCtx() {
    running.store(0);
    WakeUp();
    // Also waits for a body that a timed-out Stop left behind, before the members it uses go.
    StopAndJoin();
}

bool CAudioCtx::StartForChannel(void* /*window*/, int32_t channelNumber, CABuffer2* audioQueue) {
    channel.store(channelNumber);
    queue = audioQueue;
    if (channelNumber < 0 || channelNumber >= kEngineChannels || audioQueue == nullptr) return false;
    if (owner->enableAudio[size_t(channelNumber)].load() == 0) return true;
    notifyEvent.Wait(0);
    if (!Create()) return true;
    // A body that a timed-out stop left behind still owns the buffer.
    if (bodyActive_.load()) return false;
    if (!soundBuffer) soundBuffer = CreateStreamBuffer(notifyEvent, dsVolume);
    if (!soundBuffer) return false;
    videoPaused.store(0);
    bodyActive_.store(true);
    if (!Start()) {
        bodyActive_.store(false);
        return false;
    }
    return true;
}

void CAudioCtx::Stop(uint32_t milliseconds) {
    running.store(0);
    if (queue != nullptr && queue->Count() > 0) queue->Clear();
    WakeUp();
    CMyThread::Stop(milliseconds);
    // The decoder and the buffer stay the thread's while it has not finished.
    if (bodyActive_.load()) return;
    aac.CloseDecoder();
    if (soundBuffer) soundBuffer->Reset();
}

uint32_t CAudioCtx::Run() {
    current_ = {};
    aac.pending = 0;
    aac.readPosition = 0;
    StartStretchOver();
    platform::SleepMs(kStartDelayMs);
    if (soundBuffer) soundBuffer->SetCurrentPosition(0);
    driftRefUs.store(kClockNotPrimed);
    primeRequest.store(1);
    owner->source.curEntry.store(-1);
    Stream stream;
    while (running.load() == 1) {
        if (flushRequest.exchange(0) == 1) FlushSound(stream);
        if (!soundBuffer || !TakePosition()) {
            platform::SleepMs(kRetryDelayMs);
            continue;
        }
        if (Paused()) {
            HoldSilent(stream);
            continue;
        }
        if (!stream.playing && !ReadyToStart()) {
            notifyEvent.Wait(kRetryDelayMs);
            continue;
        }
        if (stream.playing && !RoomForBlock(stream)) {
            notifyEvent.Wait(kNotifyWaitMs);
            continue;
        }
        SoundStreamBuffer::LockedBytes locked;
        if (!soundBuffer->Lock(stream.writeOffset, kBlockBytes, locked)) {
            platform::SleepMs(kRetryDelayMs);
            continue;
        }
        if (locked.second != nullptr || locked.firstBytes < kBlockBytes) {
            soundBuffer->Unlock();
            platform::SleepMs(kRetryDelayMs);
            continue;
        }
        FillBlock(locked.first, stream);
        soundBuffer->Unlock();
        stream.writeOffset = (stream.writeOffset + kBlockBytes) % kBufferBytes;
        if (!stream.playing) {
            soundBuffer->Play();
            stream.playing = true;
            StepClockAtStart();
        }
    }
    bodyActive_.store(false);
    return 0;
}

// Starts the sound over: what was written ahead and the record in hand belong to the place before the seek.
void CAudioCtx::FlushSound(Stream& stream) {
    stream = {};
    StartStretchOver();
    current_ = {};
    startStep_.reset();
    aac.pending = 0;
    aac.readPosition = 0;
    if (soundBuffer) soundBuffer->Reset();
    decodedBytes.store(0);
    driftRefUs.store(0);
    driftStartTick.store(0);
    // The sound starts over: the clock is taken again from the first frame that will be heard.
    primeRequest.store(1);
}

bool CAudioCtx::ReadyToStart() {
    if (current_.record.length <= 0 && !TakeNextRecord()) return false;
    // Without a clock the channel shows no pictures.
    CFpsCtrl* clock = owner->fpsCtrl[size_t(channel.load())].get();
    if (clock == nullptr) return true;
    FirstPicture& first = clock->firstPicture;
    const auto stop = [this] { return running.load() != 1 || flushRequest.load() == 1 || Paused(); };
    return first.Await(first.Current(), stop) != FirstPicture::WaitEnd::Cancelled;
}

void CAudioCtx::StepClockAtStart() {
    if (!startStep_) return;
    // The output has just started playing from the start of the buffer; asked for its position, it may already
    // have taken more than it has played.
    position_ = {.tick = platform::TickCount()};
    StepClock(startStep_->record, ShownTick(startStep_->record, startStep_->ringOffset));
    startStep_.reset();
}

void CAudioCtx::WakeUp() {
    notifyEvent.Set();
    const int32_t number = channel.load();
    if (number >= 0 && number < kEngineChannels && owner->fpsCtrl[size_t(number)])
        owner->fpsCtrl[size_t(number)]->firstPicture.Interrupt();
}

bool CAudioCtx::Paused() const { return videoPaused.load() == 1 || owner->paused.load() == 1; }

void CAudioCtx::HoldSilent(Stream& stream) {
    if (stream.playing) {
        soundBuffer->Reset();
        stream = {};
        StartStretchOver();
    }
    notifyEvent.Wait(kRetryDelayMs);
}

void CAudioCtx::FillBlock(uint8_t* block, const Stream& stream) {
    constexpr uint32_t kBlockSamples = kBlockBytes / 2;
    uint32_t filled = 0;
    while (filled < kBlockSamples) {
        if (TakeConverted(block, filled, kBlockSamples)) continue;
        const uint32_t ringOffset = stream.writeOffset + 2 * filled;
        bool inHand =
            current_.record.length > 0 ||
            (!Paused() && (stream.playing ? AwaitNextRecord(ringOffset) : TakeNextRecord()));
        int32_t type = inHand ? current_.record.type : 0;
        const std::optional<int32_t> picture = FirstChannelPicture();
        if (inHand && channel.load() == kGatedChannel && picture) {
            const SoundGate gate =
                GateAgainstPicture(*picture, current_.record.time, HeardTick(ringOffset) - position_.tick);
            // Held back: silence rather than whatever the buffer played a lap ago.
            if (gate == SoundGate::HoldBack) inHand = false;
            if (gate == SoundGate::Filler) type = 0;
        }
        // Without sound to play, the rest of the block is silence, after what the conversion still holds.
        if (!inHand || !Playable(type)) {
            if (inHand) DropRecord();
            resampler_.Drain(converted_);
            if (!converted_.empty()) continue;
            std::memset(block + 2 * filled, 0, 2 * size_t(kBlockSamples - filled));
            filled = kBlockSamples;
            break;
        }
        // The conversion still holds the end of the sound before: the record's own comes after it.
        const uint32_t held = resampler_.HeldSamples();
        const uint64_t sample = timeline_.samples + filled + held;
        if (!recordPlaced_ && PlaceRecord(sample)) continue;
        if (!clockStepped_) StepClockAt(sample, ringOffset + 2 * held, stream.playing);
        DecodeRecord(type);
    }
    timeline_.samples += kBlockSamples;
}

bool CAudioCtx::TakeConverted(uint8_t* block, uint32_t& filled, uint32_t blockSamples) {
    if (convertedAt_ < converted_.size()) {
        const size_t count = std::min<size_t>(converted_.size() - convertedAt_, blockSamples - filled);
        std::memcpy(block + 2 * filled, converted_.data() + convertedAt_, 2 * count);
        convertedAt_ += count;
        filled += uint32_t(count);
        return true;
    }
    converted_.clear();
    convertedAt_ = 0;
    if (silenceLeft_ == 0) return false;
    const uint32_t count = uint32_t(std::min<uint64_t>(silenceLeft_, blockSamples - filled));
    std::memset(block + 2 * filled, 0, 2 * size_t(count));
    silenceLeft_ -= count;
    filled += count;
    return true;
}

bool CAudioCtx::PlaceRecord(uint64_t sample) {
    recordPlaced_ = true;
    const FramePacket& record = current_.record;
    if (record.timeUs == 0 || channel.load() == kGatedChannel) return false;
    if (!timeline_.anchored) {
        // The sound starts over: its first sample goes with the picture on the screen now.
        const std::optional<uint64_t> shown = PicturePlaceNow();
        timeline_ = {.samples = timeline_.samples, .anchored = true, .anchorSample = sample,
                     .anchorUs = shown.value_or(record.playUs)};
    }
    const uint64_t placeUs = PlaceOf(sample);
    if (record.playUs <= placeUs + kSoundGapUs) return false;
    resampler_.Drain(converted_);
    silenceLeft_ = SamplesOfPlay(record.playUs - placeUs);
    return true;
}

void CAudioCtx::StepClockAt(uint64_t sample, uint32_t ringOffset, bool outputPlays) {
    clockStepped_ = true;
    const FramePacket& record = current_.record;
    if (record.timeUs == 0) return;
    timeline_ = {.samples = timeline_.samples, .anchored = true, .anchorSample = sample, .anchorUs = record.playUs};
    // Before the output plays nobody knows when the record will be heard: the first one steps the clock once it
    // starts.
    if (outputPlays) {
        StepClock(record, ShownTick(record, ringOffset));
    } else if (!startStep_) {
        startStep_ = StartStep{record, ringOffset};
        startStep_->record.data = nullptr;
    }
}

void CAudioCtx::DecodeRecord(int32_t type) {
    int16_t decoded[kDecodeBytes / 2];
    int written = kDecodeBytes;
    const int consumed = DecodeAudioFrame(reinterpret_cast<uint8_t*>(decoded), written, current_.record.data,
                                          current_.record.length, type, 0, aac);
    // A decoder that neither takes nor gives anything would hold the record for good.
    if (consumed <= 0 && written <= 0) {
        DropRecord();
        return;
    }
    current_.record.data += consumed;
    current_.record.length -= consumed;
    decodedBytes.fetch_add(consumed);
    const uint32_t rate = type == kPacketAac ? aac.sampleRate : kPcmRate;
    if (written >= 2) resampler_.Convert(decoded, size_t(written / 2), rate, converted_);
}

void CAudioCtx::DropRecord() {
    decodedBytes.fetch_add(current_.record.length);
    current_.record.length = 0;
}

void CAudioCtx::StartStretchOver() {
    // What the conversion holds belongs to the sound dropped.
    resampler_.Drain(converted_);
    converted_.clear();
    convertedAt_ = 0;
    silenceLeft_ = 0;
    timeline_.anchored = false;
}

std::optional<uint64_t> CAudioCtx::PicturePlaceNow() const {
    const CVideoCtx* video = owner->videoCtx[0].get();
    if (video == nullptr || video->pictureSinceStart.load() == 0) return std::nullopt;
    const CVideoCtx::ShownPicture shown = video->shownPicture.load();
    const int32_t sinceMs = std::max<int32_t>(int32_t(platform::TickCount() - uint32_t(shown.tick)), 0);
    return uint64_t(shown.placeMs) * 1000 + uint64_t(double(sinceMs) * 1000 * PlayRate());
}

double CAudioCtx::PlayRate() const {
    const double rate = owner->appliedRate.load();
    return rate > 0 ? rate : kNormalRate;
}

uint64_t CAudioCtx::PlaceOf(uint64_t sample) const {
    const uint64_t since = sample > timeline_.anchorSample ? sample - timeline_.anchorSample : 0;
    return timeline_.anchorUs + uint64_t(double(since) * 1'000'000 * PlayRate() / kOutputRate);
}

uint64_t CAudioCtx::SamplesOfPlay(uint64_t us) const {
    return uint64_t(double(us) * kOutputRate / 1'000'000 / PlayRate());
}

std::optional<int32_t> CAudioCtx::FirstChannelPicture() const {
    const CVideoCtx* video = owner->videoCtx[0].get();
    if (video == nullptr || video->pictureSinceStart.load() == 0) return std::nullopt;
    const int32_t time = owner->playTime[0].load();
    return time != 0 ? std::optional<int32_t>(time) : std::nullopt;
}

bool CAudioCtx::TakeNextRecord() {
    OwnedFramePacket next;
    if (queue == nullptr || !queue->Pop(next)) return false;
    // Until the reader has found the place a seek asked for, what it queued is sound of the place before.
    if (owner->seekTime.load() != 0) return false;
    current_ = std::move(next);
    recordPlaced_ = false;
    clockStepped_ = false;
    FramePacket& record = current_.record;
    if (const std::optional<int32_t> nextStart = NextEntryStart(); nextStart && record.time == uint32_t(*nextStart))
        HandToExport(record);
    return true;
}

bool CAudioCtx::AwaitNextRecord(uint32_t ringOffset) {
    while (!TakeNextRecord()) {
        if (running.load() != 1 || flushRequest.load() == 1 || Paused()) return false;
        if (!TakePosition() || !SoundToSpare(ringOffset)) return false;
        // Also woken by the output's notifications and by Stop.
        notifyEvent.Wait(kRetryDelayMs);
    }
    return true;
}

bool CAudioCtx::SoundToSpare(uint32_t ringOffset) {
    // What is written into the block being filled reaches the buffer only when the block is done.
    const uint32_t blockStart = ringOffset / kBlockBytes * kBlockBytes;
    const uint32_t ahead = (blockStart + kBufferBytes - position_.write) % kBufferBytes;
    const uint64_t spare = uint64_t(kOutputRate) * 2 * kSpareMs / 1000 +
                           std::max(kBlockBytes, soundBuffer->LargestStride());
    return ahead > spare;
}

std::optional<int32_t> CAudioCtx::NextEntryStart() const {
    const CSourceBoxCtx& source = owner->source;
    const int64_t next = int64_t(source.curEntry.load()) + 1;
    if (next < 0 || next >= int64_t(source.segments.size())) return std::nullopt;
    return source.segments[size_t(next)];
}

// The export gets the frame as recorded; the buffer then plays it from zero bytes of the same length. Without a
// clip to write, the frame plays as it is.
void CAudioCtx::HandToExport(FramePacket& record) {
    if (owner->recordingOpen.load() != 1) return;
    owner->WriteExportAudio(record);
    std::memset(current_.payload.get(), 0, size_t(record.length));
}

bool CAudioCtx::TakePosition() {
    position_.tick = platform::TickCount();
    if (!soundBuffer->GetCurrentPosition(position_.play, position_.write)) return false;
    return true;
}

bool CAudioCtx::RoomForBlock(Stream& stream) const {
    const uint32_t leadBytes = LeadBytes();
    const uint32_t ahead = (stream.writeOffset + kBufferBytes - position_.write) % kBufferBytes;
    // Further ahead than the writer ever goes.
    if (ahead >= leadBytes + kBlockBytes) {
        // The output has passed the write offset: writing goes on at the first whole block ahead of it.
        stream.writeOffset = (position_.write + kBlockBytes - 1) / kBlockBytes * kBlockBytes % kBufferBytes;
    } else if (ahead >= leadBytes) {
        return false;
    }
    return true;
}

uint32_t CAudioCtx::LeadBytes() const {
    const uint64_t bytes = std::max<uint64_t>(uint64_t(kOutputRate) * 2 * kLeadMs / 1000,
                                              uint64_t(soundBuffer->LargestRead()) + kBlockBytes);
    const uint64_t blocks = (bytes + kBlockBytes - 1) / kBlockBytes;
    return std::max(kMinLeadBytes, uint32_t(blocks) * kBlockBytes);
}

uint32_t CAudioCtx::Ahead(uint32_t ringOffset) const {
    return (ringOffset % kBufferBytes + kBufferBytes - position_.play) % kBufferBytes;
}

int64_t CAudioCtx::HeardTick(uint32_t ringOffset) const {
    return position_.tick + int64_t(uint64_t(Ahead(ringOffset)) * 1000 / (2 * uint64_t(kOutputRate)));
}

// The decoder still hands out the sound before the record as it starts on it: the record's own sound is heard that
// much later.
int64_t CAudioCtx::ShownTick(const FramePacket& record, uint32_t ringOffset) const {
    const int64_t lagMs =
        record.type == kPacketAac && aac.sampleRate > 0 ? int64_t(aac.lagSamples) * 1000 / aac.sampleRate : 0;
    return HeardTick(ringOffset) + lagMs - kPictureToScreenMs;
}

void CAudioCtx::StepClock(const FramePacket& record, int64_t heardTick) {
    audioTimeUs.store(record.timeUs);
    if (record.type == 0) return;
    if (primeRequest.load() == 1) Prime(record.timeUs, heardTick);
    // Faster or slower, the sound still plays at its own speed and tells nothing of where the pictures should be.
    if (owner->appliedRate.load() == kNormalRate) CorrectDrift(record.timeUs, uint32_t(heardTick));
}

// The origin is the frame as it is heard: its time at the tick its first sample reaches the listener.
void CAudioCtx::Prime(uint64_t timeUs, int64_t heardTick) {
    primeRequest.store(0);
    primeTick.store(int32_t(platform::TickCount()));
    owner->audioOriginTick.store(heardTick);
    driftRefUs.store(0);
    owner->audioOriginUs.store(timeUs);
    for (auto& clock : owner->fpsCtrl) {
        if (!clock) continue;
        clock->refTick.store(heardTick);
        clock->refTimeUs.store(timeUs);
    }
}

// Holds the origin to the sound as it is heard: at the tick a frame is heard the origin should give the frame's
// time. The first frame after a prime or a flush only takes the reference; each later one moves the origin by the
// difference, at most kMaxDriftCorrectionMs per frame.
void CAudioCtx::CorrectDrift(uint64_t timeUs, uint32_t heardTick) {
    if (driftStartTick.load() == 0) driftStartTick.store(int32_t(heardTick));
    const uint64_t reference = driftRefUs.load();
    if (reference == 0) {
        driftRefUs.store(timeUs);
        driftStartTick.store(0);
        return;
    }
    if (reference == kClockNotPrimed) return;
    const uint64_t originUs = owner->audioOriginUs.load();
    const int32_t mediaMs = int32_t(uint32_t(timeUs) - uint32_t(originUs)) / 1000;
    const int32_t sinceOriginMs = int32_t(heardTick - uint32_t(owner->audioOriginTick.load()));
    const int32_t driftMs = int32_t(uint32_t(sinceOriginMs) - uint32_t(mediaMs));
    const int32_t magnitude = int32_t(std::min<int64_t>(std::abs(int64_t(driftMs)), kMaxDriftCorrectionMs));
    const int64_t correctionUs = int64_t(driftMs > 0 ? magnitude : -magnitude) * 1000;
    const uint64_t corrected = originUs - uint64_t(correctionUs);
    owner->audioOriginUs.store(corrected);
    driftRefUs.store(corrected);
}

}  // namespace engine
