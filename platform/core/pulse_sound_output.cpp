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

// Whether the user was told that the sound output is lost; told again only after it played once more.
std::atomic<bool> lostTold{false};

void TellWhetherLost(bool lost) {
    if (!lost) {
        lostTold.store(false);
    } else if (!lostTold.exchange(true)) {
        std::fputs("The sound output was lost: playing on without sound until it is back.\n", stderr);
    }
}

timeval In(pa_usec_t us) {
    timeval at{};
    pa_gettimeofday(&at);
    pa_timeval_add(&at, us);
    return at;
}

// Counts what the source hands out since the last start, to whichever takes it: the server's stream or, while
// the server is away, the null output that stands in for it.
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

// A stream on a connection of its own, both made anew whenever the server went away. All but the heard position
// is the loop's: used on its thread, or on a caller's that holds its lock for a moment. The connection is looked at
// every tick rather than waited for, so that no caller ever waits for the server.
class PulseSoundOutput final : public SoundOutput {
public:
    // Takes over the running `loop`.
    PulseSoundOutput(pa_threaded_mainloop* loop, uint32_t samplesPerSecond, uint16_t channels, SoundSource& source)
        : loop_(loop), api_(pa_threaded_mainloop_get_api(loop)), rate_(samplesPerSecond), channels_(channels),
          counted_(source) {
        Locked lock(loop_);
        Connect();
        const timeval first = In(kTickUs);
        timer_ = api_->time_new(api_, &first, &PulseSoundOutput::OnTick, this);
    }

    // The stream goes stopped, and the loop with it: no read of the source comes after.
    ~PulseSoundOutput() override {
        Stop();
        {
            Locked lock(loop_);
            Disconnect();
            api_->time_free(timer_);
        }
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
    }

    // Opens a stream anew, which asks the server for its buffer anew. A server that went away is looked for at
    // once.
    void Start() override {
        Locked lock(loop_);
        if (playing_) return;
        playing_ = true;
        counted_.ResetCount();
        heard_.store(0);
        if (!context_) Connect();
        Advance();
        const timeval next = In(kTickUs);
        api_->time_restart(timer_, &next);
    }

    // Drops what the stream and the server still hold: it is never heard.
    void Stop() override {
        Locked lock(loop_);
        playing_ = false;
        CloseStream();
        standIn_.reset();
    }

    // A stream keeps the rate it was made with: a new rate needs a new stream. What the old one still held is
    // dropped with it, and so counts as gone by.
    void SetRate(uint32_t samplesPerSecond) override {
        Locked lock(loop_);
        if (samplesPerSecond == rate_) return;
        rate_ = samplesPerSecond;
        if (standIn_) standIn_->SetRate(rate_);
        if (!stream_) return;
        CloseStream();
        OpenStream();
    }

    uint64_t QueuedBytes(uint64_t handed) override {
        const uint64_t heard = heard_.load();
        return handed > heard ? handed - heard : 0;
    }

private:
    static void OnTick(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
        auto* output = static_cast<PulseSoundOutput*>(self);
        output->Advance();
        const timeval next = In(output->playing_ ? kTickUs : kRetryUs);
        output->api_->time_restart(output->timer_, &next);
    }

    static void OnWritable(pa_stream*, size_t bytes, void* self) { static_cast<PulseSoundOutput*>(self)->Write(bytes); }

    // One step towards a stream that plays while the output is started: gives up what failed, looks for a lost
    // server again, opens the stream once the connection is ready, and keeps the heard position.
    void Advance() {
        const pa_usec_t now = pa_rtclock_now();
        if (Failed(now)) Lose();
        if (!context_ && now - attemptAt_ >= kRetryUs) Connect();
        if (playing_ && !stream_ && context_ && pa_context_get_state(context_) == PA_CONTEXT_READY) OpenStream();
        if (stream_ && pa_stream_get_state(stream_) == PA_STREAM_READY) {
            lost_ = false;
            TellWhetherLost(false);
            UpdateHeard();
        } else if (playing_ && lost_ && !stream_) {
            if (!standIn_) {
                standIn_ = NullSoundDevice().OpenStream(rate_, channels_, counted_);
                standIn_->Start();
            }
            heard_.store(counted_.Handed());
        }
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
        if (!lost_) {
            lost_ = true;
            TellWhetherLost(true);
        }
        heard_.store(counted_.Handed());
    }

