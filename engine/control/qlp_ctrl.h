// The media engine as the windows see it. A window or a worker drives it only through the calls of CQlpCtrl
// (open, play, stop, seek, rate, pause, step, volume, snapshot, clip export, raw backup, telemetry copy); it never
// writes the engine's fields one by one and never takes an engine lock. The engine threads report back through the
// polled fields below and through posted window messages (engine_messages.h).
//
// Where each engine class lives (all below engine/):
//   CQlpCtrl, the calls below          control/qlp_ctrl.h; pacing in qlp_ctrl_pacing.cpp, zoom in channel_zoom.cpp
//   EngineOptions                      control/engine_options.h
//   SourceSelection, SourceKind        control/source_string.h
//   CFpsCtrl (a channel's clock)       control/fps_ctrl.h
//   window messages                    control/engine_messages.h
//   CSourceBoxCtx (source and reader)  source/source_box_ctx.h; index_loader.cpp, reader_thread.cpp,
//                                      page_processing.cpp, raw_backup.cpp
//   PageRuns                           source/page_runs.h
//   page trailer checks                source/page_trailers.h
//   CMyThread, CSourceCtx              thread/my_thread.h
//   CCritSecs                          thread/crit_secs.h
//   CStoReader, card header access     card/sto_reader.h
//   CardGeometry, LayoutIndex          card/card_geometry.h
//   IndexRecord, PageTrailer,
//   CardHeader, UserInfoSector,
//   SectorRecord, GsensorSample        card/card_records.h
//   card dates                         card/card_dates.h
//   FrameHeader                        frames/frame_header.h
//   FrameParser                        frames/frame_parser.h
//   FramePacket, OwnedFramePacket      frames/frame_packet.h
//   CVBuffer2, CABuffer2               frames/frame_queues.h
//   PayloadPool                        frames/payload_pool.h
//   CVideoCtx (video thread)           video/video_ctx.h
//   VideoDecoderState, decoding       video/video_decoder.h
//   snapshot files                     video/snapshot.h
//   CDirect3D12 (renderer)             render/direct3d12.h
//   CAudioCtx (audio thread)           audio/audio_ctx.h
//   CDSoundCtx                         audio/cdsound_ctx.h
//   SoundStreamBuffer                  audio/sound_stream_buffer.h
//   DecodeAudioFrame, AacDecodeState   audio/audio_decode.h
//   IDecodeToPcm, G711UToPcm,
//   G711AToPcm                         audio/g711.h
//   CRecordCtx (clip writer)           export/record_ctx.h
//   CAviFile                           export/avi_file.h; RIFF chunks in avi_riff.h
//   G7ToAac                            export/g7_to_aac.h; the AAC encoder in aac_encoder.h
//   MP4 packer                         export/mp4_packer.h; boxes in mp4_boxes.h
//   TrackStore                         gps/track_store.h
//   GPS sentence parsers               gps/gps_sentences.h
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/card/sto_reader.h"
#include "engine/control/engine_options.h"
#include "engine/control/fps_ctrl.h"
#include "engine/control/source_string.h"
#include "engine/export/record_ctx.h"
#include "engine/frames/frame_queues.h"
#include "engine/source/source_box_ctx.h"
#include "platform/core/video_surface.h"
#include "platform/core/window_messages.h"

namespace engine {

class CVideoCtx;
class CAudioCtx;

inline constexpr int kEngineChannels = 2;
// Threads get this long to stop.
inline constexpr uint32_t kEngineStopWaitMs = 10000;
// Volumes at or below this play silent.
inline constexpr int32_t kSilentVolumeThreshold = -2700;
inline constexpr int32_t kSilentVolume = -10000;

// Crop insets in frame pixels: left and top cut from the left and top (0 or more), right and bottom cut from the
// right and bottom as negative numbers (0 or less).
struct CropRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    bool operator==(const CropRect&) const = default;
};
// No inset is larger than this: wider than any recorder's frame, and far enough from the integer limits for the
// zoom's arithmetic.
inline constexpr int32_t kLargestCropInset = 16384;

template <typename T>
using PerChannel = std::array<T, kEngineChannels>;

// What opening a source gave: its first listed recording, or null and why nothing is listed.
struct OpenResult {
    IndexRecord* first = nullptr;
    OpenFailure failure = OpenFailure::None;
};

