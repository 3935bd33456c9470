#include "platform/core/pulse_sound_output.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace platform {
namespace {

constexpr char kClientName[] = "Vantor2 Player";
// How much sound the server is asked to hold: enough to ride out a busy moment of the output's thread, little
// enough to be heard soon after it is handed over.
constexpr pa_usec_t kServerBufferUs = 400'000;
// How often the heard position is brought up to date and the connection looked at while the output is started.
constexpr pa_usec_t kTickUs = 10'000;
// How often a server that went away is looked for again, and the connection looked at while stopped.
constexpr pa_usec_t kRetryUs = 500'000;
// A connection or a stream that the server has not made ready within this long is given up: a server that hangs
// is as good as gone.
constexpr pa_usec_t kConnectLimitUs = 2'000'000;
// How often a connected server is asked a question, and how long it may leave one unanswered before it counts as
// held up (stopped): the stand-in then takes the sound until it answers again. Only a server that answers nothing is
// taken for stalled: how far and how smoothly the heard position moves says nothing of it, as an output that renders
// far ahead of its clock (a network, wireless or power-saving one) plays a new stream only seconds after it starts.
constexpr pa_usec_t kQuestionUs = 100'000;
constexpr pa_usec_t kNoAnswerUs = kServerBufferUs;

// Whether the user was told that the sound is not heard, for all the streams of one factory's devices: told once,
// and again only after a stream played once more.
class SilenceNotice {
public:
    void Played() {
        told_.store(false);
        everPlayed_.store(true);
    }
    void Tell() {
        if (told_.exchange(true)) return;
        std::fputs(everPlayed_.load() ? "The sound output was lost: playing on without sound until it is back.\n"
                                      : "No sound output answers: playing without sound until one does.\n",
                   stderr);
    }

private:
    std::atomic<bool> told_{false};
    std::atomic<bool> everPlayed_{false};
};

timeval In(pa_usec_t us) {
    timeval at{};
    pa_gettimeofday(&at);
    pa_timeval_add(&at, us);
    return at;
}

// Counts what the source hands out since the last start, to whichever takes it: the server's stream or, while
// the server takes none, the null output that stands in for it.
class CountingSource final : public SoundSource {
public:
    explicit CountingSource(SoundSource& source) : source_(source) {}
    void Read(uint8_t* out, size_t bytes) override {
        source_.Read(out, bytes);
        handed_.fetch_add(bytes);
    }
    uint64_t Handed() const { return handed_.load(); }
    void ResetCount() { handed_.store(0); }

private:
    SoundSource& source_;
    std::atomic<uint64_t> handed_{0};
};

class Locked {
public:
    explicit Locked(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~Locked() { pa_threaded_mainloop_unlock(loop_); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

// A stream on a connection of its own, both made anew whenever the server went away, and the stream made anew once a
// server that stopped answering answers again. All but the heard position is the loop's: used on its thread, or on a
// caller's that holds its lock for a moment. The connection is looked at every tick rather than waited for, so that
// no caller ever waits for the server.
class PulseSoundOutput final : public SoundOutput {
public:
    // Takes over the running `loop`.
    PulseSoundOutput(pa_threaded_mainloop* loop, uint32_t samplesPerSecond, uint16_t channels, SoundSource& source,
                     std::shared_ptr<SilenceNotice> notice)
        : loop_(loop), api_(pa_threaded_mainloop_get_api(loop)), notice_(std::move(notice)), rate_(samplesPerSecond),
          channels_(channels), counted_(source) {
        Locked lock(loop_);
        Connect();
        const timeval first = In(kTickUs);
        timer_ = api_->time_new(api_, &first, &PulseSoundOutput::OnTick, this);
    }

    // The stream goes stopped, and the loop with it: no read of the source comes after. The stream that Stop kept
    // is closed here: a connection's end only detaches it, and it would stay allocated.
    ~PulseSoundOutput() override {
        Stop();
        {
            Locked lock(loop_);
            CloseStream();
            Disconnect();
            api_->time_free(timer_);
        }
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
    }

    // Goes on with the stream that Stop kept, or opens one. A server that went away is looked for at once.
    void Start() override {
        Locked lock(loop_);
        if (playing_) return;
        playing_ = true;
        handAtTick_ = true;
        counted_.ResetCount();
        heard_.store(0);
        TakeUpStream();
        if (!context_) Connect();
        Advance();
        const timeval next = In(kTickUs);
        api_->time_restart(timer_, &next);
    }

    // Drops what the stream and the server still hold: it is never heard. The stream is kept for the next start,
    // also while its output is suspended, unless its server stopped answering. A server may play a stream made anew
    // only after a long while: a null sink that another client records with a long latency renders nothing for up
    // to that latency once it has no stream to play.
    void Stop() override {
        Locked lock(loop_);
        playing_ = false;
        standIn_.reset();
        if (streamStale_) {
            CloseStream();
        } else if (StreamReady()) {
            Done(pa_stream_flush(stream_, nullptr, nullptr));
        }
    }

    uint64_t QueuedBytes(uint64_t handed) override {
        const uint64_t heard = heard_.load();
        return handed > heard ? handed - heard : 0;
    }

private:
    static void OnTick(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
        auto* output = static_cast<PulseSoundOutput*>(self);
        output->Advance();
        output->HandAsked();
        const timeval next = In(output->playing_ ? kTickUs : kRetryUs);
        output->api_->time_restart(output->timer_, &next);
    }

    static void OnWritable(pa_stream*, size_t bytes, void* self) { static_cast<PulseSoundOutput*>(self)->Write(bytes); }
    static void OnStarted(pa_stream*, void* self) { static_cast<PulseSoundOutput*>(self)->started_ = true; }

    // None, or no success: the question timed out.
    static void OnServerAnswer(pa_context*, const pa_server_info* info, void* self) {
        if (info) static_cast<PulseSoundOutput*>(self)->unansweredSince_.reset();
    }
    static void OnTimingAnswer(pa_stream*, int success, void* self) {
        if (success) static_cast<PulseSoundOutput*>(self)->unansweredSince_.reset();
    }

    // One step towards a stream that plays while the output is started: gives up what failed, looks for a lost
    // server again, asks the server whether it still answers, opens the stream once the connection is ready, keeps
    // the heard position, and lets the stand-in take the sound while the server takes none: while it does not
    // answer, or says that its output is suspended. A stream open while its server did not answer is made anew once
    // it does: the client library carried the stream's clock on meanwhile, and would take seconds to find the true
    // latency again, the sound meanwhile heard before or after its place.
    void Advance() {
        const pa_usec_t now = pa_rtclock_now();
        if (Failed(now)) Lose();
        if (!context_ && now - attemptAt_ >= kRetryUs) Connect();
        Ask(now);
        SettleGivenUp();
        const bool answers = ServerAnswers(now);
        if (!answers && stream_) streamStale_ = true;
        if (answers && streamStale_) CloseStream();
        if (playing_ && !stream_ && MayOpenStream(now)) OpenStream();
        const bool plays = StreamReady() && !streamStale_ && !Suspended();
        if (standIn_ && plays && started_) TakeOverFromStandIn();
        if (playing_ && !standIn_ && !plays && (!answers || Suspended())) StandIn();
        if (standIn_) {
            heard_.store(counted_.Handed());
        } else if (StreamReady()) {
            UpdateHeard(now);
        }
    }

    bool StreamReady() const { return stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY; }
    bool Suspended() const { return StreamReady() && pa_stream_is_suspended(stream_) == 1; }
    bool ContextReady() const { return context_ && pa_context_get_state(context_) == PA_CONTEXT_READY; }

    // One stream at a time on the server: none while a stream given up may still be made there.
    bool MayOpenStream(pa_usec_t now) const { return ContextReady() && ServerAnswers(now) && givenUp_.empty(); }

    static void Done(pa_operation* operation) {
        if (operation) pa_operation_unref(operation);
    }

    // Asks the ready connection's server a question once the last one was answered and a while has gone by: the
    // ready stream's timing, which its heard position is then brought up to date with, else the server's name.
    void Ask(pa_usec_t now) {
        if (question_ && pa_operation_get_state(question_) != PA_OPERATION_RUNNING) {
            pa_operation_unref(question_);
            question_ = nullptr;
        }
        if (question_ || !ContextReady() || now - askedAt_ < kQuestionUs) return;
        question_ = StreamReady() ? pa_stream_update_timing_info(stream_, &PulseSoundOutput::OnTimingAnswer, this)
                                  : pa_context_get_server_info(context_, &PulseSoundOutput::OnServerAnswer, this);
        askedAt_ = now;
        if (question_ && !unansweredSince_) unansweredSince_ = now;
    }

    bool ServerAnswers(pa_usec_t now) const { return !unansweredSince_ || now - *unansweredSince_ <= kNoAnswerUs; }

    // The server plays the stream again, or a stream made anew, from the place the stand-in reached: what the stream
    // still holds from before the stall is never heard.
    void TakeOverFromStandIn() {
        standIn_.reset();
        Done(pa_stream_flush(stream_, nullptr, nullptr));
        TakeUpStream();
    }

    // The stream, kept emptied or yet to be opened, plays the sound from here on.
    void TakeUpStream() {
        streamBase_ = counted_.Handed();
        movedAt_ = pa_rtclock_now();
    }

    // The server's requests that came while the output was stopped, just started or stood in for.
    void HandAsked() {
        handAtTick_ = false;
        if (!playing_ || !StreamReady()) return;
        if (const size_t asked = pa_stream_writable_size(stream_); asked != size_t(-1) && asked > 0) Write(asked);
    }

    bool Failed(pa_usec_t now) const {
        if (stream_) {
            const pa_stream_state_t state = pa_stream_get_state(stream_);
            if (!PA_STREAM_IS_GOOD(state) || (state != PA_STREAM_READY && now - streamAt_ > kConnectLimitUs))
                return true;
        }
        if (context_) {
            const pa_context_state_t state = pa_context_get_state(context_);
            if (!PA_CONTEXT_IS_GOOD(state) || (state != PA_CONTEXT_READY && now - attemptAt_ > kConnectLimitUs))
                return true;
        }
        return false;
    }

    // The server went away or does not answer: what it held is gone, and while the output is started a null
    // output takes the sound at its pace, so that the sound's clock and the pictures go on as without a device.
    void Lose() {
        CloseStream();
        Disconnect();
        notice_->Tell();
        if (playing_ && !standIn_) StandIn();
    }

    // The null output takes the sound from here on, and the sound's clock goes on as if it had been heard all the
    // while since it last moved: what the stream still holds counts as gone by, and what fell due since and was
    // never handed out is dropped, so that the pictures never wait for a server that took no sound.
    void StandIn() {
        DropUntil(heard_.load() + BytesIn(pa_rtclock_now() - movedAt_));
        heard_.store(counted_.Handed());
        standIn_ = NullSoundDevice().OpenStream(rate_, channels_, counted_);
        standIn_->Start();
    }

    // Takes the source's sound up to `due` bytes since the start, and drops it.
    void DropUntil(uint64_t due) {
        uint8_t dropped[4096];
        const size_t most = sizeof dropped / FrameBytes() * FrameBytes();
        for (uint64_t handed = counted_.Handed(); handed < due; handed = counted_.Handed())
            counted_.Read(dropped, size_t(std::min<uint64_t>(due - handed, most)));
    }

    void Connect() {
        attemptAt_ = pa_rtclock_now();
        unansweredSince_.reset();
        context_ = pa_context_new(api_, kClientName);
        // A failure shows in the context's state.
        if (context_) pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    }

    // The connection's end ends its streams on the server, those given up too.
    void Disconnect() {
        if (!context_) return;
        if (question_) {
            pa_operation_cancel(question_);
            pa_operation_unref(question_);
            question_ = nullptr;
        }
        pa_context_disconnect(context_);
        for (pa_stream* stream : givenUp_) pa_stream_unref(stream);
        givenUp_.clear();
        pa_context_unref(context_);
        context_ = nullptr;
    }

    void OpenStream() {
        streamBase_ = counted_.Handed();
        heard_.store(streamBase_);
        streamAt_ = pa_rtclock_now();
        movedAt_ = streamAt_;
        const pa_sample_spec format = Format();
        stream_ = pa_stream_new(context_, "Playback", &format, nullptr);
        if (!stream_) {
            Lose();
            return;
        }
        started_ = false;
        pa_stream_set_write_callback(stream_, &PulseSoundOutput::OnWritable, this);
        pa_stream_set_started_callback(stream_, &PulseSoundOutput::OnStarted, this);
        const pa_buffer_attr buffer = BufferAttributes();
        // A failure shows in the stream's state.
        pa_stream_connect_playback(stream_, nullptr, &buffer,
                                   pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                     PA_STREAM_ADJUST_LATENCY),
                                   nullptr, nullptr);
    }

    void CloseStream() {
        if (!stream_) return;
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_set_started_callback(stream_, nullptr, nullptr);
        givenUp_.push_back(stream_);
        stream_ = nullptr;
        streamStale_ = false;
        SettleGivenUp();
    }

    // A stream is deleted from the server once the server has made it: one that it was asked for and has not
    // answered yet cannot be, and would stay there until the connection ends.
    void SettleGivenUp() {
        std::erase_if(givenUp_, [](pa_stream* stream) {
            const pa_stream_state_t state = pa_stream_get_state(stream);
            if (state == PA_STREAM_CREATING) return false;
            if (state == PA_STREAM_READY) pa_stream_disconnect(stream);
            pa_stream_unref(stream);
            return true;
        });
    }

    // Hands the server the sound it asks for, in whole sample frames, or silence while the stand-in takes the sound,
    // so that the server starts a stream made anew. A stopped output hands out nothing, and one just started nothing
    // before its first tick: the source comes with only the first block of sound at a start, and a server asks for
    // far more at once.
    void Write(size_t bytes) {
        if (!playing_ || handAtTick_) return;
        const size_t frameBytes = FrameBytes();
        while (bytes >= frameBytes) {
            void* data = nullptr;
            size_t size = bytes;
            if (pa_stream_begin_write(stream_, &data, &size) < 0 || data == nullptr) return;
            size -= size % frameBytes;
            if (size == 0) {
                pa_stream_cancel_write(stream_);
                return;
            }
            if (standIn_) {
                std::fill_n(static_cast<uint8_t*>(data), size, uint8_t{0});
            } else {
                counted_.Read(static_cast<uint8_t*>(data), size);
            }
            if (pa_stream_write(stream_, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
            bytes -= size;
        }
    }

    pa_sample_spec Format() const { return {PA_SAMPLE_S16LE, rate_, uint8_t(channels_)}; }
    pa_buffer_attr BufferAttributes() const {
        const uint32_t asked = uint32_t(-1);  // the server's choice
        const pa_sample_spec format = Format();
        return {asked, uint32_t(pa_usec_to_bytes(kServerBufferUs, &format)), asked, asked, asked};
    }
    size_t FrameBytes() const { return size_t(channels_) * 2; }

    // What the stream and the server's output hold, as the server last told it, less what it played since while it
    // plays: nothing of the stream is heard before the server takes it and its output plays it. The client library's
    // interpolated latency is no bound: from the stream's start, and again after the library paused its clock, it
    // has the stream play at once, which an output that renders far ahead of its clock does only seconds later.
    pa_usec_t HeldByServer() const {
        const pa_timing_info* timing = pa_stream_get_timing_info(stream_);
        if (!timing) return 0;
        return Less(InStreamUs(*timing) + timing->sink_usec, PlayedSince(*timing));
    }

    pa_usec_t InStreamUs(const pa_timing_info& timing) const {
        const pa_sample_spec format = Format();
        const int64_t queued = timing.write_index - timing.read_index;
        return queued > 0 ? pa_bytes_to_usec(uint64_t(queued), &format) : 0;
    }
    static pa_usec_t PlayedSince(const pa_timing_info& timing) {
        return timing.playing != 0 ? pa_timeval_age(&timing.timestamp) : 0;
    }
    static pa_usec_t Less(pa_usec_t from, pa_usec_t by) { return from > by ? from - by : 0; }

    // The sound of that long, in whole sample frames.
    uint64_t BytesIn(pa_usec_t us) const { return uint64_t(us) * rate_ / 1'000'000 * FrameBytes(); }

    // What was handed out and is not in the stream or the server any more: all but the stream's latency. Unknown
    // for a moment after a flush, which the stream's timing takes in with its next update.
    void UpdateHeard(pa_usec_t now) {
        pa_usec_t latency = 0;
        int negative = 0;
        if (pa_stream_get_latency(stream_, &latency, &negative) < 0) return;
        const uint64_t handed = counted_.Handed();
        const uint64_t held = BytesIn(std::max(negative != 0 ? 0 : latency, HeldByServer()));
        const uint64_t heard = std::max(streamBase_, handed > held ? handed - held : 0);
        if (heard <= heard_.load()) return;
        heard_.store(heard);
        movedAt_ = now;
        notice_->Played();
    }

    pa_threaded_mainloop* const loop_;
    pa_mainloop_api* const api_;
    const std::shared_ptr<SilenceNotice> notice_;
    const uint32_t rate_;
    const uint16_t channels_;
    CountingSource counted_;
    // Of what was handed out since the start, what has been heard: read by any thread without the loop's lock.
    std::atomic<uint64_t> heard_{0};
    pa_time_event* timer_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    // Closed, and to be deleted from the server once it has made them.
    std::vector<pa_stream*> givenUp_;
    // Open while the server did not answer: made anew once it does.
    bool streamStale_ = false;
    // The server's output took sound from the stream: a stream made while the stand-in takes the sound is fed
    // silence until then, and takes over only then, so that the sound's clock never waits for an output that renders
    // far ahead of its clock.
    bool started_ = false;
    pa_operation* question_ = nullptr;  // the last question to the server, until it is answered
    pa_usec_t askedAt_ = 0;
    std::optional<pa_usec_t> unansweredSince_;  // when the first question not answered yet was asked
    // While started and the server takes no sound: it went away, leaves a question unanswered, or says that its
    // output is suspended.
    std::unique_ptr<SoundOutput> standIn_;
    bool playing_ = false;
    bool handAtTick_ = false;  // started, and its first tick yet to come
    pa_usec_t attemptAt_ = 0;  // when the present connection was asked for
    pa_usec_t streamAt_ = 0;   // when the present stream was asked for
    pa_usec_t movedAt_ = 0;    // when the heard position last moved on, or the output or its stream started
    uint64_t streamBase_ = 0;  // handed out before the present stream was opened or taken up again: heard, or gone
};

class PulseSoundDevice final : public SoundDevice {
public:
    explicit PulseSoundDevice(std::shared_ptr<SilenceNotice> notice) : notice_(std::move(notice)) {}

    std::unique_ptr<SoundOutput> OpenStream(uint32_t samplesPerSecond, uint16_t channels,
                                            SoundSource& source) override {
        pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
        if (!loop) return nullptr;
        if (pa_threaded_mainloop_start(loop) < 0) {
            pa_threaded_mainloop_free(loop);
            return nullptr;
        }
        return std::make_unique<PulseSoundOutput>(loop, samplesPerSecond, channels, source, notice_);
    }

private:
    const std::shared_ptr<SilenceNotice> notice_;
};

}  // namespace

SoundDeviceFactory PulseSoundDevices() {
    auto notice = std::make_shared<SilenceNotice>();
    return [notice]() -> std::unique_ptr<SoundDevice> { return std::make_unique<PulseSoundDevice>(notice); };
}

}  // namespace platform
