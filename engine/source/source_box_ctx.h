// The engine's recording source: it opens a card, a raw backup (".sd", ".ts") or a card index file (".idx"),
// lists its recordings, and runs the reader thread that plays them page by page into the frame queues or copies
// them into a raw backup.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "engine/card/card_records.h"
#include "engine/card/sto_reader.h"
#include "engine/frames/frame_parser.h"
#include "engine/frames/frame_queues.h"
#include "engine/source/page_runs.h"
#include "engine/source/play_timeline.h"
#include "engine/gps/track_store.h"
#include "engine/thread/crit_secs.h"
#include "engine/thread/my_thread.h"
#include "platform/core/huge_pages.h"
#include "platform/core/raw_disk.h"

namespace engine {

class CRecordCtx;

// Layout of the file sources: a ".sd" or ".ts" file holds its index from 0, its header sector at 0x1FFFC00 and
// its data blocks from 0x2000000; a card index file holds its index at 0x2000000.
inline constexpr uint64_t kBackupHeaderSectorOffset = 0x1FFFC00;
inline constexpr uint64_t kBackupDataOffset = 0x2000000;
inline constexpr uint64_t kIndexFileIndexOffset = 0x2000000;
inline constexpr uint32_t kFileSourceRecordCount = 0x10000;
// Records a raw backup can index in front of its header sector.
inline constexpr int32_t kBackupIndexRecords = int32_t(kBackupHeaderSectorOffset / kSectorBytes);
// The reader waits while a video queue holds more records than this.
inline constexpr int32_t kQueueHoldBackRecords = 500;
// G-sensor samples the reader keeps at least: those of several times the trailers a held-back video queue holds.
inline constexpr size_t kKeptTrailerSamples = size_t{1} << 16;
// The reader's pause after each queued frame ("AsyncDelayTime") is cut to this many milliseconds: at most ten
// frames a second is slow enough for any use of it, and a larger value would stall playback and its stop.
inline constexpr int32_t kLongestAsyncDelayMs = 100;
// The card's raw data files are cut at this size.
inline constexpr uint64_t kRawFileBytes = uint64_t{1} << 30;

// Why a source lists no recording.
enum class OpenFailure {
    None,
    NoSuchSource,      // no disk under the source's number, or no such file
    NotACard,          // neither a card nor a raw backup or card index file of one
    UnreadableHeader,  // a card whose header sectors cannot be read, fail their checksum or do not agree
    UnreadableIndex,   // the index cannot be read
    NoRecordings,      // the source opened but lists nothing
};

// Where a seek goes: a second (local time, as the play times count), or the picture of that second with this
// media time. Playback shows pictures and plays sound from there on; the frames before it that the pictures need
// are decoded, not shown.
struct SeekPosition {
    int32_t seconds = 0;
    uint64_t timeUs = 0;  // 0: from the start of the second
};

// A seek as the reader takes it: where to, the play rate asked for with it, and its number in the engine's count of
// seeks (two seeks to one place are two seeks).
struct SeekRequest {
    SeekPosition position;
    double rate = 1.0;
    uint32_t number = 0;
};

// `true` when the first record starts earlier (local-time conversion of the start dates).
bool CompareIndexStart(const IndexRecord* a, const IndexRecord* b);

class CSourceBoxCtx : public CSourceCtx, public CStoReader {
public:
    explicit CSourceBoxCtx(CQlpCtrl* owner);
    ~CSourceBoxCtx() override;

    // ---- Index (opening and walking) ----
    // Opens the source when it is closed and returns the first recording, or null (nothing readable; the reason
    // is left in openFailure). An open source returns the first record of playList, else of recordList. A reader
    // that was stopped but has not returned yet is waited for first.
    IndexRecord* OpenIndex();
    // The record after `record` in playList (recordList while playList is empty); null after the last one and
    // for a record that is not in the list.
    IndexRecord* NextIndexRecord(const IndexRecord* record);
    // Stops the reader, waits until it has returned, closes the source and empties the list.
    virtual void Close();
    bool IsOpen() const { return handle.IsOpen(); }

    // ---- Reader thread ----
    bool Start() override;
    void Stop(uint32_t milliseconds) override;
    uint32_t Run() override;
    // Stops the thread without a time limit and finishes a raw backup (the engine's destruction).
    void Shutdown();
    // Ends the reader's waits at once, so that a seek is taken as soon as it is asked for: the wait on a full
    // video queue, the idle wait at the end of the list and the pause far from the picture shown.
    void Wake();
    bool IsCopyRun() const { return !copyList.empty() || (rangeStart != 0 && rangeEnd != 0); }
    // Completes an open raw backup (index, header, flushed to the device, given its name) and resets the recording
    // and copy state. False when a raw backup was open and is not whole: a recording handed in was not copied, or
    // the file could not be completed (it is then removed, as is a backup of nothing), or a clip of an export could
    // not be created, written or finished.
    bool FinishCopy();
    // The name the last raw backup was given when it was completed: the path handed in, or the next free name
    // when a file was there (new_file.h); empty while it runs and when it failed. Read it after the end message.
    std::filesystem::path BackupOutput() const;
    // The open source is the file at path (also through a link).
    bool IsSourceFile(const std::filesystem::path& path) const { return handle.IsSameFileAs(path); }