// A clip export of a recording range, as the source dialog starts one.
struct ClipExportOptions {
    std::string path;    // ends in "-Cam.avi"; channel c's first file ends in "-Cam<c>.avi" or "-Cam<c>.mp4" instead
    std::string folder;  // where the files after a split go
    PerChannel<bool> video{true, true};  // channels whose pictures are written
    PerChannel<bool> sound{true, true};  // channels whose sound is written, only ever with their pictures
    bool mp4 = false;                    // MP4 clips with AAC sound; AVI clips with PCM sound otherwise
    int32_t splitSeconds = CRecordCtx::kDefaultSplitSeconds;  // length of one file
    IndexRecord* record = nullptr;  // the listed recording the range starts in
    int32_t startBlock = 0;         // 0: its first page; n: the page of its event entry n
    int32_t rangeStart = 0;         // the range in stored times (seconds); its end also ends the last file
    int32_t rangeEnd = 0;
};

// What a channel's window hands the engine.
struct ChannelAttachment {
    platform::VideoSurface* surface = nullptr;
    platform::MessageTarget* messageTarget = nullptr;
    int32_t sound = 1;    // as the channel's settings give it: 1 plays, 0 is silent
    int32_t picture = 1;  // 0 shows no pictures
    CropRect crop;
};

struct PictureSize {
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const PictureSize&) const = default;
};

// The latest telemetry, copied under the reader's lock.
struct TelemetryCopy {
    // The trailer of the page last shown or copied, host order, with the G-sensor samples the reader gathered for
    // it and the GPS route text of the page.
    PageTrailer trailer;
    // A reader thread runs. When none does, the trailer is what the last run left behind.
    bool readerRunning = false;
};

// The engine's calls that open, list, seek and copy a source: all a source dialog and its copy workers reach of
// the engine. CQlpCtrl makes them; the main window calls the same ones on its engine.
class SourceCalls {
public:
    virtual void OpenSource(const char* source) = 0;
    // The first listed recording of the source, opening it when it is closed; null when nothing is listed.
    virtual IndexRecord* OpenIndex() = 0;
    // The recording listed after `record`; null after the last one and for a record that is not listed.
    virtual IndexRecord* NextIndexRecord(const IndexRecord* record) = 0;
    // The size of one data block of the open source (a backup file's header sets its own).
    virtual uint64_t SourceBlockBytes() const = 0;
    // The source string last opened, trimmed.
    virtual std::string SourcePath() const = 0;
    virtual void Seek(int32_t time) = 0;
    virtual bool StartClipExport(const ClipExportOptions& options) = 0;
    virtual bool ExportIndexRecords(const std::string& path, IndexRecord* const* records, int32_t count) = 0;
    virtual bool CopyRunning() const = 0;
    // The name the last raw backup was completed under; empty while it runs and when it failed.
    virtual std::filesystem::path BackupOutput() const = 0;
    virtual TelemetryCopy CopyTelemetry() const = 0;
    virtual void StopEngine() = 0;

protected:
    ~SourceCalls() = default;
};

class CQlpCtrl : public SourceSelection, public SourceCalls {
public:
    explicit CQlpCtrl(EngineOptions options = {});
    virtual ~CQlpCtrl();
    CQlpCtrl(const CQlpCtrl&) = delete;
    CQlpCtrl& operator=(const CQlpCtrl&) = delete;

