#include "platform/qt/qt_sound_output.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>


namespace platform {
namespace {

// How much sound the system's sound server is asked to hold: enough to ride out a busy moment of the sink's
// thread, little enough to be heard soon after it is handed over.
constexpr qint64 kSinkBufferMs = 400;
// How often the heard position is brought up to date.
constexpr int kHeardUpdateMs = 10;

// Whether the user was told that the sound output is lost; told again only after it played once more.
std::atomic<bool> lostTold{false};

void TellWhetherLost(bool lost) {
    if (!lost) {
        lostTold.store(false);
    } else if (!lostTold.exchange(true)) {
        std::fputs("The sound output was lost: playing on without sound until it opens again at the next play or "
                   "seek.\n",
                   stderr);
    }
}

// Hands the sink the sound of the source, in whole sample frames, and counts what it handed over.
class SourceReader final : public QIODevice {
public:
    SourceReader(SoundSource& source, qint64 frameBytes) : source_(source), frameBytes_(frameBytes) {
        // Unbuffered: a buffered device would read ahead 16 KiB (a second at 8000 Hz) for every small read of
        // the sink, which the writer would have to keep ahead of and which would hold stale sound after a pause.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }
    uint64_t Handed() const { return handed_; }
    void ResetCount() { handed_ = 0; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        qint64 bytes = maxSize - maxSize % frameBytes_;
        if (bytes > 0) source_.Read(reinterpret_cast<uint8_t*>(data), static_cast<size_t>(bytes));
        handed_ += uint64_t(std::max<qint64>(bytes, 0));
        return bytes;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    SoundSource& source_;
    const qint64 frameBytes_;
    uint64_t handed_ = 0;  // since the last start; the sink's thread only
};

// The sink and its reader; lives on the output's own thread, whose event loop the sink needs. It keeps `heard`,
// the bytes handed over since the start that have been heard, up to date from the sink's own count.
class SinkHost {
public:
    SinkHost(const QAudioDevice& device, uint32_t samplesPerSecond, uint16_t channels, SoundSource& source,
             std::atomic<uint64_t>& heard)
        : device_(device), rate_(samplesPerSecond), channels_(channels), reader_(source, channels * 2),
          heard_(heard) {
        heardTimer_.setTimerType(Qt::PreciseTimer);
        heardTimer_.setInterval(kHeardUpdateMs);
        QObject::connect(&heardTimer_, &QTimer::timeout, [this] { UpdateHeard(); });
        MakeSink();
    }

    // A sink goes stopped: destroyed while it plays, it would still feed the stream it has just closed.
    ~SinkHost() { Stop(); }

    // Opens the stream anew, also after the sound server went away and came back.
    void Start() {
        if (playing_) return;
        playing_ = true;
        reader_.ResetCount();
        heardBefore_ = 0;
        heard_.store(0);
        StartSink();
        heardTimer_.start();
        NoteWhetherLost();
    }

    // Drops what the sink and the sound server still hold: it is never heard.
    void Stop() {
        playing_ = false;
        heardTimer_.stop();
        sink_->stop();
    }

    // A sink keeps the format it was made with: a new rate needs a new sink. What the old one still held is
    // dropped with it, and so counts as gone by.
    void SetRate(uint32_t samplesPerSecond) {
        if (samplesPerSecond == rate_) return;
        rate_ = samplesPerSecond;
        MakeSink();
        heardBefore_ = reader_.Handed();
        heard_.store(heardBefore_);
        if (playing_) StartSink();
    }

private:
    void MakeSink() {
        if (sink_) sink_->stop();
        QAudioFormat format;
        format.setSampleRate(static_cast<int>(rate_));
        format.setChannelCount(channels_);
        format.setSampleFormat(QAudioFormat::Int16);
        sink_ = std::make_unique<QAudioSink>(device_, format);
    }

    // The buffer is asked for at every start: a sink keeps the size the server granted it last time, which is
    // less than it asked for, and asks for that next time. Started often enough (every pause and seek), it
    // would come down below what the sink hands over at once and never be fed again.
    void StartSink() {
        sink_->setBufferSize(static_cast<qsizetype>(sink_->format().bytesForDuration(kSinkBufferMs * 1000)));
        sink_->start(&reader_);
    }

    // The sink's processed time is what the sound server has played out, its own latency taken off. Before the
    // server begins to take the sound (a sink that wakes up may take a while), the sink reckons it played from the
    // start all the same: what the server still holds has not been heard.
    void UpdateHeard() {
        const qint64 frameBytes = channels_ * 2;
        const uint64_t played = uint64_t(sink_->processedUSecs()) * rate_ / 1'000'000 * uint64_t(frameBytes);
        const uint64_t handed = reader_.Handed();
        const uint64_t held = uint64_t(std::max<qsizetype>(sink_->bufferSize() - sink_->bytesFree(), 0));
        const uint64_t taken = std::max(heardBefore_, handed - std::min(held, handed));
        heard_.store(std::min(heardBefore_ + played, taken));
        NoteWhetherLost();
    }

    // A sink that stopped by itself while it should play has lost its sound server (or could not reach it).
    void NoteWhetherLost() {
        const bool lost = sink_->state() == QAudio::StoppedState && sink_->error() != QAudio::NoError;
        if (lost) heardTimer_.stop();
        TellWhetherLost(lost);
    }

    const QAudioDevice device_;
    uint32_t rate_;
    const uint16_t channels_;
    bool playing_ = false;
    SourceReader reader_;
    std::atomic<uint64_t>& heard_;
    uint64_t heardBefore_ = 0;  // handed over before the present sink was made
    QTimer heardTimer_;
    std::unique_ptr<QAudioSink> sink_;  // made and used on the output's thread only
};

class QtSoundOutput final : public SoundOutput {
public:
    QtSoundOutput(const QAudioDevice& device, uint32_t samplesPerSecond, uint16_t channels, SoundSource& source) {
        context_.moveToThread(&thread_);
        thread_.start();
        OnSinkThread([&] { host_ = std::make_unique<SinkHost>(device, samplesPerSecond, channels, source, heard_); });
    }

    ~QtSoundOutput() override {
        OnSinkThread([&] { host_.reset(); });
        thread_.quit();
        thread_.wait();
    }

    void Start() override {
        OnSinkThread([&] { host_->Start(); });
    }
    void Stop() override {
        OnSinkThread([&] { host_->Stop(); });
    }
    void SetRate(uint32_t samplesPerSecond) override {
        OnSinkThread([&] { host_->SetRate(samplesPerSecond); });
    }
    uint64_t QueuedBytes(uint64_t handed) override {
        const uint64_t heard = heard_.load();
        return handed > heard ? handed - heard : 0;
    }

private:
    // Callers never hold a lock that the sink's reads take, so waiting for the sink thread cannot deadlock.
    void OnSinkThread(const std::function<void()>& work) {
        QMetaObject::invokeMethod(&context_, work, Qt::BlockingQueuedConnection);
    }

    std::atomic<uint64_t> heard_{0};  // written on the sink's thread
    QThread thread_;
    QObject context_;  // lives on thread_, so that work sent to it runs there
    std::unique_ptr<SinkHost> host_;
};

class QtSoundDevice final : public SoundDevice {
public:
    explicit QtSoundDevice(const QAudioDevice& device) : device_(device) {}

    std::unique_ptr<SoundOutput> OpenStream(uint32_t samplesPerSecond, uint16_t channels,
                                            SoundSource& source) override {
        return std::make_unique<QtSoundOutput>(device_, samplesPerSecond, channels, source);
    }

private:
    const QAudioDevice device_;
};

}  // namespace

std::unique_ptr<SoundDevice> OpenQtSoundDevice() {
    if (!QCoreApplication::instance()) return nullptr;
    QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return nullptr;
    return std::make_unique<QtSoundDevice>(device);
}

void InstallQtSoundDevice() {
    // The media backend's objects belong to the thread that first asks for a device: let that be this one,
    // not an engine thread without an event loop.
    if (NullSoundChosen()) {
        SetSoundDeviceFactory({});
        return;
    }
    QMediaDevices::defaultAudioOutput();
    InstallSoundDevice(&OpenQtSoundDevice);
}

}  // namespace platform
