// The audio thread of one channel: takes the channel's sound records, decodes them to 16-bit PCM and streams the
// samples block by block into a looping sound buffer, as far ahead of the output as the positions allow. It also
// anchors the engine's audio clock: at the first timestamped frame after a start, a flush or a prime request it
// sets the common time origin that the video pacing of both channels works from, at the tick that frame will be
// heard, and while the sound plays at normal speed it keeps that origin in step with the sound as it is heard.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "engine/audio/audio_decode.h"
#include "engine/frames/frame_packet.h"
#include "engine/audio/cdsound_ctx.h"
#include "engine/audio/sound_resampler.h"
#include "engine/thread/my_thread.h"

namespace engine {

class CABuffer2;

// What the second channel's sound does against the first channel's picture.
enum class SoundGate {
    Decode,    // within 1 s ahead to 2 s behind
    HoldBack,  // 2 to 5 s ahead: the record waits for a later block
    Filler,    // further ahead or behind: the record is replaced by filler
};
// playTime: the first channel's picture time; recordTime: the sound record's time (both seconds since 1970);
// untilHeardMs: how long before the record is heard, while the pictures go on.
SoundGate GateAgainstPicture(int32_t playTime, uint32_t recordTime, int64_t untilHeardMs);

class CAudioCtx : public CMyThread, public CDSoundCtx {
public:
    static constexpr uint32_t kBlockBytes = SoundStreamBuffer::kBlockBytes;
    static constexpr uint32_t kBufferBytes = SoundStreamBuffer::kBufferBytes;
    // The rate of every kind of sound but AAC, which plays at the rate it decodes to.
    static constexpr uint32_t kPcmRate = 8000;
    // The one rate the buffer and its output play; every kind of sound is converted to it.
    static constexpr uint32_t kOutputRate = SoundStreamBuffer::kSampleRate;
    // driftRefUs before the clock is primed.
    static constexpr uint64_t kClockNotPrimed = UINT64_MAX;
    // The most the drift correction moves the audio clock origin per frame.
    static constexpr int32_t kMaxDriftCorrectionMs = 66;
    // How long a picture handed to its window takes to reach the screen (painted on the window's thread, then
    // shown at the display's next refresh or two): the audio clock runs that much ahead of the sound heard.
    static constexpr int32_t kPictureToScreenMs = 50;

    explicit CAudioCtx(CQlpCtrl* owner) : owner(owner) {}
    ~CAudioCtx() override;

    // Records the channel and its queue and starts the thread. True without a thread when the channel's sound is
    // disabled or no sound device can be opened (the channel then plays silently); false when the sound buffer or
    // the thread cannot be made.
    bool StartForChannel(void* window, int32_t channel, CABuffer2* queue);
    // Empties the queue, wakes the thread and waits for it at most the given time; a thread that finished leaves
    // its sound buffer stopped at the start and its AAC decoder closed.
    void Stop(uint32_t milliseconds) override;
    uint32_t Run() override;
    // Volume in hundredths of a decibel, -10000 silent. The sound buffer applies it as it plays, so no other
    // thread ever touches the buffer, which the audio thread replaces at every flush.
    void SetVolume(int32_t hundredthsDb) { dsVolume.store(hundredthsDb); }
    // The clock step of a timestamped frame of sound as the thread takes it, with the tick at which its first
    // sample will be heard: prime on request, then, at normal speed, the drift correction.
    void StepClock(const FramePacket& record, int64_t heardTick);

    CQlpCtrl* const owner;
    std::atomic<int32_t> decodedBytes{0};    // audio thread; reset by the pacing when it primes
    std::atomic<uint8_t> videoPaused{0};     // the channel's video thread
    std::atomic<int32_t> dsVolume{0};        // the engine and the main window
    std::atomic<uint8_t> primeRequest{0};    // set by the pacing, cleared by the audio thread
    // Set by the reader, taken by the pacing when it primes from a picture; the thread's own primes measure how
    // long the sound takes to be heard instead.
    std::atomic<int32_t> latencyMs{700};
    std::atomic<uint64_t> audioTimeUs{0};    // audio thread and the pacing
    std::atomic<int32_t> driftStartTick{0};  // audio thread; the pacing moves it with the clock origin
    std::atomic<int32_t> primeTick{0};       // audio thread and the pacing
    CABuffer2* queue = nullptr;              // controlling side, before the thread starts
    std::atomic<int32_t> channel{-1};        // controlling side, before the thread starts
    platform::AutoResetEvent notifyEvent;    // set by the sound buffer's notifications and by Stop
    AacDecodeState aac;                      // audio thread; the controlling side once it has finished
    std::atomic<uint64_t> driftRefUs{kClockNotPrimed};  // audio thread and the pacing
    std::atomic<uint8_t> flushRequest{0};               // set by every seek, cleared by the audio thread

private:
    // Where the block loop stands.
    struct Stream {
        uint32_t writeOffset = 0;
        bool playing = false;
    };
    // The first timestamped record taken before the output started, and where its sound lies in the buffer.
    struct StartStep {
        FramePacket record;
        uint32_t ringOffset = 0;
    };