    // ---- The calls of the windows and their workers ----
    // Stops the engine, closes the reader's source and classifies the new source string (null: empty).
    void OpenSource(const char* source) override;
    // OpenSource, then lists the source's recordings with the card layout `layoutIndex` (0 or 1, also made the
    // process's LayoutIndex); says why when nothing is listed.
    OpenResult OpenAndList(const char* source, int32_t layoutIndex);
    // Starts the channels and the reader at `record` (null: the first) and `startBlock` (0 first page, n the
    // page of event entry n). True when playback runs, also when it already ran.
    bool StartPlayback(IndexRecord* record, int32_t startBlock, int32_t unused = 0);
    // Stops every thread and resets the play state. The queues are left to their consumers and the reader.
    void StopEngine() override;
    // A seek to a time (seconds); 0 asks for nothing.
    void Seek(int32_t time) override;
    // A seek to a position within a second (seconds 0 asks for nothing).
    void Seek(const SeekPosition& position);
    // The seek asked for last, whole, with the play rate asked for with it: seconds 0 when none is pending.
    SeekRequest PendingSeek() const;
    // Where a seek to the present goes: the time a seek still waits for, else the channel's play time.
    int32_t PresentTime(int32_t channel = 0) const;
    void ChangeRate(double rate);
    void SetPaused(bool pause);
    // One picture forward or back, then paused again by the video thread.
    void StepFrame(bool forward);
    // A channel's volume in hundredths of a decibel, for the sound now and for the next StartPlayback; -2700 or
    // lower plays silent.
    void SetVolume(int32_t channel, int32_t hundredthsDb);
    // Creates the folders of basePath and asks each channel for a snapshot of the picture its window shows, written
    // to SnapshotFileName(basePath, channel). False (and nothing asked) when the folders cannot be created.
    bool RequestSnapshot(const std::string& basePath);
    // Starts a clip export from a stopped engine; false when refused (engine running, no path, a range that
    // ends before it starts, a source that cannot be played) or when it cannot start.
    bool StartClipExport(const ClipExportOptions& options) override;
    // Starts a raw backup of `count` records of the open source into the ".sd" file at path. False when refused
    // (also while the engine runs) or when it cannot start.
    bool ExportIndexRecords(const std::string& path, IndexRecord* const* records, int32_t count) override;
    // The latest telemetry.
    TelemetryCopy CopyTelemetry() const override;
    // A clip export or raw backup started by the calls above still copies (its end message follows once it ended).
    bool CopyRunning() const override { return running.load() == 1 && source.copyActive.load() != 0; }
    // Whether the channels that exist show their pictures at their proportions (black bars) or stretched over
    // their windows.
    void SetKeepProportion(bool keep);
    // The channel windows were moved or resized: each existing channel measures its window again.
    void NoteLayoutChanged();
    // Mouse-wheel zoom over a channel window: x and y from -24000 to 24000 across the window, step +1 or -1.
    void ZoomChannel(int32_t channel, int32_t x, int32_t y, int32_t step);
    // The channel's window and settings, before any thread starts: the surface its pictures are drawn into, the
    // window told of its picture size and its end, whether its sound and its pictures play, and its crop.
    void AttachChannel(int32_t channel, const ChannelAttachment& attachment);
    // The time zone the listed times and the exports are shown in, in seconds east of UTC.
    void SetTimeZone(int32_t seconds);
    // The start times (seconds) of the listed recordings, in list order, and the list entry being played; the
    // sound and the pacing look ahead to the next entry's start. Only while no thread runs for the list.
    void SetListedStartTimes(std::vector<int32_t> startTimes);
    void SetPlayingEntry(int32_t entry);
    // The card layout (0 or 1) of the source opened next.
    void SetCardLayout(int32_t layoutIndex);
    // A channel shown alone (its video thread keeps no pace with the other channel), or no longer.
    void SetSoloChannel(int32_t channel, bool solo);
    // Both video threads draw their last picture again.
    void RepaintChannels();
    // The size of the channel's pictures; 0 x 0 before its first picture or without the channel.
    PictureSize ChannelPictureSize(int32_t channel) const;
    // Whether the channel has shown a picture since playback started.
    bool ChannelShowsPicture(int32_t channel) const;
    // The time (seconds) of the picture shown last: channel 0's, else channel 1's; 0 when neither showed one.
    int32_t ShownPictureTime() const;
    // The index record the reader plays; null when it plays none.
    IndexRecord* PlayingRecord() const;
    // What playback stands at: the engine runs, its pictures hold, the rate it was asked for.
    bool IsRunning() const { return running.load() == 1; }
    bool IsPaused() const { return paused.load() == 1; }
    double PlayRate() const { return playRate.load(); }
    // A channel's play time (seconds) and how many pictures it showed since playback started; 0 without it.
    int32_t ChannelPlayTime(int32_t channel) const;
    int32_t FramesShown(int32_t channel) const;
    // A channel's volume as SetVolume stored it, and the volume its sound plays at now (silent without sound).
    int32_t ChannelVolume(int32_t channel) const;
    int32_t PlayingVolume(int32_t channel) const;
    // What AttachChannel and ZoomChannel left for the channel: its window, whether its sound and pictures play,
    // and its crop. The defaults for a channel that does not exist.
    ChannelAttachment Attachment(int32_t channel) const;
    int32_t TimeZone() const { return timeZoneSeconds.load(); }
    // What SetListedStartTimes, SetPlayingEntry and SetSoloChannel left.
    std::vector<int32_t> ListedStartTimes() const { return source.segments; }
    int32_t PlayingEntry() const { return source.curEntry.load(); }
    bool IsSoloChannel(int32_t channel) const;
    // Whether the channels that exist keep their pictures' proportions (SetKeepProportion).
    bool KeepsProportion(int32_t channel) const;
    // What the calls above asked of the engine threads and they have not taken yet; false without the channel.
    // A seek waits for the reader.
    bool SeekWaits() const { return source.seekResync.load() == 1; }
    // A pause, a resume or a frame step waits for the reader.
    bool PauseChangeWaits() const { return source.pauseResync.load() == 1; }
    // The next jump in the sound's times realigns it with the pictures (a seek asks for that, a start does not).
    bool SoundAwaitsJump() const { return source.jumpResync.load() == 0; }
    // The channel's sound thread is asked to drop the sound it holds.
    bool SoundFlushAsked(int32_t channel) const;
    // A snapshot is asked of the channel and not written yet.
    bool SnapshotAsked(int32_t channel) const;
    // The channel is asked to draw its last picture again.
    bool RepaintAsked(int32_t channel) const;
    // The channel is asked to measure its window again.
    bool LayoutChangeAsked(int32_t channel) const;
    // Whether CreateChannels made the channel's sound thread.
    bool HasSoundChannel(int32_t channel) const;
    // The pictures queued for the channel's video thread; 0 without the channel.
    int32_t QueuedPictures(int32_t channel) const;
    // The extra delay setting as a reader or video thread started now reads it.
    int32_t AsyncDelaySetting() const { return options.asyncDelayTime(); }
    IndexRecord* OpenIndex() override { return source.OpenIndex(); }
    // Why the source opened last lists nothing; None when it lists recordings.
    OpenFailure LastOpenFailure() const { return source.openFailure; }
    IndexRecord* NextIndexRecord(const IndexRecord* record) override { return source.NextIndexRecord(record); }
    uint64_t SourceBlockBytes() const override { return BlockBytes(source.geometry); }
    std::string SourcePath() const override { return sourcePath; }
    std::filesystem::path BackupOutput() const override { return source.BackupOutput(); }

