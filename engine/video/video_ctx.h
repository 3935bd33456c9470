// The video thread of one channel: takes the records of the channel's video queue in order, decodes the frames,
// converts each picture to BGRA and hands it to the channel's renderer, paces the pictures with the channel
// clock, turns page trailers into the engine's telemetry, writes snapshots, and pauses, single-steps and
// resumes as the engine's fields say.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "engine/card/card_records.h"
#include "engine/control/engine_messages.h"
#include "engine/frames/frame_packet.h"
#include "engine/render/direct3d12.h"
#include "engine/thread/my_thread.h"
#include "engine/video/video_decoder.h"

namespace platform {
class VideoSurface;
}

namespace engine {

class CFpsCtrl;
class CVBuffer2;

class CVideoCtx : public CMyThread {
public:
    // window: the channel window's video surface (platform::VideoSurface), or null to show nothing.
    CVideoCtx(CQlpCtrl* owner, int32_t channel, CVBuffer2* queue, void* window);
    ~CVideoCtx() override;

    // Opens the decoder for the card's format and starts the thread; a decoder that cannot be opened still
    // lets the thread start (it ends at its first frame).
    bool Start() override;
    // Stops the thread (waking it from its clock's wait), closes the decoder and drops the renderer's picture.
    void Stop(uint32_t milliseconds) override;
    uint32_t Run() override;

    // Converts and shows the picture the decoder gave out; false when the scaler for a new size cannot be made.
    bool PresentPicture();
    // Asks for the picture the channel's window shows in its snapshot file of basePath (SnapshotFileName), written
    // by the video thread at its next turn. The path goes with the request, so the video thread never reads a path
    // that another thread is writing.
    void RequestSnapshot(const std::string& basePath);

    CQlpCtrl* const owner;
    const int32_t channel;
    CVBuffer2* const queue;
    platform::VideoSurface* const window;

    std::atomic<int32_t> frameWidth{1280};           // video thread; 0 x 0 from Start to the first picture
    std::atomic<int32_t> frameHeight{720};           // video thread
    std::atomic<uint64_t> frameTimeUs{0};            // video thread; Stop
    std::atomic<int32_t> lastFrameIndex{0};          // video thread (seconds of the last picture shown); Stop
    std::atomic<uint8_t> awaitingFirstPicture{0};    // video thread
    std::atomic<uint8_t> pictureSinceStart{0};       // video thread: a picture of the latest start or seek is shown
    // Where the picture last handed to the window stands on the reader's timeline (PlayTimeline), and when. Aligned
    // as a whole word, so that it is read and written whole without a lock.
    struct alignas(8) ShownPicture {
        uint32_t placeMs = 0;
        int32_t tick = 0;
    };
    std::atomic<ShownPicture> shownPicture{};  // video thread
    static_assert(std::atomic<ShownPicture>::is_always_lock_free);
    std::atomic<int32_t> snapshotRequest{0};         // RequestSnapshot sets 1, video thread clears it once written
    std::atomic<int32_t> repaint{0};                 // video thread and the channel window set 1, video thread clears
    std::atomic<uint8_t> keepProportion{0};          // user-interface thread: the picture keeps its proportions
    std::atomic<uint8_t> layoutChanged{0};           // user-interface thread sets 1 (window moved), video thread clears

    // Video thread only (Start and Stop while it does not run).
    int32_t paceStep = 1;       // frames in the last key-frame interval
    int32_t framesSinceKey = 1;
    VideoDecoderState decoder;
    PageTrailer trailerCopy;    // the last page trailer taken, with the reader's G-sensor samples put in
    CDirect3D12 renderer;

private:
    enum class PassEnd { Continue, Ended };

