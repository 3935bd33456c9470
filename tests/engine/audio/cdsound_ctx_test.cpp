/*
 * Checks when a CDSoundCtx hands out stream buffers and at what volume they play. The fixture
 * supplies the notify and volume arguments, the capture and the clock that Advance moves, so a
 * test plays a buffer, moves the time on and then reads the position or the captured samples.
 */
#include "engine/audio/cdsound_ctx.h"

#include <gtest/gtest.h>

#include <cstring>

#include "null_sound_fixture.h"

namespace {

using engine::CDSoundCtx;
using engine::SoundStreamBuffer;

class SoundCtxTest : public soundtest::NullSoundTest {};

class DeviceWithoutStreams final : public platform::SoundDevice {
public:
    std::unique_ptr<platform::SoundOutput> OpenStream(uint32_t, uint16_t, platform::SoundSource&) override {
        return nullptr;
    }
};

TEST_F(SoundCtxTest, MakesBuffersOnlyOnceTheDeviceIsOpen) {
    CDSoundCtx sound;
    EXPECT_EQ(sound.CreateStreamBuffer(notify, volume), nullptr);
    ASSERT_TRUE(sound.Create());
    // Kept to compare addresses: a second Create must succeed without replacing the device.
    platform::SoundDevice* device = sound.device.get();
    ASSERT_TRUE(sound.Create());
    EXPECT_EQ(sound.device.get(), device) << "the open device is kept";
    EXPECT_NE(sound.CreateStreamBuffer(notify, volume), nullptr);
}

TEST_F(SoundCtxTest, WithoutASoundDeviceTheNullDevicePlaysInItsPlace) {
    platform::SetSoundDeviceFactory([] { return std::unique_ptr<platform::SoundDevice>(); });
    CDSoundCtx sound;
    ASSERT_TRUE(sound.Create());
    EXPECT_NE(dynamic_cast<platform::NullSoundDevice*>(sound.device.get()), nullptr);
    auto buffer = sound.CreateStreamBuffer(notify, volume);
    ASSERT_NE(buffer, nullptr);
    buffer->Play();
    Advance(1000);
    uint32_t play = 0;
    uint32_t write = 0;
    ASSERT_TRUE(buffer->GetCurrentPosition(play, write));
    // The position is in bytes: 1000 ms is kSampleRate samples of two bytes each.
    EXPECT_EQ(play, 2 * SoundStreamBuffer::kSampleRate);
    buffer->Stop();
}

TEST_F(SoundCtxTest, NoBufferWhenTheDeviceOpensNoStream) {
    CDSoundCtx sound;
    // Set directly instead of through Create, so the null stream is the only reason for the
    // missing buffer.
    sound.device = std::make_unique<DeviceWithoutStreams>();
    EXPECT_EQ(sound.CreateStreamBuffer(notify, volume), nullptr);
}

// The user interface only writes the volume; a buffer that replaces the present one plays at it too.
TEST_F(SoundCtxTest, AReplacementBufferPlaysAtTheVolumeSetMeanwhile) {
    CDSoundCtx sound;
    ASSERT_TRUE(sound.Create());
    auto buffer = sound.CreateStreamBuffer(notify, volume);
    ASSERT_NE(buffer, nullptr);
    volume = -10000;
    // The new buffer is made before the assignment destroys the old one, so both exist for a
    // moment.
    buffer = sound.CreateStreamBuffer(notify, volume);
    ASSERT_NE(buffer, nullptr);
    SoundStreamBuffer::LockedBytes locked;
    ASSERT_TRUE(buffer->Lock(0, SoundStreamBuffer::kBlockBytes, locked));
    // Each sample becomes 0x5555, far from zero, so silence in the capture can only come from the
    // volume.
    std::memset(locked.first, 0x55, locked.firstBytes);
    ASSERT_TRUE(buffer->Unlock());
    buffer->Play();
    Advance(50);  // less than the block written
    buffer->Stop();
    std::vector<platform::SoundRun> runs = capture->Runs();
    ASSERT_EQ(runs.size(), 1u);
    // 50 ms is a twentieth of a second, hence kSampleRate / 20 samples.
    EXPECT_EQ(runs[0].samples, std::vector<int16_t>(SoundStreamBuffer::kSampleRate / 20, 0));
}

}  // namespace
