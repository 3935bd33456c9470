// Playback of one accepted page: its frames into the channels' queues, its trailer as a telemetry record, and the
// reader's hold-back while a video queue is full.
#include <algorithm>
#include <thread>

#include "engine/audio/audio_ctx.h"
#include "engine/card/card_dates.h"
#include "engine/control/qlp_ctrl.h"
#include "engine/source/page_trailers.h"
#include "engine/source/source_box_ctx.h"

namespace engine {
namespace {

constexpr double kKeyFramesOnlyRate = 2.0;
// While it holds back, the reader wakes for each record the video thread takes, and at least this often, so that
// it sees a stop or a seek while nothing is taken.
constexpr uint32_t kHoldBackCheckMs = 10;
// A stop cuts the "AsyncDelayTime" pause short within this time.
constexpr int32_t kDelayStopCheckMs = 10;

int32_t VideoQueueType(uint8_t subtype) {
    if (subtype == 0 || subtype == 2) return kPacketKeyFrame;
    if (subtype == 1 || subtype == 3) return kPacketFrame;
    return 0;
}

// The 16 KiB-page cards record H.264 only; the others mark HEVC frames with the subtypes 2 and 3.
FrameCodec VideoCodecOf(uint8_t subtype, bool legacyPages) {
    return !legacyPages && (subtype == 2 || subtype == 3) ? FrameCodec::Hevc : FrameCodec::H264;
}

int32_t AudioQueueType(uint8_t subtype) {
    switch (subtype) {
        case kAudioSubtypeMuLaw: return kPacketMuLaw;
        case kAudioSubtypeAac: return kPacketAac;
        case kAudioSubtypeALaw: return kPacketALaw;
        default: return kPacketPcm;
    }
}

}  // namespace

int32_t CSourceBoxCtx::PageChannel() const {
    const int32_t channel = pageHeader.channel();
    return channel < kEngineChannels ? channel : -1;
}

void CSourceBoxCtx::CaptureTrailer(const PageTrailer& trailer) {
    DropOldSamples(sampleX, sampleY, sampleZ, sampleBase, kKeptTrailerSamples);
    trailerBuffer = trailer;
    trailerSampleIndex.store(sampleBase + int32_t(sampleX.size()));
    for (size_t i = 0; i < trailer.usableSampleCount(); ++i) {
        const GsensorSample sample = trailer.sample(i);
        // A sample the recorder left empty repeats the one before.
        if (sample.x == 0 && sample.y == 0 && sample.z == 0 && !sampleX.empty()) {
            sampleX.push_back(sampleX.back());
            sampleY.push_back(sampleY.back());
            sampleZ.push_back(sampleZ.back());
        } else {
            sampleX.push_back(sample.x);
            sampleY.push_back(sample.y);
            sampleZ.push_back(sample.z);
        }
    }
}

void CSourceBoxCtx::ClearSamples() {
    {
        std::lock_guard guard(telemetryLock.lock);
        sampleX.clear();
        sampleY.clear();
        sampleZ.clear();
        sampleBase = 0;
    }
    trailerSampleIndex.store(0);
}

void CSourceBoxCtx::ResetQueues() {
    for (size_t c = 0; c < channels_.size(); ++c) {
        if (channels_[c].videoQueue != nullptr) channels_[c].videoQueue->Clear();
        if (channels_[c].audioQueue != nullptr) channels_[c].audioQueue->Clear();
        keySeen[c].store(0);
    }
    playTimeline_.Reset();
    ClearSamples();
    parser_.Reset();
    for (auto& clock : owner->fpsCtrl) {
        if (clock) clock->refTimeUs.store(UINT64_MAX);
    }
    jumpResync.store(0);
    lastAudioTimeUs = 0;
}

void CSourceBoxCtx::ProcessPage(const uint8_t* page, double rate) {
    owner->appliedRate.store(rate);
    // Backwards every frame lies before the position: played backwards, pictures show from the first one read.
    if (rate < 0) {
        picturesBeforePosition_ = {};
        soundBeforePosition_ = false;
    }
    ChannelState& first = channels_[0];
    // What was queued for the other direction goes before this page's frames, which belong to the new one.
    if ((rate < 0) != (first.templ.rate < 0)) {
        if (first.videoQueue != nullptr) first.videoQueue->Clear();
        if (first.audioQueue != nullptr) first.audioQueue->Reset(&first.bookkeeping);
        first.templ.length = 0;
        first.templ.type = 0;
        playTimeline_.Reset();
    }
    const int32_t payloadBytes = int32_t(geometry.payloadBytes);
    const FrameParser::FrameSink sink = [&](const FrameHeader& header, const uint8_t* payload, int32_t length) {
        if (header.type <= kFrameTypeSecondaryVideo) PushFrame(header, payload, length, rate);
    };
    if (rate >= 0) {
        parser_.ReadPageForward(page, payloadBytes, pageHeader.firstFrameOffset(), sink, true);
        pages_.KeepPage();
    } else {
        parser_.ReadPageBackward(page, payloadBytes, pageHeader.firstFrameOffset(), sink);
    }
    if (const int32_t channel = PageChannel(); channel >= 0)
        owner->bytesRead[size_t(channel)].fetch_add(int32_t(geometry.pageBytes));
    if (rate != 1.0 && first.audioQueue != nullptr && first.audioQueue->Count() > 0) first.audioQueue->Clear();
    if (QueueTrailer(rate) && rate >= 0) AsyncDelayWait();
    first.templ.time = uint32_t(curTime.load());
    first.templ.pageSeq = pageHeader.sequence();
    first.templ.rate = rate;
}

bool CSourceBoxCtx::QueueTrailer(double rate) {
    ChannelState& first = channels_[0];
    if (copyActive.load() != 0 || first.videoQueue == nullptr) return false;
    FramePacket record = first.templ;
    record.data = trailerBuffer.bytes.data();
    record.length = int32_t(trailerBuffer.bytes.size());
    record.type = kPacketPageTrailer;
    record.fps = trailerSampleIndex.load();
    if (rate >= 0) {
        first.videoQueue->PushRetry(record);
    } else {
        first.videoQueue->Push(record);
    }
    if (!picturesBeforePosition_[0]) WakeVideoThread(0, *first.videoQueue);
    return true;
}

void CSourceBoxCtx::PushFrame(const FrameHeader& header, const uint8_t* payload, int32_t length, double rate) {
    int32_t channel = header.channel;
    if (channel < kEngineChannels)
        owner->channelIsHevc[size_t(channel)].store(header.subtype == 2 || header.subtype == 3 ? 1 : 0);
    int32_t queueType = 0;
    const bool audio = header.type == kFrameTypeAudio;
    if (header.type == kFrameTypeVideo && channel < kEngineChannels) {
        queueType = VideoQueueType(header.subtype);
    } else if (audio) {
        if (channel >= kEngineChannels) channel = 0;
        queueType = AudioQueueType(header.subtype);
        owner->lastAudioType.store(queueType);
    }
    if (channel >= kEngineChannels) return;
    // A clip export hands its frames to the clip writers; nothing is queued for playback.
    if (IsCopyRun()) {
        PushExportFrame(*owner, header, payload, length, queueType, pageHeader.modeCode(), uint32_t(curTime.load()));
        return;
    }

    const size_t c = size_t(channel);
    if (geometry.legacyPages == 0 && header.type != kFrameTypeAudio) {
        if (owner->codecKnown[c].load() == 0 && header.subtype <= 1) {
            owner->codecSelector[c].store(1);
            owner->codecKnown[c].store(1);
        } else if (owner->codecKnown[c].load() == 1 && (header.subtype == 2 || header.subtype == 3)) {
            owner->codecSelector[c].store(0);
            owner->codecKnown[c].store(0);
        }
    }
    if (queueType != 0 && audio) {
        QueueAudio(header, payload, length, queueType);
    } else if (queueType != 0) {
        const double applied = owner->appliedRate.load();
        const bool keyFramesOnly = applied < 0 || applied >= kKeyFramesOnlyRate;
        bool queue = true;
        if (queueType == kPacketFrame) {
            if (keyFramesOnly) {
                queue = false;
            } else if (keySeen[c].load() == 0) {
                return;  // nothing to decode it against
            }
        } else {
            keySeen[c].store(1);
        }
        CVBuffer2* videoQueue = channels_[c].videoQueue;
        if (queue && videoQueue != nullptr) {
            FramePacket record = QueueRecord(header, payload, length, queueType, channel);
            record.codec = VideoCodecOf(header.subtype, geometry.legacyPages == 1);
            const bool prerolling = picturesBeforePosition_[c];
            record.preroll = PrerollFrame(c, record, *videoQueue, rate);
            if (c == 0 && !record.preroll) PlaceOnTimeline(record);
            // The channel's sound waits for the first picture after a start or a seek, now that one is coming.
            if (owner->enableVideo[c].load() == 1 && owner->fpsCtrl[c]) owner->fpsCtrl[c]->firstPicture.Coming();
            // A frame the parser gathered from several pages is queued in its own buffer, one that lies in the
            // pages read is queued as a share of them; neither is copied. Key frames alone keep only a little of
            // each run, which they would hold on to: they are copied.
            PayloadBuffer gathered = parser_.TakeGatheredPayload();
            PayloadBuffer own = gathered && gathered.get() == payload ? std::move(gathered)
                                : keyFramesOnly                      ? PayloadBuffer()
                                                                     : pages_.Share(payload, size_t(length));
            if (own) {
                videoQueue->PushRetry(record, own);
            } else {
                videoQueue->PushRetry(record);
            }
            // The frames before a seek's position are only put aside by the video thread: it sleeps on while they
            // are read, and is woken, and let run, for the first frame it shows.
            if (!prerolling) {
                WakeVideoThread(c, *videoQueue);
            } else if (!record.preroll) {
                HandOverFirstFrame(c);
            }
            AsyncDelayWait();
        }
    }
    WaitWhileQueueFull(channels_[audio ? 0 : c].videoQueue);
}

FramePacket CSourceBoxCtx::QueueRecord(const FrameHeader& header, const uint8_t* payload, int32_t length,
                                       int32_t queueType, int32_t channel) {
    FramePacket record;
    record.data = payload;
    record.length = length;
    record.type = queueType;
    record.fps = header.frameRate;
    record.rate = 1.0;
    record.time = LocalFrameTime(header.seconds);
    record.pageSeq = pageHeader.sequence();
    record.channel = channel;
    record.timeUs = header.microseconds;
    return record;
}

int32_t CSourceBoxCtx::SoundThreadChannel() const {
    for (int32_t channel = 0; channel < kEngineChannels; ++channel) {
        const CAudioCtx* audio = owner->audioCtx[size_t(channel)].get();
        if (audio != nullptr && audio->running.load() == 1) return channel;
    }
    return -1;
}

void CSourceBoxCtx::QueueAudio(const FrameHeader& header, const uint8_t* payload, int32_t length,
                               int32_t queueType) {
    // Only a running audio thread empties the queue; without one the sound would pile up. Channel 0's thread
    // plays the sound; when only the second channel's sound is enabled, its thread plays that channel's own.
    const int32_t player = SoundThreadChannel();
    const int32_t channel = header.channel < kEngineChannels ? header.channel : 0;
    if (owner->appliedRate.load() <= 0 || player < 0 || (player != 0 && channel != player)) return;
    CABuffer2* audioQueue = channels_[size_t(player)].audioQueue;
    if (audioQueue == nullptr) return;
    const int32_t pageChannel = player == 0 ? PageChannel() : channel;
    const bool enabled = pageChannel >= 0 && owner->enableAudio[size_t(pageChannel)].load() == 1;
    if (enabled) {
        CAudioCtx& audio = *owner->audioCtx[size_t(player)];
        if (lastAudioTimeUs != 0 && IsFrameTimeJump(lastAudioTimeUs, header.microseconds) &&
            jumpResync.load() == 0) {
            jumpResync.store(1);
            audio.latencyMs.store(audioLatencyMs[0]);
        }
        lastAudioTimeUs = header.microseconds;
        if (seekResync.exchange(0) != 0) audio.latencyMs.store(audioLatencyMs[1]);
        if (pauseResync.exchange(0) != 0) audio.latencyMs.store(audioLatencyMs[2]);
        if (channel != player) return;
    } else {
        jumpResync.store(1);
    }
    FramePacket record = QueueRecord(header, payload, length, queueType, channel);
    // The sound starts at the seek's position, with the pictures.
    if (soundBeforePosition_) {
        if (BeforeSeekPosition(record.time, record.timeUs)) return;
        soundBeforePosition_ = false;
    }
    if (channel == 0) PlaceOnTimeline(record);
    audioQueue->PushAndReset(record);
}

void CSourceBoxCtx::PlaceOnTimeline(FramePacket& record) {
    if (record.timeUs != 0 && record.timeUs != UINT64_MAX) record.playUs = playTimeline_.Place(record.timeUs);
}

bool CSourceBoxCtx::BeforeSeekPosition(uint32_t seconds, uint64_t timeUs) const {
    if (seekPosition_.timeUs != 0) return int64_t(timeUs - seekPosition_.timeUs) < 0;
    return int64_t{seconds} < int64_t{seekPosition_.seconds};
}

bool CSourceBoxCtx::PrerollFrame(size_t channel, const FramePacket& record, CVBuffer2& queue, double rate) {
    if (!picturesBeforePosition_[channel]) return false;
    if (record.type == kPacketKeyFrame) {
        queue.Clear();
        // The trailers of the pages read since the seek went too. The page's own comes first: the picture the seek
        // shows may be this page's first, and a paused player would otherwise go on showing what the pictures
        // before the seek showed.
        if (&queue == channels_[0].videoQueue) QueueTrailer(rate);
    }
    if (BeforeSeekPosition(record.time, record.timeUs)) return true;
    picturesBeforePosition_[channel] = false;
    return false;
}

void CSourceBoxCtx::WakeVideoThread(size_t channel, const CVBuffer2& queue) const {
    if (queue.Count() == 1 && owner->fpsCtrl[channel]) owner->fpsCtrl[channel]->event.Set();
}

void CSourceBoxCtx::HandOverFirstFrame(size_t channel) const {
    // The reader reads on flat out; a video thread woken onto its processor would wait for a time slice of its own.
    if (owner->fpsCtrl[channel]) owner->fpsCtrl[channel]->event.Set();
    std::this_thread::yield();
}

void CSourceBoxCtx::AsyncDelayWait() const {
    const uint32_t started = platform::TickCount();
    for (;;) {
        const int32_t left = asyncDelay - platform::TicksAfter(platform::TickCount(), started);
        if (left <= 0 || RunStopped()) return;
        platform::SleepMs(uint32_t(std::min(left, kDelayStopCheckMs)));
    }
}

bool CSourceBoxCtx::WaitWhileQueueFull(const CVBuffer2* queue) const {
    if (queue == nullptr) return true;
    while (queue->Count() > kQueueHoldBackRecords) {
        // A stop or a new seek must not wait for the consumer.
        if (RunStopped() || owner->seekTime.load() != 0) return false;
        queue->WaitForPop(kHoldBackCheckMs);
    }
    return true;
}

uint32_t CSourceBoxCtx::LocalFrameTime(uint32_t seconds) {
    if (seconds != lastFrameSeconds_ || lastFrameLocal_ == 0) {
        lastFrameSeconds_ = seconds;
        lastFrameLocal_ = uint32_t(LocalTimeFromDateBytes(DateBytesFromNewFormat(seconds)));
    }
    return lastFrameLocal_;
}

std::time_t CSourceBoxCtx::TrailerLocalTime(const DateBytes& date) {
    if (!lastTrailerTime_ || lastTrailerTime_->first != date)
        lastTrailerTime_.emplace(date, LocalTimeFromDateBytes(date));
    return lastTrailerTime_->second;
}

}  // namespace engine
