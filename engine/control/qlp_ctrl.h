// The media engine as the rest of the program sees it. The interface steers it by calls (open a source, start,
// stop, record, back up) and by the shared fields below, which the engine threads poll; the threads report back
// through other fields and through posted window messages.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/card/sto_reader.h"
#include "engine/control/fps_ctrl.h"
#include "engine/export/record_ctx.h"
#include "engine/control/source_string.h"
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

template <typename T>
using PerChannel = std::array<T, kEngineChannels>;

class CQlpCtrl : public SourceSelection {
public:
    CQlpCtrl();
    virtual ~CQlpCtrl();
    CQlpCtrl(const CQlpCtrl&) = delete;
    CQlpCtrl& operator=(const CQlpCtrl&) = delete;

    // Stops the engine, closes the reader's source and classifies the new source string (null: empty).
    void OpenSource(const char* source);
    // Stops every thread and resets the play state. The queues are left to their consumers and the reader.
    void StopEngine();
    // Creates whatever is missing of both channels; false at the first object that cannot be created.
    bool CreateChannels();
    // Starts the channels and the reader at `record` (null: the first) and `startBlock` (0 first page, n the
    // page of event entry n). True when playback runs, also when it already ran.
    bool StartPlayback(IndexRecord* record, int32_t startBlock, int32_t unused = 0);
    // enable 0 ends recording; otherwise prepares recording (clip or raw backup) to path.
    bool SetRecording(int32_t enable, const std::string& path, int32_t value);
    // Mouse-wheel zoom over a channel window: x and y from -24000 to 24000 across the window, step +1 or -1.
    void ZoomChannel(int32_t channel, int32_t x, int32_t y, int32_t step);
    // A video thread's once-a-second tick: the engine's second moves one step in the direction of play.
    void TickSecond();
    // Steps the channel's clock with the picture's media time and the signed pacing step, then updates the shared
    // pacing state, the audio clock origin and the clock's extra wait. Runs on the channel's video thread.
    void PaceChannel(int32_t channel, uint64_t timeUs, int32_t pacingStep);
    // Forgets both channel clocks' reference points.
    void ResetClocks();
    // The audio thread's hand-off of a sound record to the clip writers of the exported channels.
    void WriteExportAudio(const FramePacket& record);
    // Starts a raw backup of `count` records of the open source into the ".sd" file at path. False when refused
    // (also while the engine runs) or when it cannot start.
    bool ExportIndexRecords(const std::string& path, IndexRecord* const* records, int32_t count);

    // The interface's side of the shared fields.
    void Seek(int32_t time);
    void ChangeRate(double rate);
    void SetPaused(bool pause);
    // One picture forward or back, then paused again by the video thread.
    void StepFrame(bool forward);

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
    std::atomic<int32_t> paused{0};        // interface and video threads
    std::atomic<double> playRate{1.0};     // interface
    std::atomic<double> appliedRate{1.0};  // video threads and the reader
    PerChannel<std::atomic<int32_t>> playTime{};  // video thread of the channel; reader during copy runs
    std::atomic<int32_t> playSecond{0};    // TickSecond, video thread 0 and the reader
    PerChannel<platform::VideoSurface*> channelWindow{};  // main window's initialisation, before any thread starts
    PerChannel<platform::MessageTarget*> notifyWindow{};  // main window's initialisation, likewise
    PerChannel<std::atomic<int32_t>> enableVideo{1, 1};   // main window's initialisation
    PerChannel<std::atomic<int32_t>> enableAudio{1, 1};   // main window's initialisation
    PerChannel<std::atomic<int32_t>> volume{};            // main window
    PerChannel<CropRect> cropRect{};                      // main window's thread only
    PerChannel<std::atomic<int32_t>> codecSelector{2, 2};  // reader and video threads
    const float frameRate = 30.0f;
    std::atomic<int32_t> timeZoneSeconds;  // main window and export set-up
    std::string snapshotPath;              // snapshot command, read by the video threads after it is set
    std::string recordingPath;             // SetRecording, before the reader starts
    int32_t recordingValue = 0;            // SetRecording; kept, not used
    std::atomic<int32_t> recordingOpen{0};     // SetRecording, StopEngine and the clip writers
    std::atomic<int32_t> recordingActive{0};   // SetRecording and StopEngine
    std::atomic<int32_t> recordingPending{0};  // SetRecording and the clip writer's close
    PerChannel<std::atomic<int32_t>> exportVideo{1, 1};  // export set-up
    PerChannel<std::atomic<int32_t>> exportAudio{1, 1};  // export set-up
    std::atomic<int32_t> exportMp4{0};                   // export set-up
    std::atomic<int32_t> exportEnd{0};                   // export set-up

    PerChannel<std::atomic<int32_t>> bytesRead{};     // reader (added), statistics (exchanged with 0)
    PerChannel<std::atomic<int32_t>> framesShown{};   // video threads
    PerChannel<std::atomic<int32_t>> keyFramesShown{};  // video threads; read by the diagnostic tool
    PerChannel<std::atomic<int32_t>> codecKnown{};    // reader and video threads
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
    bool StartChannels();
};

}  // namespace engine