    // ---- Raw data files of a card index file ----
    int ProbeRawFiles() const;
    bool SeekRawFile(uint64_t offset);

    OpenFailure openFailure = OpenFailure::None;  // controlling side: why the last OpenIndex listed nothing

    // Lists; the records live in the index buffer (or are spareRecord) until the next open with another count.
    std::vector<IndexRecord*> recordList;  // valid records by start time
    std::vector<IndexRecord*> playList;    // what the reader plays
    std::vector<IndexRecord*> slotList;    // new-format records in slot order
    std::vector<IndexRecord*> copyList;    // records of a raw backup, in the order given

    TrackStore route;
    int walkCursor = 0;
    int rawFileMode = -1;
    int rawFileNumber = -1;
    int layoutIndex = 0;  // set from LayoutIndex by whoever opens a card
    CardHeader header;     // a drive's card header, host order
    SectorBytes headerRaw{};
    SectorBytes headerSector{};  // the drive's raw header sector, or the one of a backup file
    IndexRecord spareRecord;
    uint32_t indexCapacity = 0;

    // Where reading starts (controlling side, before Start): the record and 0 for its first page or the
    // 1-based event entry whose page to start at. During a raw backup curBlock counts the records copied.
    IndexRecord* curRecord = nullptr;
    int32_t curBlock = 0;
    int32_t rangeStart = 0;  // export range set by the storage tools, 0 = open
    int32_t rangeEnd = 0;
    std::atomic<uint8_t> copyActive{0};  // set by the export set-up, cleared by the reader at the end of a run
    int32_t copyCount = 0;               // reader thread during a run
    int32_t lastProgress = -1;           // reader thread

    // Telemetry: the page trailer last copied for the main window, host order with six date bytes.
    CCritSecs telemetryLock;
    PageTrailer telemetry;           // under telemetryLock
    std::vector<int> sampleX;        // under telemetryLock
    std::vector<int> sampleY;        // under telemetryLock
    std::vector<int> sampleZ;        // under telemetryLock
    // Samples dropped from the front of the three lists since the last reset: a trailer's sample index counts from
    // that reset, and its samples lie at index - sampleBase.
    int32_t sampleBase = 0;          // under telemetryLock
    // Empties the G-sensor lists (takes telemetryLock) and starts the trailers' sample index again at 0.
    void ClearSamples();
    PageTrailer pageHeader;          // reader thread
    PageTrailer trailerBuffer;       // reader thread
    std::atomic<int32_t> trailerSampleIndex{0};  // reader thread; reset by StartPlayback

    // Start times of the listed recordings in list order: SetListedStartTimes fills it before playback starts, the
    // audio threads read it.
    std::vector<int32_t> segments;
    std::atomic<int32_t> curEntry{-1};  // list entry being played: SetPlayingEntry, audio threads

    std::array<std::atomic<int32_t>, 2> keySeen{};
    // A channel shown alone on the whole screen: its video thread paces key-frame-only runs in larger steps.
    std::array<std::atomic<uint8_t>, 2> soloView{};  // set by SetSoloChannel, read by the video threads
    uint64_t lastAudioTimeUs = 0;                // reader thread
    std::atomic<uint8_t> pauseResync{0};         // set by the interface, cleared by the reader
    std::atomic<uint8_t> seekResync{0};          // set by the interface and video thread 0, cleared by the reader
    std::atomic<uint8_t> jumpResync{1};          // set by the interface, video thread 0 and the reader
    // How long the picture that primes the clock waits for the sound: after a jump, a seek, a pause, and by default.
    // After a seek or a pause the picture at the position shows at once; the sound joins it as it is heard, and the
    // clock follows the sound from then on.
    static constexpr std::array<int32_t, 4> kAudioLatencyMs{700, 0, 0, 700};
    std::array<int32_t, 4> audioLatencyMs = kAudioLatencyMs;  // reader thread
    int32_t asyncDelay = 0;  // reader thread; "AsyncDelayTime" at the run's start, at most kLongestAsyncDelayMs

private:
    struct ChannelState {
        CRecordCtx* recorder = nullptr;
        int32_t channel = 0;
        CVBuffer2* videoQueue = nullptr;
        CABuffer2* audioQueue = nullptr;
        FramePacket templ;  // trailer records; its rate is the rate the previous page was read with
        AudioBookkeeping bookkeeping;
    };