    // ---- Within the engine ----
    // Creates whatever is missing of both channels; false at the first object that cannot be created.
    bool CreateChannels();
    // enable 0 ends recording; otherwise prepares recording (clip or raw backup) to path.
    bool SetRecording(int32_t enable, const std::string& path, int32_t value);
    // The export choices of StartClipExport alone (channels, sound, format, split length, folder, end), for clip
    // writers fed without the reader.
    void ApplyExportOptions(const ClipExportOptions& options);
    // A video thread's once-a-second tick: the engine's second moves one step in the direction of play.
    void TickSecond();
    // Steps the channel's clock with the picture's media time and the signed pacing step, then updates the shared
    // pacing state, the audio clock origin and the clock's extra wait. Runs on the channel's video thread.
    void PaceChannel(int32_t channel, uint64_t timeUs, int32_t pacingStep);
    // Forgets both channel clocks' reference points.
    void ResetClocks();
    // The audio thread's hand-off of a sound record to the clip writers of the exported channels.
    void WriteExportAudio(const FramePacket& record);

    const EngineOptions options;

    // Owned objects. The reader is destroyed after the channels (members go in reverse order).
    PerChannel<std::unique_ptr<CRecordCtx>> recorders;
    CSourceBoxCtx source;
    PerChannel<std::unique_ptr<CFpsCtrl>> fpsCtrl;
    PerChannel<std::unique_ptr<CVBuffer2>> videoQueue;
    PerChannel<std::unique_ptr<CABuffer2>> audioQueue;
    PerChannel<std::unique_ptr<CVideoCtx>> videoCtx;
    PerChannel<std::unique_ptr<CAudioCtx>> audioCtx;
    std::atomic<CSourceBoxCtx*> activeSource{nullptr};  // controlling side; null or &source