    void Connect() {
        attemptAt_ = pa_rtclock_now();
        context_ = pa_context_new(api_, kClientName);
        // A failure shows in the context's state.
        if (context_) pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr);
    }

    void Disconnect() {
        if (!context_) return;
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }

    void OpenStream() {
        standIn_.reset();
        streamBase_ = counted_.Handed();
        heard_.store(streamBase_);
        streamAt_ = pa_rtclock_now();
        const pa_sample_spec format{PA_SAMPLE_S16LE, rate_, uint8_t(channels_)};
        stream_ = pa_stream_new(context_, "Playback", &format, nullptr);
        if (!stream_) {
            Lose();
            return;
        }
        pa_stream_set_write_callback(stream_, &PulseSoundOutput::OnWritable, this);
        const uint32_t asked = uint32_t(-1);  // the server's choice
        const pa_buffer_attr buffer{asked, uint32_t(pa_usec_to_bytes(kServerBufferUs, &format)), asked, asked, asked};
        // A failure shows in the stream's state.
        pa_stream_connect_playback(stream_, nullptr, &buffer,
                                   pa_stream_flags_t(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                     PA_STREAM_ADJUST_LATENCY),
                                   nullptr, nullptr);
    }

    void CloseStream() {
        if (!stream_) return;
        pa_stream_set_write_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }

    // Hands the server the sound it asks for, in whole sample frames.
    void Write(size_t bytes) {
        const size_t frameBytes = size_t(channels_) * 2;
        while (bytes >= frameBytes) {
            void* data = nullptr;
            size_t size = bytes;
            if (pa_stream_begin_write(stream_, &data, &size) < 0 || data == nullptr) return;
            size -= size % frameBytes;
            if (size == 0) {
                pa_stream_cancel_write(stream_);
                return;
            }
            counted_.Read(static_cast<uint8_t*>(data), size);
            if (pa_stream_write(stream_, data, size, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
            bytes -= size;
        }
    }

    // The stream's time is what the server has played out of it, its latency taken off; before the server begins
    // to play it, none.
    void UpdateHeard() {
        pa_usec_t played = 0;
        if (pa_stream_get_time(stream_, &played) < 0) played = 0;
        const uint64_t playedBytes = uint64_t(played) * rate_ / 1'000'000 * uint64_t(channels_) * 2;
        heard_.store(streamBase_ + std::min(playedBytes, counted_.Handed() - streamBase_));
    }

    pa_threaded_mainloop* const loop_;
    pa_mainloop_api* const api_;
    uint32_t rate_;
    const uint16_t channels_;
    CountingSource counted_;
    // Of what was handed out since the start, what has been heard: read by any thread without the loop's lock.
    std::atomic<uint64_t> heard_{0};
    pa_time_event* timer_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
    std::unique_ptr<SoundOutput> standIn_;  // while started and the server is away
    bool playing_ = false;
    bool lost_ = false;
    pa_usec_t attemptAt_ = 0;  // when the present connection was asked for
    pa_usec_t streamAt_ = 0;   // when the present stream was asked for
    uint64_t streamBase_ = 0;  // handed out before the present stream was opened: heard, or gone
};

class PulseSoundDevice final : public SoundDevice {
public:
    std::unique_ptr<SoundOutput> OpenStream(uint32_t samplesPerSecond, uint16_t channels,
                                            SoundSource& source) override {
        pa_threaded_mainloop* loop = pa_threaded_mainloop_new();
        if (!loop) return nullptr;
        if (pa_threaded_mainloop_start(loop) < 0) {
            pa_threaded_mainloop_free(loop);
            return nullptr;
        }
        return std::make_unique<PulseSoundOutput>(loop, samplesPerSecond, channels, source);
    }
};

void NoteDefaultSink(pa_context*, const pa_server_info* info, void* hasOutput) {
    *static_cast<bool*>(hasOutput) = info != nullptr && info->default_sink_name != nullptr &&
                                     *info->default_sink_name != '\0';
}

// Whether a server answers within the connection's time limit and names an output to play on.
bool ServerHasOutput() {
    pa_mainloop* loop = pa_mainloop_new();
    if (!loop) return false;
    pa_context* context = pa_context_new(pa_mainloop_get_api(loop), kClientName);
    bool hasOutput = false;
    pa_operation* asked = nullptr;
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        const pa_usec_t until = pa_rtclock_now() + kConnectLimitUs;
        for (pa_usec_t now = pa_rtclock_now(); now < until; now = pa_rtclock_now()) {
            const pa_context_state_t state = pa_context_get_state(context);
            if (!PA_CONTEXT_IS_GOOD(state)) break;
            if (state == PA_CONTEXT_READY && !asked)
                asked = pa_context_get_server_info(context, &NoteDefaultSink, &hasOutput);
            if (asked && pa_operation_get_state(asked) != PA_OPERATION_RUNNING) break;
            if (pa_mainloop_prepare(loop, int(until - now)) < 0 || pa_mainloop_poll(loop) < 0 ||
                pa_mainloop_dispatch(loop) < 0)
                break;
        }
    }
    if (asked) pa_operation_unref(asked);
    if (context) {
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
    pa_mainloop_free(loop);
    return hasOutput;
}

}  // namespace

std::unique_ptr<SoundDevice> OpenPulseSoundDevice() {
    if (!ServerHasOutput()) return nullptr;
    return std::make_unique<PulseSoundDevice>();
}

}  // namespace platform
