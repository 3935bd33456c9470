/*
 * Plays sound in step with the tick without a real device, records what was played, and picks the
 * device that playback opens. A null stream turns the ticks since Start into frames due, pulls
 * them from its source in chunks and passes them to its capture, if it has one. Its pump thread
 * and outside callers both go through CatchUp, one at a time under the stream's mutex. The device
 * factory is shared by the whole process under a separate mutex; OpenSoundDevice copies it, runs
 * the copy and falls back to the null device.
 */
#include "platform/core/sound_output.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stop_token>
#include <string_view>
#include <thread>

#include "platform/core/threads.h"

namespace platform {
namespace {

// How often the null output's own thread looks at the tick, in real time, so that position notifications of its
// source come about when they are due even when nobody asks for the position.
constexpr auto kPumpPeriod = std::chrono::milliseconds(10);
constexpr size_t kChunkBytes = 4096;

class NullSoundOutput final : public SoundOutput {
public:
    // A channel count of 0 is sized as one channel, so a frame is never 0 bytes and CatchUp can
    // divide by it. Stereo gives 4 bytes.
    NullSoundOutput(uint32_t samplesPerSecond, uint16_t channels, SoundSource& source,
                    std::shared_ptr<SoundCapture> capture)
        : source_(source), capture_(std::move(capture)), rate_(samplesPerSecond),
          frameBytes_(std::max<uint16_t>(channels, 1) * 2u), channels_(channels) {}

    ~NullSoundOutput() override { Stop(); }

    void Start() override {
        {
            std::lock_guard lock(mutex_);
            if (playing_) return;
            playing_ = true;
            // Counting begins anew here, so time spent stopped never makes sound due.
            lastTick_ = TickCount();
            elapsedMs_ = 0;
            deliveredFrames_ = 0;
        }
        pump_ = std::jthread([this](std::stop_token stop) { Pump(stop); });
    }

    void Stop() override {
        // Catching up comes first, while playing_ is still set, so the source hands out what is
        // due up to the stop. The mutex is free again before the join, because the pump may need
        // it to finish a last CatchUp.
        CatchUp();
        {
            std::lock_guard lock(mutex_);
            playing_ = false;
        }
        if (pump_.joinable()) {
            pump_.request_stop();
            pump_.join();
        }
    }

    void CatchUp() override {
        std::lock_guard lock(mutex_);
        if (!playing_) return;
        uint32_t now = TickCount();
        // The unsigned difference holds across the tick's wrap: from 0xFFFFFFFE to 3 it is 5 ms.
        // The 64-bit sum does not wrap with the tick.
        elapsedMs_ += static_cast<uint32_t>(now - lastTick_);
        lastTick_ = now;
        // Counted from the start of the stretch at this rate, so that no fraction of a frame is ever lost.
        uint64_t dueFrames = elapsedMs_ * rate_ / 1000;
        uint8_t chunk[kChunkBytes];
        // At 44100 Hz, ten steps of 1 ms make 44, 88 and finally 441 frames due, where adding 44
        // each time would end at 440. A stereo chunk holds up to 1024 frames.
        while (deliveredFrames_ < dueFrames) {
            uint64_t frames = std::min<uint64_t>(dueFrames - deliveredFrames_, kChunkBytes / frameBytes_);
            size_t bytes = static_cast<size_t>(frames) * frameBytes_;
            source_.Read(chunk, bytes);
            if (capture_) capture_->Append(rate_, channels_, chunk, bytes);
            deliveredFrames_ += frames;
        }
    }

private:
    void Pump(std::stop_token stop) {
        std::mutex waitMutex;
        std::condition_variable_any wake;
        std::unique_lock waitLock(waitMutex);
        // The predicate is never true, so the wait ends only by its period or by a stop request,
        // which cuts it short. The local mutex only serves the wait; CatchUp takes the stream's
        // own.
        while (!wake.wait_for(waitLock, stop, kPumpPeriod, [] { return false; }) && !stop.stop_requested()) {
            CatchUp();
        }
    }

