#include "platform/qt/qt_sound_output.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QCoreApplication>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>

#include <functional>

#include "platform/core/raw_disk.h"

namespace platform {
namespace {

// Hands the sink the sound of the source, in whole sample frames.
class SourceReader final : public QIODevice {
public:
    SourceReader(SoundSource& source, qint64 frameBytes) : source_(source), frameBytes_(frameBytes) {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        qint64 bytes = maxSize - maxSize % frameBytes_;
        if (bytes > 0) source_.Read(reinterpret_cast<uint8_t*>(data), static_cast<size_t>(bytes));
        return bytes;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    SoundSource& source_;
    const qint64 frameBytes_;
};

// The sink and its reader; lives on the output's own thread, whose event loop the sink needs.
class SinkHost {
public:
    SinkHost(const QAudioDevice& device, uint32_t samplesPerSecond, uint16_t channels, SoundSource& source)
        : device_(device), rate_(samplesPerSecond), channels_(channels), reader_(source, channels * 2) {
        MakeSink();
    }

    void Start() {
        if (playing_) return;
        playing_ = true;
        sink_->start(&reader_);
    }

    void Stop() {
        playing_ = false;
        sink_->stop();
    }

    // A sink keeps the format it was made with: a new rate needs a new sink.
    void SetRate(uint32_t samplesPerSecond) {
        rate_ = samplesPerSecond;
        MakeSink();
        if (playing_) sink_->start(&reader_);
    }

private:
    void MakeSink() {
        QAudioFormat format;
        format.setSampleRate(static_cast<int>(rate_));
        format.setChannelCount(channels_);
        format.setSampleFormat(QAudioFormat::Int16);
        sink_ = std::make_unique<QAudioSink>(device_, format);
    }

    const QAudioDevice device_;
    uint32_t rate_;
    const uint16_t channels_;
    bool playing_ = false;
    SourceReader reader_;
    std::unique_ptr<QAudioSink> sink_;  // made and used on the output's thread only
};

class QtSoundOutput final : public SoundOutput {
public:
    QtSoundOutput(const QAudioDevice& device, uint32_t samplesPerSecond, uint16_t channels, SoundSource& source) {
        context_.moveToThread(&thread_);
        thread_.start();
        OnSinkThread([&] { host_ = std::make_unique<SinkHost>(device, samplesPerSecond, channels, source); });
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

private:
    // Callers never hold a lock that the sink's reads take, so waiting for the sink thread cannot deadlock.
    void OnSinkThread(const std::function<void()>& work) {
        QMetaObject::invokeMethod(&context_, work, Qt::BlockingQueuedConnection);
    }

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
    if (DeviceNodesForbidden() || !QCoreApplication::instance()) return nullptr;
    QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return nullptr;
    return std::make_unique<QtSoundDevice>(device);
}

void InstallQtSoundDevice() {
    // The media backend's objects belong to the thread that first asks for a device: let that be this one,
    // not an engine thread without an event loop.
    if (!DeviceNodesForbidden()) QMediaDevices::defaultAudioOutput();
    SetSoundDeviceFactory(&OpenQtSoundDevice);
}

}  // namespace platform