    std::atomic<int32_t> running{0};       // controlling side and the reader
    std::atomic<int32_t> seekTime{0};      // interface, reader (0 when done), video thread 0 (resume)
    std::atomic<int32_t> paused{0};        // interface and video threads; the sound threads read it
    // StepFrame counts up: each channel's pause ends once for every step, even when the other channel's step
    // picture paused the engine again before this channel saw the flag cleared.
    std::atomic<uint32_t> stepRequests{0};
    std::atomic<uint32_t> seekCount{0};    // every seek counts up; the video threads compare it with the last they took
    std::atomic<double> playRate{1.0};     // interface
    std::atomic<double> appliedRate{1.0};  // video threads and the reader
    PerChannel<std::atomic<int32_t>> playTime{};  // video thread of the channel; reader during copy runs
    std::atomic<int32_t> playSecond{0};    // TickSecond, video thread 0 and the reader
    PerChannel<platform::VideoSurface*> channelWindow{};  // AttachChannel, before any thread starts
    PerChannel<platform::MessageTarget*> notifyWindow{};  // AttachChannel, likewise
    PerChannel<std::atomic<int32_t>> enableVideo{1, 1};   // AttachChannel
    PerChannel<std::atomic<int32_t>> enableAudio{1, 1};   // AttachChannel
    PerChannel<std::atomic<int32_t>> volume{};            // SetVolume
    PerChannel<CropRect> cropRect{};                      // AttachChannel; the user-interface thread only
    // Reader: 1 when the channel's frames turn to H.264, 0 when they turn back to HEVC. The video threads decode
    // by each record's own codec.
    PerChannel<std::atomic<int32_t>> codecSelector{2, 2};
    const float frameRate = 30.0f;
    std::atomic<int32_t> timeZoneSeconds;  // SetTimeZone and export set-up
    std::string recordingPath;             // SetRecording, before the reader starts
    int32_t recordingValue = 0;            // SetRecording; kept, not used
    std::atomic<int32_t> recordingOpen{0};     // SetRecording, StopEngine and the clip writers
    std::atomic<int32_t> recordingActive{0};   // SetRecording and StopEngine
    std::atomic<int32_t> recordingPending{0};  // SetRecording and the clip writer's close
    PerChannel<std::atomic<int32_t>> exportVideo{1, 1};  // ApplyExportOptions
    PerChannel<std::atomic<int32_t>> exportAudio{1, 1};  // ApplyExportOptions
    std::atomic<int32_t> exportMp4{0};                   // ApplyExportOptions
    std::atomic<int32_t> exportEnd{0};                   // ApplyExportOptions

    PerChannel<std::atomic<int32_t>> bytesRead{};     // reader (added), statistics (exchanged with 0)
    PerChannel<std::atomic<int32_t>> framesShown{};   // video threads
    PerChannel<std::atomic<int32_t>> keyFramesShown{};  // video threads; read by the diagnostic tool
    PerChannel<std::atomic<int32_t>> codecKnown{};    // reader
    PerChannel<std::atomic<uint8_t>> channelIsHevc{};  // reader
    std::atomic<int32_t> lastAudioType{0};           // reader
    std::atomic<uint32_t> secondTick{0};             // video threads
    CStoReader storeReader;                          // a second raw reader, closed

    // Pacing state of the channel clocks.
    std::atomic<uint64_t> paceExpectedUs{0};  // video threads; cleared by StopEngine
    std::atomic<int32_t> paceMaster{-1};      // video threads; reset by StartPlayback
    std::atomic<int32_t> paceCountdown{0};    // video threads
    std::atomic<uint64_t> audioOriginUs{0};   // audio thread 0 and the pacing
    std::atomic<int64_t> audioOriginTick{0};  // audio thread 0 and the pacing

private:
    void CloseRecorders();

    void SeekLocked(const SeekPosition& position);
    // Ends the waits of the video threads and the reader at once, so that they take a seek, a step or a pause's
    // end as soon as it is asked for; each looks again at what it waits for.
    void WakeThreads();

    // A seek's time, its media time and a change of direction that goes with it are written together.
    mutable std::mutex seekLock_;
    uint64_t seekTimeUs_ = 0;  // under seekLock_: the media time of the seekTime written with it
    bool StartChannels();
};

}  // namespace engine
