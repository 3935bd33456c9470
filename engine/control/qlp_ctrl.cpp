#include "engine/control/qlp_ctrl.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <mutex>
#include <new>
#include <unordered_set>

#include "engine/audio/audio_ctx.h"
#include "engine/card/card_geometry.h"
#include "engine/video/video_ctx.h"

namespace engine {
namespace {

constexpr uint32_t kChannelStartPauseMs = 25;

std::string Trimmed(const char* text) {
    std::string value = text != nullptr ? text : "";
    const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    value.erase(value.begin(), std::find_if_not(value.begin(), value.end(), isSpace));
    value.erase(std::find_if_not(value.rbegin(), value.rend(), isSpace).base(), value.end());
    return value;
}

bool EndsWithAvi(const std::string& path) {
    if (path.size() < 4) return false;
    std::string ending = path.substr(path.size() - 4);
    std::transform(ending.begin(), ending.end(), ending.begin(), [](unsigned char c) { return std::tolower(c); });
    return ending == ".avi";
}

// The volume the sound plays at: silent from the threshold down.
int32_t AudibleVolume(int32_t hundredthsDb) {
    return hundredthsDb <= kSilentVolumeThreshold ? kSilentVolume : hundredthsDb;
}

int32_t RuntimeZoneSeconds() {
    tzset();
    return int32_t(timezone);
}

}  // namespace

CQlpCtrl::CQlpCtrl(EngineOptions options)
    : options(std::move(options)),
      recorders{std::make_unique<CRecordCtx>(this), std::make_unique<CRecordCtx>(this)},
      source(this),
      timeZoneSeconds(RuntimeZoneSeconds()) {}

CQlpCtrl::~CQlpCtrl() {
    // The reader uses the channels' queues: it must be gone before they are, whatever a timed-out stop left.
    running.store(0);
    source.Shutdown();
    for (int c = 0; c < kEngineChannels; ++c) {
        videoCtx[c].reset();
        audioCtx[c].reset();
    }
}

void CQlpCtrl::OpenSource(const char* text) {
    StopEngine();
    source.Close();
    sourcePath = Trimmed(text);
    ParseSourceString();
}

OpenResult CQlpCtrl::OpenAndList(const char* text, int32_t layoutIndex) {
    LayoutIndex.store(layoutIndex);
    source.layoutIndex = layoutIndex;
    OpenSource(text);
    IndexRecord* first = source.OpenIndex();
    return {first, source.openFailure};
}

void CQlpCtrl::StopEngine() {
    running.store(0);
    if (CSourceBoxCtx* active = activeSource.load()) active->Stop(kEngineStopWaitMs);
    activeSource.store(nullptr);
    for (int c = 0; c < kEngineChannels; ++c) {
        if (videoCtx[c]) videoCtx[c]->Stop(kEngineStopWaitMs);
        if (audioCtx[c]) audioCtx[c]->Stop(kEngineStopWaitMs);
    }
    CloseRecorders();
    recordingActive.store(0);
    playSecond.store(0);
    paceExpectedUs.store(0);
    playRate.store(1.0);
    seekTime.store(0);
    paused.store(0);
    ResetClocks();
    for (auto& time : playTime) time.store(0);
}

void CQlpCtrl::CloseRecorders() {
    recordingOpen.store(0);
    for (auto& recorder : recorders) recorder->CloseClip();
}

void CQlpCtrl::ResetClocks() {
    for (auto& clock : fpsCtrl) {
        if (!clock) continue;
        clock->refTimeUs.store(UINT64_MAX);
        clock->refTick.store(-1);
    }
}

bool CQlpCtrl::CreateChannels() {
    for (int c = 0; c < kEngineChannels; ++c) {
        if (!fpsCtrl[c]) fpsCtrl[c].reset(new (std::nothrow) CFpsCtrl(c, 1000.0 / frameRate));
        if (!fpsCtrl[c]) return false;
        if (!videoQueue[c]) videoQueue[c].reset(new (std::nothrow) CVBuffer2(c));
        if (!videoQueue[c]) return false;
        if (!audioQueue[c]) audioQueue[c].reset(new (std::nothrow) CABuffer2);
        if (!audioQueue[c]) return false;
        if (!videoCtx[c])
            videoCtx[c].reset(new (std::nothrow) CVideoCtx(this, c, videoQueue[c].get(), channelWindow[c]));
        if (!videoCtx[c]) return false;
        if (!audioCtx[c]) audioCtx[c].reset(new (std::nothrow) CAudioCtx(this));
        if (!audioCtx[c]) return false;
    }
    return true;
}

bool CQlpCtrl::StartPlayback(IndexRecord* record, int32_t startBlock, int32_t /*unused*/) {
    ResetClocks();
    source.trailerSampleIndex.store(0);
    paceMaster.store(-1);
    source.jumpResync.store(1);
    if (running.load() == 1) return true;
    if (!IsReadableSourceKind(sourceKind)) return false;
    if (!CreateChannels()) return false;
    for (auto& clock : fpsCtrl) clock->firstPicture.Begin();
    running.store(1);
    activeSource.store(&source);
    if (!StartChannels()) {
        StopEngine();
        return false;
    }
    if (source.HasThreadHandle()) {
        StopEngine();
        return false;
    }
    source.curRecord = record;
    source.curBlock = startBlock;
    source.ClearSamples();
    if (!source.Start()) {
        StopEngine();
        return false;
    }
    return true;
}

bool CQlpCtrl::StartChannels() {
    for (int c = 0; c < kEngineChannels; ++c) {
        if (!videoCtx[c]->Start()) return false;
        if (!audioCtx[c]->StartForChannel(channelWindow[c], c, audioQueue[c].get())) return false;
        audioCtx[c]->SetVolume(AudibleVolume(volume[c].load()));
        platform::SleepMs(kChannelStartPauseMs);
    }
    return true;
}

bool CQlpCtrl::SetRecording(int32_t enable, const std::string& path, int32_t value) {
    if (enable == 0) {
        CloseRecorders();
        recordingActive.store(0);
        return true;
    }
    if (path.empty() || !options.createFolders(path)) return false;
    if (recordingOpen.load() == 1) return true;
    recordingPath = path;
    const bool clip = EndsWithAvi(path);
    if (clip) recordingPath.resize(path.size() - 4);
    recordingActive.store(clip ? 1 : 0);
    recordingValue = value;
    recordingPending.store(1);
    recordingOpen.store(1);
    return true;
}

void CQlpCtrl::ApplyExportOptions(const ClipExportOptions& choice) {
    for (int c = 0; c < kEngineChannels; ++c) {
        exportVideo[c].store(choice.video[c] ? 1 : 0);
        exportAudio[c].store(choice.video[c] && choice.sound[c] ? 1 : 0);
        std::lock_guard guard(recorders[c]->lock);
        recorders[c]->BeginExport();
        recorders[c]->exportFolder = choice.folder;
        recorders[c]->splitSeconds = choice.splitSeconds;
    }
    exportMp4.store(choice.mp4 ? 1 : 0);
    exportEnd.store(choice.rangeEnd);
}

bool CQlpCtrl::StartClipExport(const ClipExportOptions& choice) {
    // As with a raw backup, only a stopped engine starts an export: a success here would leave the dialog waiting
    // for clips that are never written.
    if (running.load() == 1) return false;
    if (choice.path.empty() || choice.rangeStart > choice.rangeEnd || !IsReadableSourceKind(sourceKind)) return false;
    ApplyExportOptions(choice);
    if (!CreateChannels()) return false;
    activeSource.store(&source);
    running.store(1);
    const bool started = [&] {
        if (!SetRecording(1, choice.path, choice.rangeEnd - choice.rangeStart)) return false;
        if (source.HasThreadHandle() || source.OpenIndex() == nullptr) return false;
        source.curRecord = choice.record;
        source.curBlock = choice.startBlock;
        source.rangeStart = choice.rangeStart;
        source.rangeEnd = choice.rangeEnd;
        source.copyActive.store(1);
        source.copyCount = 0;
        return source.Start();
    }();
    if (!started) StopEngine();
    return started;
}

void CQlpCtrl::TickSecond() { playSecond.fetch_add(playRate.load() >= 0 ? 1 : -1); }

bool CQlpCtrl::ExportIndexRecords(const std::string& path, IndexRecord* const* records, int32_t count) {
    // A copy can only start from a stopped engine; claiming success here would leave the user without a backup.
    if (running.load() == 1) return false;
    if (path.empty() || records == nullptr || count <= 0 || count > kBackupIndexRecords) return false;
    if (sourceKind != kSourceDisk && sourceKind != kSourceRawBackup && sourceKind != kSourceCardIndex) return false;
    // A backup written over its own source would destroy it.
    if (source.IsSourceFile(path)) return false;
    // Only records of the open source's list name blocks of this source.
    const std::unordered_set<const IndexRecord*> listed(source.recordList.begin(), source.recordList.end());
    for (int32_t i = 0; i < count; ++i) {
        if (!listed.contains(records[i])) return false;
    }
    if (!CreateChannels()) return false;
    running.store(1);
    activeSource.store(&source);
    const bool started = [&] {
        if (!SetRecording(1, path, 0)) return false;
        if (source.HasThreadHandle()) return false;
        if (!ApplyIndexGeometry(source.geometry, records[0]->magic())) return false;
        source.copyList.assign(records, records + count);
        source.copyActive.store(1);
        source.copyCount = 0;
        return source.Start();
    }();
    if (!started) StopEngine();
    return started;
}

void CQlpCtrl::WriteExportAudio(const FramePacket& record) {
    FrameHeader sound;
    sound.type = kFrameTypeAudio;
    sound.channel = uint8_t(record.channel);
    sound.microseconds = record.timeUs;
    PushExportFrame(*this, sound, record.data, record.length, record.type, 0, record.time);
}

void CQlpCtrl::Seek(int32_t time) { Seek(SeekPosition{time, 0}); }

void CQlpCtrl::Seek(const SeekPosition& position) {
    std::lock_guard guard(seekLock_);
    SeekLocked(position);
}

void CQlpCtrl::SeekLocked(const SeekPosition& position) {
    if (position.seconds == 0) return;
    seekTimeUs_ = position.timeUs;
    seekTime.store(position.seconds);
    // The sound starts again with the first picture after the seek, once it is on the screen. Numbered before the
    // seek is counted, by which the video threads find it.
    for (auto& clock : fpsCtrl) {
        if (clock) clock->firstPicture.Begin();
    }
    seekCount.fetch_add(1);
    // The pictures of the new place are paced as at a start. The clocks' origin belongs to the place before and to
    // its rate (a return from 2x is a seek close by): measured against it, the first pictures would be held back or
    // hurried on until the sound gives the time again.
    paceMaster.store(-1);
    source.jumpResync.store(0);
    source.seekResync.store(1);
    for (auto& audio : audioCtx) {
        if (!audio) continue;
        audio->flushRequest.store(1);
        // At once, not at the output's next notification: the sound of the old place must stop.
        audio->notifyEvent.Set();
    }
    WakeThreads();
}

void CQlpCtrl::WakeThreads() {
    for (auto& clock : fpsCtrl) {
        if (clock) clock->event.Set();
    }
    source.Wake();
}

SeekRequest CQlpCtrl::PendingSeek() const {
    std::lock_guard guard(seekLock_);
    const int32_t seconds = seekTime.load();
    return {{seconds, seconds != 0 ? seekTimeUs_ : 0}, playRate.load(), seekCount.load()};
}

int32_t CQlpCtrl::PresentTime(int32_t channel) const {
    const int32_t pending = seekTime.load();
    if (pending != 0 || channel < 0 || channel >= kEngineChannels) return pending;
    return playTime[size_t(channel)].load();
}

void CQlpCtrl::ChangeRate(double rate) {
    std::lock_guard guard(seekLock_);
    const bool turned = (rate < 0) != (playRate.load() < 0);
    // The seek goes out before the new direction: a reader that met the direction first would queue the pages it
    // had read ahead to, far from the picture shown, until the seek dropped them again. The reader takes the seek
    // with the new direction, which says where it starts reading.
    const int32_t shown = playTime[0].load();
    if (turned && shown != 0) SeekLocked({shown, 0});
    playRate.store(rate);
}

void CQlpCtrl::SetVolume(int32_t channel, int32_t hundredthsDb) {
    if (channel < 0 || channel >= kEngineChannels) return;
    volume[size_t(channel)].store(hundredthsDb);
    if (CAudioCtx* audio = audioCtx[size_t(channel)].get())
        audio->SetVolume(AudibleVolume(hundredthsDb));
}

bool CQlpCtrl::RequestSnapshot(const std::string& basePath) {
    if (basePath.empty() || !options.createFolders(basePath)) return false;
    for (auto& video : videoCtx) {
        if (video) video->RequestSnapshot(basePath);
    }
    return true;
}

void CQlpCtrl::SetKeepProportion(bool keep) {
    for (auto& video : videoCtx) {
        if (video) video->keepProportion.store(keep ? 1 : 0);
    }
}

void CQlpCtrl::NoteLayoutChanged() {
    for (auto& video : videoCtx) {
        if (video) video->layoutChanged.store(1);
    }
}

TelemetryCopy CQlpCtrl::CopyTelemetry() const {
    std::lock_guard guard(source.telemetryLock.lock);
    return {source.telemetry, source.HasThreadHandle()};
}

void CQlpCtrl::SetPaused(bool pause) {
    paused.store(pause ? 1 : 0);
    source.pauseResync.store(1);
    // A pause silences the sound at once: the sound threads drop what they wrote ahead.
    for (auto& audio : audioCtx) {
        if (audio) audio->notifyEvent.Set();
    }
    WakeThreads();
}

void CQlpCtrl::StepFrame(bool forward) {
    playRate.store(forward ? 1.1 : -1.1);
    stepRequests.fetch_add(1);
    paused.store(0);
    source.pauseResync.store(1);
    WakeThreads();
}

}  // namespace engine