    // Where the page loop stands.
    struct Walk {
        std::vector<IndexRecord*> list;
        size_t entry = 0;
        int64_t page = 0;  // page offset p in the record
        std::time_t recordStart = 0;
        std::time_t recordEnd = 0;
        uint32_t expectedSequence = UINT32_MAX;
        int32_t seekTarget = 0;   // the seek located (0: none)
        uint32_t seekNumber = 0;  // its number in the engine's count of seeks
        int64_t seekLead = 0;     // seconds before the target that reading starts at
        bool seekSteppedBack = false;
        // The dates of the entry's pages whose trailers were accepted, by page (0: none yet): a seek steps over these
        // pages without reading them again.
        std::vector<std::time_t> pageDates;
        size_t datedEntry = SIZE_MAX;  // the entry they belong to
        bool copyIncomplete = false;  // raw backup: a page could not be read or written, or a record not reached
    };
    enum class LoopEnd { EndOfList, Stopped, Interrupted };

    // Index
    OpenFailure OpenSourceHandle(uint32_t& count, uint64_t& indexOffset, uint64_t& dataStart);
    // Parses the index at indexOffset into indexRecords_; the valid records by start time, or nothing when the
    // index or its second copy (when there is one) cannot be read.
    std::optional<std::vector<IndexRecord*>> ParseIndex(uint32_t count, uint64_t indexOffset, uint64_t dataStart,
                                                        std::optional<uint64_t> secondCopy);
    // What parsing made of one slot of the index.
    struct ParsedSlot {
        std::time_t start = 0;  // local start time of a listed record
        bool listed = false;
        bool slotted = false;  // a valid new-format record
    };
    // The slots of one chunk of the index's first copy, parsed in order by one thread.
    struct IndexRun {
        size_t firstSlot = 0;
        size_t slotCount = 0;
        CardGeometry from;     // the geometry the run was parsed from
        CardGeometry reached;  // that geometry as the magics of the run's records left it
        LocalTimeBatch localTimes;
    };
    std::vector<IndexRun> PlanIndexRuns(uint32_t count) const;
    // Parses the runs, which follow one another in the index, side by side, each from its geometry, and reads the
    // second copy (when there is one) after them; false when a copy cannot be read.
    bool ParseIndexRuns(std::span<IndexRun> runs, platform::HugePageArray<ParsedSlot>& parsed, uint64_t indexOffset,
                        uint64_t dataStart, std::optional<uint64_t> secondCopy);
    ParsedSlot ParseIndexSlot(IndexRun& run, size_t slot, const uint8_t* raw, uint64_t indexOffset,
                              uint64_t dataStart);
    bool AcceptIndexRecord(const uint8_t* raw, IndexRecord& record, CardGeometry& recordGeometry) const;
    bool RebuildNewestRecord(uint64_t dataStart, uint64_t indexOffset);
    struct BlockScan {
        int32_t matched = 0;  // pages that continue the record
        int32_t scanned = 0;  // pages looked at, matched or missed
    };
    BlockScan ScanBlock(IndexRecord& record, size_t slot, size_t foundSlot, uint64_t dataStart);
    size_t SlotOf(const IndexRecord& record) const;
    void FillBookkeeping(IndexRecord& record, size_t slot, uint64_t indexOffset, uint64_t dataStart,
                         const CardGeometry& recordGeometry) const;
    void CloseSource();
    void WaitForStoppedReader();

    // Source access
    bool ReadSource(uint64_t offset, uint8_t* buffer, size_t length);
    bool IsDriveSource() const;
    std::optional<std::filesystem::path> RawFileFolder() const;