    void FlushSound(Stream& stream);
    // Whether the output may start: sound is in hand and the first picture after a start or a seek is on the
    // screen, or the channel shows none, or it took too long; waits for that picture.
    bool ReadyToStart();
    // Wakes the thread from its waits, for Stop.
    void WakeUp();
    // Steps the clock with the first record written before the output started, now that it is known when its
    // sound will be heard.
    void StepClockAtStart();
    // The picture holds (or the engine is paused): the sound must not go on without it.
    bool Paused() const;
    // Drops what the output holds and has still to play, so that a pause is silent at once, and waits a little.
    void HoldSilent(Stream& stream);
    // The first channel's picture time, which the second channel's sound is held to; none while that channel has
    // shown no picture since the latest start or seek (it has none, or none that decodes): the time it has then
    // stands still, and would hold the sound for good.
    std::optional<int32_t> FirstChannelPicture() const;
    // Fills the block that is locked at the stream's write offset.
    void FillBlock(uint8_t* block, const Stream& stream);
    // Writes what was converted, or the silence due, into the block from `filled` on; false when there is neither.
    bool TakeConverted(uint8_t* block, uint32_t& filled, uint32_t blockSamples);
    // Places the first channel's record in hand on the pictures' timeline, its first sound going to output sample
    // `sample`: true, with the silence to write before it, when it follows a stretch of pictures without sound.
    bool PlaceRecord(uint64_t sample);
    // The record in hand begins at output sample `sample`, at `ringOffset` of the buffer: the timeline takes its
    // place from it, and a timestamped record steps the clock.
    void StepClockAt(uint64_t sample, uint32_t ringOffset, bool outputPlays);
    // Decodes the next part of the record in hand and converts it to the output's rate.
    void DecodeRecord(int32_t type);
    // The record in hand is not played: it counts as decoded.
    void DropRecord();
    // What the conversion holds and the silence due are dropped, and the timeline is placed anew at the next record.
    void StartStretchOver();
    // Where the first channel's picture on the screen stands on the timeline now; none while it shows none.
    std::optional<uint64_t> PicturePlaceNow() const;
    // The play rate the timeline moves at: the pictures' own, forwards.
    double PlayRate() const;
    // The place on the timeline of output sample `sample`, and how many samples play `us` of it.
    uint64_t PlaceOf(uint64_t sample) const;
    uint64_t SamplesOfPlay(uint64_t us) const;
    // Takes the next record. While the list has an entry after the one being played, frames dated at its start go
    // to the export.
    bool TakeNextRecord();
    // Takes the next record as TakeNextRecord does, once the buffer plays waiting for one to come while the output
    // has enough sound still to play before it reaches `ringOffset`: the reader hands its sound on a page at a time, and sound that is
    // only late must not turn into a gap of filler. False, without waiting, while the picture is paused.
    bool AwaitNextRecord(uint32_t ringOffset);
    // True while the output has more than it may take before the writer looks again, and a safety margin, to play
    // before the block that holds `ringOffset`.
    bool SoundToSpare(uint32_t ringOffset);
    // The start time of the list entry after the one being played, when there is one.
    std::optional<int32_t> NextEntryStart() const;
    void HandToExport(FramePacket& record);
    // Where the buffer stood when the thread last looked, once a pass: what it writes in the pass is measured
    // against it.
    struct Position {
        uint32_t play = 0;
        uint32_t write = 0;
        int64_t tick = 0;
    };

    bool TakePosition();
    // True when the output has taken enough that the block at the write offset may be written. Found from the
    // positions each time, so that notifications merged into one wake-up lose nothing. When the output has passed
    // the write offset, the offset moves on to the first whole block ahead of it.
    bool RoomForBlock(Stream& stream) const;
    // How far ahead of the output the writer keeps, in whole blocks.
    uint32_t LeadBytes() const;
    // How far the byte at `ringOffset` lies ahead of the output.
    uint32_t Ahead(uint32_t ringOffset) const;
    // The tick at which the byte at `ringOffset`, written ahead of the output, will be heard.
    int64_t HeardTick(uint32_t ringOffset) const;
    // The tick at which the picture of `record`, whose decoded sound starts at `ringOffset`, should be on the screen.
    int64_t ShownTick(const FramePacket& record, uint32_t ringOffset) const;
    void Prime(uint64_t timeUs, int64_t heardTick);
    void CorrectDrift(uint64_t timeUs, uint32_t heardTick);

    OwnedFramePacket current_;  // audio thread: the record in hand; data and length shrink as it is decoded
    std::optional<StartStep> startStep_;  // audio thread
    // Where the sound written stands on the first channel's pictures' timeline (PlayTimeline): output samples
    // written since the start or the flush, and the place of one of them.
    struct Timeline {
        uint64_t samples = 0;
        bool anchored = false;
        uint64_t anchorSample = 0;
        uint64_t anchorUs = 0;
    };
    Timeline timeline_;             // audio thread
    SoundResampler resampler_{kOutputRate};  // audio thread
    std::vector<int16_t> converted_;  // audio thread: sound at the output's rate, to be written from convertedAt_
    size_t convertedAt_ = 0;
    uint64_t silenceLeft_ = 0;      // audio thread: output samples of silence due before the record in hand
    bool recordPlaced_ = false;     // audio thread: the record in hand was placed on the timeline
    bool clockStepped_ = false;     // audio thread: the record in hand has begun, and stepped the clock
    Position position_;         // audio thread
    std::atomic<bool> bodyActive_{false};  // set when the thread is started, cleared by it as it returns
    // Audio thread only while it runs. Declared after the event and the volume it refers to.
    std::unique_ptr<SoundStreamBuffer> soundBuffer;
};

}  // namespace engine