    CFpsCtrl& Clock() const;
    PassEnd Pass(OwnedFramePacket& current);
    void DiscardQueue();
    void IdlePass();
    void TickSecondWhenDue();
    void ServeRepaint();
    // The pause before a key frame at some rates; false when a seek came meanwhile, which drops the frame.
    bool KeyFrameWait(double rate, const FramePacket& record);
    // The thread is to stop, or a seek or a step came that it has not taken (stepsSeen: the engine's count of
    // steps when the waiting picture was taken).
    bool Asked(uint32_t stepsSeen) const;
    // Waits on the clock's event for the time given, or until Asked.
    void WaitUnlessAsked(uint32_t milliseconds, uint32_t stepsSeen);
    PassEnd HandleFrame(const FramePacket& record);
    // Decodes the frames held before a seek's position, ahead of the first frame after it.
    PassEnd DecodePreroll();
    void EndOfStream();
    // Takes a page trailer: published at once, or held until the pictures of the frames queued before it are shown.
    void TelemetryStep(const FramePacket& record);
    void PublishTelemetry(const PageTrailer& trailer, int32_t sampleIndex);
    void PublishTrailersUpTo(int64_t tag);
    PassEnd Decode(const FramePacket& record, const uint8_t* data, int32_t length);
    // Opens the decoder of the record's codec when the open one is of another; false when it does not open.
    bool UseDecoderOf(const FramePacket& record);
    // At a key frame, reopens the decoder in the mode the play rate asks for; false when it does not open.
    bool UseModeFor(const FramePacket& record);
    // Drops the pictures still inside the decoder and the trailers that wait for them.
    void DiscardHeldPictures();
    // Empties the decoder after a seek, before the frame at `data` (null: a drain) goes in.
    void EmptyDecoderBefore(const uint8_t* data, int32_t length);
    // Shows what the decoder holds when no frame came to push it out, and starts it afresh.
    void DrainHeldPictures();
    void ShowDecodedPictures();
    void ShowKeyFrameAlone(const uint8_t* data, int32_t length);
    // The record of the frame the picture with this tag was decoded from, and those of frames that gave none go.
    bool TakeRecordOf(int64_t tag, FramePacket& record);
    bool ResizePicture(int32_t width, int32_t height, const AVFrame& frame);
    // The first picture after a start or a seek: shown at once, and the clock started once it is on the screen or
    // the window took too long.
    void StartOnScreen(const FramePacket& record);
    // The start or seek whose first picture is to come: the one seen last.
    void TakeStart();
    void AfterPicture(const FramePacket& record);
    void MeasurePaceStep(bool keyFrame);
    // newRate: the clock was set for a new picture rate at this picture, which the pictures start at without a wait.
    void PacedWait(const FramePacket& record, double rate, uint32_t stepsSeen, bool newRate);
    // Waits while the engine is paused and no step was asked for since stepsSeen.
    void PauseWait(uint32_t stepsSeen);
    void PostToWindow(uint32_t message, intptr_t lParam) const;
    // Writes the picture the window shows to the snapshot file of a pending request.
    void ServeSnapshot();

    // Where the picture on screen lies. A step back shows the key frame before it: the reader starts from the
    // page of its second and every frame it reads that is not earlier passes by. The seconds come first, so that
    // recordings whose microsecond counts do not run on from one another keep their order.
    struct PicturePlace {
        uint32_t seconds = 0;
        uint64_t timeUs = 0;
        // Nothing shown yet (since Start) lies after every frame.
        bool After(const FramePacket& frame) const {
            if (seconds == 0) return true;
            return seconds != frame.time ? int64_t{seconds} > int64_t{frame.time} : timeUs > frame.timeUs;
        }
    };

    // Run's own state.
    PicturePlace shownPicture_;   // video thread only
    bool rebasePending_ = false;  // the clock takes its reference from the next frame
    uint32_t seeksTaken_ = 0;     // the engine's count of seeks when this thread last took one
    uint32_t startNumber_ = 0;    // the clock's number of that start or seek
    double appliedFps_ = 0.0;     // pictures per second the clock's interval was last set for
    bool asyncDelay_ = false;     // the "AsyncDelayTime" option: sleep 1 ms per picture instead of pacing
    std::atomic<bool> bodyActive_{false};  // set when the thread is started, cleared by it as it returns
    std::mutex snapshotLock_;
    std::string snapshotBase_;  // under snapshotLock_: the base path of the pending snapshot request
    FrameCodec decoderCodec_ = FrameCodec::None;  // what the open decoder decodes; None when it is closed
    // A pipelined decoder gives each picture out a few frames after its own. The records (without payload) of the
    // frames handed in whose pictures did not come out yet, in order, with the tags they were sent with; and the
    // page trailers queued behind them, which reach the windows only once the pictures before them were shown.
    struct SentFrame {
        int64_t tag;
        FramePacket record;
    };
    struct HeldTrailer {
        int64_t afterTag;  // the tag of the last frame sent before it
        PageTrailer trailer;
        int32_t sampleIndex;
    };
    std::deque<SentFrame> inDecoder_;
    std::deque<HeldTrailer> heldTrailers_;
    int64_t nextTag_ = 0;
    std::vector<OwnedFramePacket> preroll_;  // frames before a seek's position since their key frame, not decoded yet
    int idlePasses_ = 0;          // passes in a row that found the queue empty
    bool awaitKeyFrame_ = false;  // after a drain: frames are skipped up to the next key frame
    bool decoderToEmpty_ = false;  // a seek left the old place's frames in the decoder: emptied before the next frame
};

}  // namespace engine