    // Reader
    void SetUpRun();
    LoopEnd PageLoop(Walk& walk);
    bool ClipWriterStopped() const;
    bool RunStopped() const;
    bool SeekSearch(Walk& walk, const SeekRequest& request);
    bool EnterRecord(Walk& walk);
    bool ReadTrailer(Walk& walk, const IndexRecord& record, const uint8_t* page, PageTrailer& trailer);
    // Whether a located seek is still stepping over the pages of its record.
    bool SeekSteps(const Walk& walk) const;
    enum class SeekStep { Done, Skip, StepBack };
    SeekStep StepSeek(Walk& walk, const IndexRecord& record, std::time_t pageTime);
    // Steps a located seek over the pages whose dates are known, up to the first one it reads or settles on.
    void StepOverKnownPages(Walk& walk, const IndexRecord& record);
    // The known date of the page the walk stands on; null when the page lies outside its record.
    static std::time_t* PageDate(Walk& walk);
    void TakeTrailer(const IndexRecord& record, const PageTrailer& trailer);
    void PlayPage(Walk& walk, const PageTrailer& trailer, const uint8_t* page);
    bool MoveToNextRecord(Walk& walk, bool backward, bool& ended);
    void ResetQueues();
    void Progress(const IndexRecord& record);
    void EndCopyRun(bool incomplete);
    void EndOfPlayback();
    bool IdleUntilSeek();
    // Waits up to `milliseconds`, less when the run stops or a seek waits.
    void PauseUnlessSought(uint32_t milliseconds);
    bool WaitWhileQueueFull(const CVBuffer2* queue) const;
    // A video thread waits on its clock's event while its queue is empty: the record that ends that wakes it.
    void WakeVideoThread(size_t channel, const CVBuffer2& queue) const;
    // Wakes the channel's video thread for the first frame a seek shows, whatever its queue holds, and lets it run.
    void HandOverFirstFrame(size_t channel) const;
    // The asyncDelay pause after a queued frame, taken without any queue's lock and ended early by a stop.
    void AsyncDelayWait() const;
    void CaptureTrailer(const PageTrailer& trailer);
    void ProcessPage(const uint8_t* page, double rate);
    // The trailer of the page being played into the first channel's video queue, as a telemetry record; false
    // when there it has no place (a copy runs, or the channel has no queue).
    bool QueueTrailer(double rate);
    void PushFrame(const FrameHeader& header, const uint8_t* payload, int32_t length, double rate);
    void QueueAudio(const FrameHeader& header, const uint8_t* payload, int32_t length, int32_t queueType);
    // Stamps a frame of the first channel that is played with its place on the pictures' timeline.
    void PlaceOnTimeline(FramePacket& record);
    // Whether a frame (its local second and media time) lies before the position the last seek went to.
    bool BeforeSeekPosition(uint32_t seconds, uint64_t timeUs) const;
    // Whether a video frame of the channel is decoded without being shown, as it lies before the seek's position.
    // A key frame there also drops what the channel's queue holds, nothing before it being needed any more; the
    // page's own trailer goes ahead of the frames that follow.
    bool PrerollFrame(size_t channel, const FramePacket& record, CVBuffer2& queue, double rate);
    // The first channel whose audio thread runs, or -1.
    int32_t SoundThreadChannel() const;
    // The queue record of a frame of this page; the payload stays the caller's until it is pushed.
    FramePacket QueueRecord(const FrameHeader& header, const uint8_t* payload, int32_t length, int32_t queueType,
                            int32_t channel);
    uint32_t LocalFrameTime(uint32_t seconds);
    // The local time of a page trailer's date; pages follow one another within a second, so the last one is kept.
    std::time_t TrailerLocalTime(const DateBytes& date);
    int32_t PageChannel() const;

    // Raw backup
    bool OpenCopyOutput();
    bool CompleteCopyOutput();
    void DiscardCopyOutput();
    std::vector<uint8_t> BackupRecordBytes(const IndexRecord& record) const;
    void SetBackupOutput(const std::filesystem::path& path);

    uint64_t indexOffset_ = 0;
    uint64_t dataStart_ = 0;
    // One per slot, host order: a full index holds tens of MiB, filled at once when a card is opened.
    platform::HugePageArray<IndexRecord> indexRecords_;
    PageRuns pages_;
    FrameParser parser_;
    std::array<ChannelState, 2> channels_{};
    platform::RawDisk rawFile_;      // kind 14: the raw data file being read
    platform::RawDisk copyWriter_;        // the raw backup output, under its temporary name
    std::filesystem::path copyTarget_;    // the name the backup takes when it is whole
    std::filesystem::path copyPartial_;   // its temporary name
    uint64_t copyPosition_ = 0;           // reader thread: where the next copied page goes
    std::vector<bool> copiedRecords_;     // reader thread: per record of copyList, whether a page of it was copied
    mutable std::mutex outputLock_;
    std::filesystem::path backupOutput_;  // under outputLock_
    // Reader thread: the position the last seek went to, and the streams that have not reached it yet.
    SeekPosition seekPosition_;
    std::array<bool, 2> picturesBeforePosition_{};
    bool soundBeforePosition_ = false;
    PlayTimeline playTimeline_;  // reader thread
    uint32_t lastFrameSeconds_ = 0;  // cache of LocalFrameTime
    uint32_t lastFrameLocal_ = 0;
    std::optional<std::pair<DateBytes, std::time_t>> lastTrailerTime_;  // reader thread: cache of TrailerLocalTime

    platform::AutoResetEvent wakeEvent_;  // set by Wake: what the reader's idle and far-from-display waits wait on

    // A Stop that timed out leaves the copy to be finished by the body when it leaves.
    std::mutex lifeLock_;
    bool bodyActive_ = false;    // under lifeLock_
    bool finishOnExit_ = false;  // under lifeLock_
};

}  // namespace engine