    SoundSource& source_;
    const std::shared_ptr<SoundCapture> capture_;
    std::mutex mutex_;  // guards the fields below; held while the source is read
    bool playing_ = false;
    uint32_t rate_;
    uint32_t lastTick_ = 0;
    uint64_t elapsedMs_ = 0;
    uint64_t deliveredFrames_ = 0;
    const uint32_t frameBytes_;
    const uint16_t channels_;
    std::jthread pump_;  // started and stopped by the owner's thread only
};

std::mutex factoryMutex;
SoundDeviceFactory installedFactory;

}  // namespace

void SoundCapture::Append(uint32_t samplesPerSecond, uint16_t channels, const uint8_t* bytes, size_t count) {
    constexpr uint64_t kFnvPrime = 0x100000001B3;
    // An odd last byte is dropped, since it is only half a sample.
    const size_t sampleBytes = count / 2 * 2;
    std::lock_guard lock(mutex_);
    // Only the last run can grow: going from one rate to another and back makes three runs.
    if (runs_.empty() || runs_.back().samplesPerSecond != samplesPerSecond || runs_.back().channels != channels) {
        runs_.push_back({samplesPerSecond, channels, {}});
    }
    SoundRun& run = runs_.back();
    for (size_t i = 0; i < sampleBytes; i += 2) {
        // Both bytes of a sample are tested together, so 00 01 counts once. The checksum takes
        // them one by one in stream order and carries on across calls, so the chunk sizes do not
        // change it.
        run.nonZeroSamples += (bytes[i] | bytes[i + 1]) != 0 ? 1 : 0;
        run.checksum = (run.checksum ^ bytes[i]) * kFnvPrime;
        run.checksum = (run.checksum ^ bytes[i + 1]) * kFnvPrime;
    }
    run.sampleCount += int64_t(sampleBytes / 2);
    if (keep_ == Keep::CountsOnly) return;
    const size_t first = run.samples.size();
    run.samples.resize(first + sampleBytes / 2);
    std::memcpy(run.samples.data() + first, bytes, sampleBytes);
}

std::vector<SoundRun> SoundCapture::Runs() const {
    std::lock_guard lock(mutex_);
    return runs_;
}

int64_t SoundCapture::SampleCount() const {
    std::lock_guard lock(mutex_);
    int64_t count = 0;
    for (const SoundRun& run : runs_) count += run.sampleCount;
    return count;
}

uint32_t SoundCapture::LastRate() const {
    std::lock_guard lock(mutex_);
    return runs_.empty() ? 0 : runs_.back().samplesPerSecond;
}

std::unique_ptr<SoundOutput> NullSoundDevice::OpenStream(uint32_t samplesPerSecond, uint16_t channels,
                                                         SoundSource& source) {
    return std::make_unique<NullSoundOutput>(samplesPerSecond, channels, source, capture_);
}

void SetSoundDeviceFactory(SoundDeviceFactory factory) {
    std::lock_guard lock(factoryMutex);
    installedFactory = std::move(factory);
}

bool NullSoundChosen() {
    const char* setting = std::getenv("VANTOR2_SOUND");
    return setting != nullptr && std::string_view(setting) == "null";
}

void InstallSoundDevice(SoundDeviceFactory openSystem) {
    if (NullSoundChosen() || !openSystem) {
        SetSoundDeviceFactory({});
        return;
    }
    // Every channel of every playback asks for a device: one line is enough to say that there is none.
    auto told = std::make_shared<std::atomic<bool>>(false);
    // OpenSoundDevice calls a copy of this function, so the flag is shared by pointer; a flag held
    // by value would start afresh in each copy and repeat the message.
    SetSoundDeviceFactory([openSystem = std::move(openSystem), told]() -> std::unique_ptr<SoundDevice> {
        std::unique_ptr<SoundDevice> device = openSystem();
        if (!device && !told->exchange(true)) std::fputs("No sound output device: playing without sound.\n", stderr);
        return device;
    });
}

std::unique_ptr<SoundDevice> OpenSoundDevice() {
    // The factory runs on a copy with the mutex released, so a slow device search holds up no
    // other thread that opens a device or sets the factory.
    SoundDeviceFactory factory;
    {
        std::lock_guard lock(factoryMutex);
        factory = installedFactory;
    }
    std::unique_ptr<SoundDevice> device = factory ? factory() : nullptr;
    return device ? std::move(device) : std::make_unique<NullSoundDevice>();
}

}  // namespace platform
