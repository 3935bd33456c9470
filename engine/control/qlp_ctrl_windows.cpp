// The calls through which the windows hand the engine their channels and settings and read back what the
// channels show.
#include "engine/control/qlp_ctrl.h"
#include "engine/audio/audio_ctx.h"
#include "engine/video/video_ctx.h"

namespace engine {
namespace {

// Every size_t cast below relies on this check, because a negative channel would turn into a huge
// array index.
bool IsChannel(int32_t channel) { return channel >= 0 && channel < kEngineChannels; }

}  // namespace

// An unknown channel is ignored without any report. Attachment() returns the same five values.
void CQlpCtrl::AttachChannel(int32_t channel, const ChannelAttachment& attachment) {
    if (!IsChannel(channel)) return;
    const size_t c = size_t(channel);
    channelWindow[c] = attachment.surface;
    notifyWindow[c] = attachment.messageTarget;
    enableAudio[c].store(attachment.sound);
    enableVideo[c].store(attachment.picture);
    cropRect[c] = attachment.crop;
}

void CQlpCtrl::SetTimeZone(int32_t seconds) { timeZoneSeconds.store(seconds); }

// Replaces the whole list. The playing entry is an index into it, and pacing reads that element as
// the start time of the recording, so list and entry have to match.
void CQlpCtrl::SetListedStartTimes(std::vector<int32_t> startTimes) { source.segments = std::move(startTimes); }

// A negative entry, or one past the end of the listed start times, counts as no recording playing
// when the pacing looks it up.
void CQlpCtrl::SetPlayingEntry(int32_t entry) { source.curEntry.store(entry); }

void CQlpCtrl::SetCardLayout(int32_t layoutIndex) { source.layoutIndex = layoutIndex; }

void CQlpCtrl::SetSoloChannel(int32_t channel, bool solo) {
    if (IsChannel(channel)) source.soloView[size_t(channel)].store(solo ? 1 : 0);
}

// Only raises a flag on each picture context that exists; nothing is drawn inside this call.
void CQlpCtrl::RepaintChannels() {
    for (const auto& video : videoCtx) {
        if (video) video->repaint.store(1);
    }
}

PictureSize CQlpCtrl::ChannelPictureSize(int32_t channel) const {
    if (!IsChannel(channel) || !videoCtx[size_t(channel)]) return {};
    const CVideoCtx& video = *videoCtx[size_t(channel)];
    return {video.frameWidth.load(), video.frameHeight.load()};
}

// Any value of the flag other than 1 counts as a picture being shown, while a channel without a
// picture context shows none.
bool CQlpCtrl::ChannelShowsPicture(int32_t channel) const {
    return IsChannel(channel) && videoCtx[size_t(channel)] &&
           videoCtx[size_t(channel)]->awaitingFirstPicture.load() != 1;
}

// The first channel in array order with a nonzero value wins: with 0 on the first and 500 on the
// second the result is 500. A result of 0 means that no channel has shown anything yet.
int32_t CQlpCtrl::ShownPictureTime() const {
    for (const auto& video : videoCtx) {
        if (!video) continue;
        if (const int32_t shown = video->lastFrameIndex.load(); shown != 0) return shown;
    }
    return 0;
}

// Hands out the pointer the source holds, not a copy of the record.
IndexRecord* CQlpCtrl::PlayingRecord() const { return source.curRecord; }

// An unknown channel gives 0, which a caller can't tell from a stored play time of 0.
int32_t CQlpCtrl::ChannelPlayTime(int32_t channel) const {
    return IsChannel(channel) ? playTime[size_t(channel)].load() : 0;
}

int32_t CQlpCtrl::FramesShown(int32_t channel) const {
    return IsChannel(channel) ? framesShown[size_t(channel)].load() : 0;
}

int32_t CQlpCtrl::ChannelVolume(int32_t channel) const {
    return IsChannel(channel) ? volume[size_t(channel)].load() : 0;
}

// Reads the level held by the sound context, whereas ChannelVolume() reads the engine's own value.
// Without a sound context the answer is kSilentVolume, not 0.
int32_t CQlpCtrl::PlayingVolume(int32_t channel) const {
    if (!IsChannel(channel) || !audioCtx[size_t(channel)]) return kSilentVolume;
    return audioCtx[size_t(channel)]->dsVolume.load();
}

ChannelAttachment CQlpCtrl::Attachment(int32_t channel) const {
    if (!IsChannel(channel)) return {};
    const size_t c = size_t(channel);
    // The order must follow the members of ChannelAttachment, since the values are matched by
    // position.
    return {channelWindow[c], notifyWindow[c], enableAudio[c].load(), enableVideo[c].load(), cropRect[c]};
}

bool CQlpCtrl::IsSoloChannel(int32_t channel) const {
    return IsChannel(channel) && source.soloView[size_t(channel)].load() == 1;
}

bool CQlpCtrl::KeepsProportion(int32_t channel) const {
    return IsChannel(channel) && videoCtx[size_t(channel)] && videoCtx[size_t(channel)]->keepProportion.load() == 1;
}

// This and the three queries after it only look at a request flag and leave it set, so asking
// twice does not use up the request. A missing context reads as not asked.
bool CQlpCtrl::SoundFlushAsked(int32_t channel) const {
    return IsChannel(channel) && audioCtx[size_t(channel)] && audioCtx[size_t(channel)]->flushRequest.load() == 1;
}

bool CQlpCtrl::SnapshotAsked(int32_t channel) const {
    return IsChannel(channel) && videoCtx[size_t(channel)] && videoCtx[size_t(channel)]->snapshotRequest.load() == 1;
}

bool CQlpCtrl::RepaintAsked(int32_t channel) const {
    return IsChannel(channel) && videoCtx[size_t(channel)] && videoCtx[size_t(channel)]->repaint.load() == 1;
}

bool CQlpCtrl::LayoutChangeAsked(int32_t channel) const {
    return IsChannel(channel) && videoCtx[size_t(channel)] && videoCtx[size_t(channel)]->layoutChanged.load() == 1;
}

bool CQlpCtrl::HasSoundChannel(int32_t channel) const { return IsChannel(channel) && audioCtx[size_t(channel)]; }

int32_t CQlpCtrl::QueuedPictures(int32_t channel) const {
    // The && binds tighter than the ?:, so an unknown channel or a missing queue gives 0 before
    // Count() is reached.
    return IsChannel(channel) && videoQueue[size_t(channel)] ? videoQueue[size_t(channel)]->Count() : 0;
}

}  // namespace engine
