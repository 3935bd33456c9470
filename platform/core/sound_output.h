// Sound devices that play 16-bit signed little-endian PCM pulled from a source, the null device that stands in
// when no sound device exists, and the choice of device made at start-up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform {

// Where an output takes the sound it plays.
class SoundSource {
public:
    virtual ~SoundSource() = default;
    // Fills all `bytes` of out (whole sample frames) with the next sound. Called on the output's own thread, or
    // on whichever thread makes the null output catch up.
    virtual void Read(uint8_t* out, size_t bytes) = 0;
};

// One stream of a device. It starts stopped and pulls from its source only while started.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // Brings an output that keeps time by the tick up to the present, so that its source has handed out all the
    // sound due by now. Outputs with a clock of their own (a real device) have nothing to do.
    virtual void CatchUp() {}
    // Of the `handed` bytes that the source has handed out since Start, those not heard yet: what the output and
    // the sound system behind it still hold. Never more than `handed`. The null output plays what it takes at once.
    virtual uint64_t QueuedBytes(uint64_t /*handed*/) { return 0; }
};

class SoundDevice {
public:
    virtual ~SoundDevice() = default;
    // nullptr when no stream can be opened. The source must outlive the output; the output may outlive the device.
    virtual std::unique_ptr<SoundOutput> OpenStream(uint32_t samplesPerSecond, uint16_t channels,
                                                    SoundSource& source) = 0;
};

// The sound that null outputs played, in the order it came out: one run per stretch at one rate.
struct SoundRun {
    uint32_t samplesPerSecond = 0;
    uint16_t channels = 0;
    std::vector<int16_t> samples;  // empty when the capture keeps only counts
    int64_t sampleCount = 0;
    int64_t nonZeroSamples = 0;
    uint64_t checksum = kEmptySoundChecksum;  // FNV-1a of the samples' bytes

    static constexpr uint64_t kEmptySoundChecksum = 0xCBF29CE484222325;
};

class SoundCapture {
public:
    // What a run keeps: every sample, or (for long headless runs, where the null output hands out sound far faster
    // than real time) only the counts and the checksum.
    enum class Keep { Samples, CountsOnly };
    explicit SoundCapture(Keep keep = Keep::Samples) : keep_(keep) {}

    void Append(uint32_t samplesPerSecond, uint16_t channels, const uint8_t* bytes, size_t count);
    std::vector<SoundRun> Runs() const;
    // The samples of all runs so far and the rate of the last one (0 before any), without copying the runs.
    int64_t SampleCount() const;
    uint32_t LastRate() const;

private:
    const Keep keep_;
    mutable std::mutex mutex_;
    std::vector<SoundRun> runs_;
};

// A device without sound: each stream pulls its sound at the stream's rate as the tick (TickCount) moves on,
// from a thread of its own and whenever it is asked to catch up, and drops it or hands it to a capture.
class NullSoundDevice final : public SoundDevice {
public:
    explicit NullSoundDevice(std::shared_ptr<SoundCapture> capture = nullptr) : capture_(std::move(capture)) {}
    std::unique_ptr<SoundOutput> OpenStream(uint32_t samplesPerSecond, uint16_t channels,
                                            SoundSource& source) override;

private:
    std::shared_ptr<SoundCapture> capture_;
};

// Gives the sound device, or nullptr when there is none.
using SoundDeviceFactory = std::function<std::unique_ptr<SoundDevice>()>;

// Installed once at start-up by whoever creates the engine (and by tests); an empty factory restores the default.
void SetSoundDeviceFactory(SoundDeviceFactory factory);

// True when VANTOR2_SOUND is "null": the run plays into the null device and never opens the system's output.
// Tests and CI set it, so that they stay silent and never wait for a sound server.
bool NullSoundChosen();
// The choice made at start-up: the null device when NullSoundChosen, else the system's output as `openSystem`
// finds it. When it finds none, the player plays silently and says so on stderr, once.
void InstallSoundDevice(SoundDeviceFactory openSystem);
// The installed factory's device; a NullSoundDevice when no factory is installed or it finds no device.
std::unique_ptr<SoundDevice> OpenSoundDevice();

}  // namespace platform
