// The reader thread: start and stop, the walk over the records, the page loop with its seek search, and the ends
// of playback and of copy runs.
#include <algorithm>
#include <cstdlib>

#include "engine/card/card_dates.h"
#include "engine/control/engine_messages.h"
#include "engine/control/qlp_ctrl.h"
#include "engine/source/page_trailers.h"
#include "engine/source/source_box_ctx.h"

namespace engine {
namespace {

constexpr uint32_t kStartPauseMs = 10;
constexpr uint32_t kIdleStepMs = 10;
constexpr uint32_t kCopyEndPauseMs = 500;
constexpr int32_t kFarFromDisplaySeconds = 1800;
constexpr uint32_t kFarFromDisplayPauseMs = 10;
constexpr std::time_t kSeekNearSeconds = 60;
constexpr int kSeekExtraAttempts = 10;
// A seek reads on from a page dated at least this many seconds before its position, so that the key frame that the
// pictures at the position are decoded from is read too (recorders start a key frame every second).
constexpr int64_t kSeekLeadSeconds = 2;

// Pages of a record that the reader visits; a record never reaches beyond its block.
int64_t PagesOf(const IndexRecord& record, const CardGeometry& geometry) {
    const int64_t pages = int64_t(record.lastPage()) - int64_t(record.firstPage()) + 1;
    return std::clamp<int64_t>(pages, 0, geometry.pagesPerBlock);
}

}  // namespace

bool CSourceBoxCtx::Start() {
    rawFile_.Close();
    rawFileNumber = -1;
    owner->lastAudioType.store(0);
    if (IsCopyRun()) {
        playList = recordList;
        // Only a raw backup writes pages; a clip export's path belongs to the clip writers.
        if (!copyList.empty() && owner->recordingActive.load() == 0 && !OpenCopyOutput()) return false;
    } else {
        if (!handle.IsOpen() && OpenIndex() == nullptr) return false;
        if (playList.empty()) playList = recordList;
    }
    const std::vector<IndexRecord*>& list = copyList.empty() ? playList : copyList;
    if (list.empty()) return false;
    startTime.store(int32_t(LocalTimeFromDateBytes(list.front()->startDate())));
    endTime.store(int32_t(LocalTimeFromDateBytes(list.back()->endDate())));
    curTime.store(0);
    platform::SleepMs(kStartPauseMs);
    {
        std::lock_guard guard(lifeLock_);
        if (bodyActive_) return false;
        bodyActive_ = true;
        finishOnExit_ = false;
    }
    if (CMyThread::Start()) return true;
    std::lock_guard guard(lifeLock_);
    bodyActive_ = false;
    return false;
}

void CSourceBoxCtx::Stop(uint32_t milliseconds) {
    CSourceCtx::Stop(milliseconds);
    {
        // A body that outlived the wait still uses the lists and the output; it finishes them when it leaves.
        std::lock_guard guard(lifeLock_);
        if (bodyActive_) {
            finishOnExit_ = true;
            return;
        }
    }
    FinishCopy();
    playList.clear();
    curRecord = nullptr;
    curBlock = 0;
}

// A clip writer that failed a write ends the export: the disk would fail the rest too.
bool CSourceBoxCtx::ClipWriterStopped() const {
    if (!IsCopyRun()) return false;
    for (const auto& recorder : owner->recorders) {
        if (recorder->Stopped()) return true;
    }
    return false;
}

bool CSourceBoxCtx::RunStopped() const { return running.load() == 0 || owner->running.load() == 0; }

uint32_t CSourceBoxCtx::Run() {
    SetUpRun();
    Walk walk;
    walk.list = copyList.empty() ? playList : copyList;
    if (!walk.list.empty()) {
        const auto found = std::find(walk.list.begin(), walk.list.end(), curRecord);
        walk.entry = found == walk.list.end() ? 0 : size_t(found - walk.list.begin());
        const IndexRecord& record = *walk.list[walk.entry];
        if (curBlock >= 1) {
            const IndexEvent event = record.event(size_t(std::min<int32_t>(curBlock, kIndexEventSlots) - 1));
            const int64_t page = int64_t(event.pageSequence) - int64_t(record.firstPage());
            if (event.type != 0 && page >= 0 && page < geometry.pagesPerBlock) walk.page = page;
        } else {
            curBlock = 0;
        }
    }
    for (;;) {
        const bool entered = !walk.list.empty() && EnterRecord(walk);
        const LoopEnd end = entered ? PageLoop(walk) : LoopEnd::Interrupted;
        if (IsCopyRun() && !RunStopped()) {
            EndCopyRun(!copyList.empty() && (walk.copyIncomplete || end != LoopEnd::EndOfList));
            break;
        }
        if (end == LoopEnd::Stopped || RunStopped()) break;
        EndOfPlayback();
        if (!IdleUntilSeek()) break;
        walk.seekTarget = 0;
    }
    // What this run queued and parsed belongs to its place on the card: the next run starts elsewhere, and a
    // video thread that met this run's frames first would decode them against a decoder without their key frame.
    ResetQueues();
    std::lock_guard guard(lifeLock_);
    if (finishOnExit_) {
        FinishCopy();
        playList.clear();
        curRecord = nullptr;
        curBlock = 0;
        finishOnExit_ = false;
    }
    bodyActive_ = false;
    return 0;
}

void CSourceBoxCtx::SetUpRun() {
    audioLatencyMs = kAudioLatencyMs;
    seekPosition_ = {};
    picturesBeforePosition_ = {};
    soundBeforePosition_ = false;
    asyncDelay = std::clamp(owner->options.asyncDelayTime(), 0, kLongestAsyncDelayMs);
    for (int c = 0; c < 2; ++c) {
        ChannelState& state = channels_[size_t(c)];
        state = ChannelState{};
        state.recorder = owner->recorders[size_t(c)].get();
        state.channel = c;
        state.videoQueue = owner->videoQueue[size_t(c)].get();
        state.audioQueue = owner->audioQueue[size_t(c)].get();
        if (state.videoQueue != nullptr) state.videoQueue->Reset();
        if (state.audioQueue != nullptr) state.audioQueue->Reset(&state.bookkeeping);
        owner->codecKnown[size_t(c)].store(0);
        keySeen[size_t(c)].store(0);
    }
    parser_.SetLegacyLayout(geometry.legacyPages == 1);
    lastTrailerTime_.reset();
    pages_.SetUp(geometry.pageBytes, geometry.payloadBytes);
}

bool CSourceBoxCtx::EnterRecord(Walk& walk) {
    const IndexRecord& record = *walk.list[walk.entry];
    walk.recordStart = LocalTimeFromDateBytes(record.startDate());
    walk.recordEnd = LocalTimeFromDateBytes(record.endDate());
    if (record.firstPage() == 1) walk.expectedSequence = 0;
    if (walk.datedEntry != walk.entry) {
        walk.pageDates.assign(size_t(PagesOf(record, geometry)), 0);
        walk.datedEntry = walk.entry;
    }
    const uint64_t offset = record.dataOffset + uint64_t(walk.page) * geometry.pageBytes;
    if (owner->sourceKind == kSourceCardIndex) {
        if (offset < kBackupDataOffset || !SeekRawFile(offset - kBackupDataOffset)) return false;
    }
    return true;
}

CSourceBoxCtx::LoopEnd CSourceBoxCtx::PageLoop(Walk& walk) {
    const uint64_t pageBytes = geometry.pageBytes;
    while (!RunStopped()) {
        const int32_t seek = owner->seekTime.load();
        if (seek == 0) walk.seekTarget = 0;
        // A seek to the place the reader is still settling on, or has just settled on, is a seek all the same: the
        // video threads drop what they take while it is pending, the first frames of the place among them.
        if (seek != 0 && (seek != walk.seekTarget || owner->seekCount.load() != walk.seekNumber)) {
            const SeekRequest request = owner->PendingSeek();
            if (request.position.seconds != 0 && !SeekSearch(walk, request)) return LoopEnd::Interrupted;
            continue;
        }
        const IndexRecord& record = *walk.list[walk.entry];
        StepOverKnownPages(walk, record);
        uint8_t* page = pages_.NextPage();
        const uint64_t offset = record.dataOffset + uint64_t(walk.page) * pageBytes;
        // A seek judges the pages it steps over by their trailers alone: only the page it settles on is played, and
        // its payload is read once it is known.
        const uint64_t payloadLeft = !IsCopyRun() && SeekSteps(walk) ? geometry.payloadBytes : 0;
        const bool read = page != nullptr &&
                          ReadSource(offset + payloadLeft, page + payloadLeft, size_t(pageBytes - payloadLeft));
        if (!read) platform::SleepMs(1);
        PageTrailer trailer;
        bool accepted = read && ReadTrailer(walk, record, page, trailer);
        const std::time_t pageTime = accepted ? TrailerLocalTime(trailer.date()) : 0;
        if (std::time_t* known = PageDate(walk)) *known = pageTime;
        if (accepted) {
            curTime.store(int32_t(pageTime));
            if (SeekSteps(walk)) {
                const SeekStep step = StepSeek(walk, record, pageTime);
                if (step == SeekStep::Skip) {
                    ++walk.page;
                    continue;
                }
                if (step == SeekStep::StepBack) {
                    --walk.page;
                    continue;
                }
                int32_t expected = walk.seekTarget;
                owner->seekTime.compare_exchange_strong(expected, 0);
            }
            if (payloadLeft != 0 && !ReadSource(offset, page, size_t(payloadLeft))) {
                platform::SleepMs(1);
                accepted = false;
            }
        }
        // A page that could not be read is judged as rejected, never on what the buffer held before.
        if (!accepted) {
            int32_t pending = walk.seekTarget;
            if (pending != 0) owner->seekTime.compare_exchange_strong(pending, 0);
            if (!copyList.empty()) {
                // A rejected page is copied as the card holds it: not at all. One that cannot be read is missing.
                copyPosition_ += pageBytes;
                walk.copyIncomplete = walk.copyIncomplete || !read;
            }
        } else {
            const int32_t now = curTime.load();
            if (rangeEnd != 0 && rangeEnd != walk.recordEnd && now > rangeEnd) return LoopEnd::Interrupted;
            if (rangeStart == 0 || rangeStart == walk.recordStart || now >= rangeStart) {
                TakeTrailer(record, trailer);
                if (!copyList.empty()) {
                    if (!copyWriter_.WriteAt(copyPosition_, page, pageBytes)) {
                        walk.copyIncomplete = true;
                        return LoopEnd::Interrupted;
                    }
                    copiedRecords_[walk.entry] = true;
                    copyPosition_ += pageBytes;
                } else {
                    PlayPage(walk, trailer, page);
                    if (ClipWriterStopped()) return LoopEnd::Interrupted;
                }
            }
        }
        const bool backward = !IsCopyRun() && owner->playRate.load() < 0;
        walk.page += backward ? -1 : 1;
        if (walk.page >= 0 && walk.page < PagesOf(record, geometry)) continue;
        bool ended = false;
        if (!MoveToNextRecord(walk, backward, ended)) return ended ? LoopEnd::EndOfList : LoopEnd::Interrupted;
    }
    return LoopEnd::Stopped;
}

bool CSourceBoxCtx::ReadTrailer(Walk& walk, const IndexRecord& record, const uint8_t* page, PageTrailer& trailer) {
    const uint8_t* raw = page + geometry.payloadBytes;
    if (!IsValidTrailer(raw, record.formatStamp())) return false;
    trailer = HostTrailer(raw, geometry, false);
    if (geometry.legacyPages == 1) return trailer.sequence() == record.firstPage() + uint32_t(walk.page);
    const std::time_t time = TrailerLocalTime(trailer.date());
    return time >= walk.recordStart && time <= walk.recordEnd;
}

bool CSourceBoxCtx::SeekSearch(Walk& walk, const SeekRequest& request) {
    const int32_t target = request.position.seconds;
    const size_t n = walk.list.size();
    const size_t before = walk.entry;
    for (size_t attempt = 1;; ++attempt) {
        const IndexRecord& record = *walk.list[walk.entry];
        const std::time_t start = LocalTimeFromDateBytes(record.startDate());
        const std::time_t end = LocalTimeFromDateBytes(record.endDate());
        bool take = target >= start && target <= end;
        if (attempt > n) {
            take = take || (target < start && start - target < kSeekNearSeconds) ||
                   (target > end && target - end < kSeekNearSeconds);
        }
        if (take || attempt > n + kSeekExtraAttempts) break;
        if (target > start && walk.entry + 1 < n) {
            ++walk.entry;
        } else if (walk.entry > 0) {
            --walk.entry;
        }
    }
    if (walk.entry != before) walk.page = 0;
    walk.page = std::clamp<int64_t>(walk.page, 0, std::max<int64_t>(PagesOf(*walk.list[walk.entry], geometry) - 1, 0));
    ResetQueues();
    walk.seekTarget = target;
    walk.seekNumber = request.number;
    walk.seekSteppedBack = false;
    // Played backwards, reading starts at the position itself and every frame read is shown. So it does after a
    // seek beyond the end of the recording taken, which has no frame at the position.
    const bool forward = request.rate > 0;
    walk.seekLead = forward ? kSeekLeadSeconds : 0;
    const bool beyondEnd = target > LocalTimeFromDateBytes(walk.list[walk.entry]->endDate());
    const bool prerolled = forward && !beyondEnd;
    seekPosition_ = request.position;
    picturesBeforePosition_ = {prerolled, prerolled};
    soundBeforePosition_ = prerolled;
    return EnterRecord(walk);
}

bool CSourceBoxCtx::SeekSteps(const Walk& walk) const {
    return walk.seekTarget != 0 && owner->seekTime.load() == walk.seekTarget;
}

// Settles on the last page dated no later than the lead before the target: forwards past earlier pages, then back
// over later ones.
CSourceBoxCtx::SeekStep CSourceBoxCtx::StepSeek(Walk& walk, const IndexRecord& record, std::time_t pageTime) {
    const int64_t aim = int64_t{walk.seekTarget} - walk.seekLead;
    if (pageTime < aim) {
        if (walk.seekSteppedBack || walk.page + 1 >= PagesOf(record, geometry)) return SeekStep::Done;
        return SeekStep::Skip;
    }
    if (pageTime > aim && walk.page > 0) {
        walk.seekSteppedBack = true;
        return SeekStep::StepBack;
    }
    return SeekStep::Done;
}

// The pages the reader has read ahead, or played, are judged again by the trailers read then, as if read anew: a seek
// over them costs no reads. A page rejected, or not read yet, is read.
void CSourceBoxCtx::StepOverKnownPages(Walk& walk, const IndexRecord& record) {
    while (SeekSteps(walk)) {
        const std::time_t* known = PageDate(walk);
        if (known == nullptr || *known == 0) return;
        const SeekStep step = StepSeek(walk, record, *known);
        if (step == SeekStep::Done) return;
        walk.page += step == SeekStep::Skip ? 1 : -1;
    }
}

std::time_t* CSourceBoxCtx::PageDate(Walk& walk) {
    if (walk.page < 0 || uint64_t(walk.page) >= walk.pageDates.size()) return nullptr;
    return &walk.pageDates[size_t(walk.page)];
}

void CSourceBoxCtx::TakeTrailer(const IndexRecord& record, const PageTrailer& trailer) {
    const bool copyRun = IsCopyRun();
    {
        std::lock_guard guard(telemetryLock.lock);
        pageHeader = trailer;
        if (copyRun && copyActive.load() != 0) {
            Progress(record);
            owner->playTime[0].store(curTime.load());
        } else {
            CaptureTrailer(trailer);
            const int32_t seek = owner->seekTime.load();
            const int32_t shown = std::max(std::max(owner->playTime[0].load(), 0), owner->playTime[1].load());
            const int64_t display = seek != 0 ? seek : shown;
            // Far from what is shown (a seek on its way): leave the disk to the pages that matter.
            if (std::llabs(int64_t(curTime.load()) - display) > kFarFromDisplaySeconds)
                PauseUnlessSought(kFarFromDisplayPauseMs);
        }
    }
    if (copyRun) {
        std::lock_guard guard(telemetryLock.lock);
        telemetry = trailer;
        Progress(record);
    }
}

void CSourceBoxCtx::PlayPage(Walk& walk, const PageTrailer& trailer, const uint8_t* page) {
    const double rate = owner->playRate.load();
    walk.expectedSequence += rate >= 0 ? 1 : uint32_t(-1);
    if (trailer.sequence() != walk.expectedSequence) {
        walk.expectedSequence = trailer.sequence();
        owner->playSecond.store(curTime.load());
    }
    ProcessPage(page, rate);
}

bool CSourceBoxCtx::MoveToNextRecord(Walk& walk, bool backward, bool& ended) {
    if (backward) {
        if (walk.entry == 0) {
            walk.page = 0;
            ended = true;
            return false;
        }
        --walk.entry;
        walk.page = std::max<int64_t>(PagesOf(*walk.list[walk.entry], geometry) - 1, 0);
        return EnterRecord(walk);
    }
    walk.page = 0;
    const bool rawBackup = !copyList.empty();
    size_t next = walk.entry + 1;
    // A raw backup copies every record handed in, each into its own block, so that block i matches index
    // record i; playback steps over a repeated record and stops where a new chain of blocks starts.
    if (!rawBackup) {
        while (next < walk.list.size() && walk.list[next] == walk.list[walk.entry]) ++next;
    }
    if (next >= walk.list.size() || (!rawBackup && walk.list[next]->blockSeq() == 1)) {
        ended = true;
        return false;
    }
    walk.entry = next;
    if (rawBackup) {
        ++curBlock;
        ++copyCount;
        copyPosition_ = kBackupDataOffset + uint64_t(copyCount) * BlockBytes(geometry);
    }
    if (!EnterRecord(walk)) {
        walk.copyIncomplete = rawBackup;
        return false;
    }
    return true;
}

void CSourceBoxCtx::Progress(const IndexRecord& record) {
    const uint32_t span = record.lastPage() - record.firstPage();
    uint32_t step = (pageHeader.sequence() - record.firstPage()) * 90u;
    if (span != 0) step /= span;
    if (step % 5 != 0 || int32_t(step) == lastProgress) return;
    lastProgress = int32_t(step);
    if (platform::MessageTarget* target = owner->notifyWindow[0])
        target->Post(WM_ENGINE_TELEMETRY, reinterpret_cast<uintptr_t>(owner), 0);
}

void CSourceBoxCtx::EndCopyRun(bool incomplete) {
    copyActive.store(0);
    for (auto& recorder : owner->recorders) {
        std::lock_guard guard(recorder->lock);
        recorder->splitCount = 0;
    }
    const bool whole = FinishCopy() && !incomplete;
    lastProgress = -1;
    platform::SleepMs(kCopyEndPauseMs);
    if (platform::MessageTarget* target = owner->notifyWindow[0])
        target->Post(WM_ENGINE_STREAM_END, reinterpret_cast<uintptr_t>(owner), whole ? kCopyEndComplete : kCopyEndFailed);
}

void CSourceBoxCtx::EndOfPlayback() {
    // Every channel hears of the end, whether or not it still holds a frame of its own.
    for (ChannelState& state : channels_) {
        if (state.videoQueue == nullptr) continue;
        FramePacket end;
        end.data = trailerBuffer.bytes.data();
        end.length = int32_t(trailerBuffer.bytes.size());
        end.type = kPacketEndOfStream;
        end.channel = state.channel;
        end.time = uint32_t(curTime.load());
        end.rate = state.templ.rate;
        state.videoQueue->PushRetry(end);
        WakeVideoThread(size_t(state.channel), *state.videoQueue);
    }
}

bool CSourceBoxCtx::IdleUntilSeek() {
    while (!RunStopped()) {
        if (owner->seekTime.load() != 0) return true;
        wakeEvent_.Wait(kIdleStepMs);
    }
    return false;
}

void CSourceBoxCtx::PauseUnlessSought(uint32_t milliseconds) {
    const uint32_t started = platform::TickCount();
    while (!RunStopped() && owner->seekTime.load() == 0) {
        const int32_t left = int32_t(milliseconds) - platform::TicksAfter(platform::TickCount(), started);
        // A wake for anything but a seek or a stop pauses on for the rest; a wait that runs out ends the pause,
        // whatever the tick says.
        if (left <= 0 || !wakeEvent_.Wait(uint32_t(left))) return;
    }
}

void CSourceBoxCtx::Wake() {
    wakeEvent_.Set();
    for (const auto& queue : owner->videoQueue) {
        if (queue) queue->WakePusher();
    }
}

}  // namespace engine
