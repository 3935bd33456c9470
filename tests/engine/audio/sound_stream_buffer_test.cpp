/*
 * Tests the circular playback buffer against a null sound device, with time moved by hand. Samples
 * go in through Lock and Unlock, Play starts the output, Advance moves the fake tick, and a
 * position query or Stop brings the output up to that tick. What was played then lies in the
 * shared capture. At 48000 mono 16-bit samples a second, a millisecond is 96 bytes or 48 samples,
 * and the expected numbers follow from that. The last test uses the real tick instead.
 */
#include "engine/audio/sound_stream_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "null_sound_fixture.h"

namespace {

using engine::SoundStreamBuffer;
constexpr uint32_t kSize = SoundStreamBuffer::kBufferBytes;

// Gives each test a device that records into the fixture's capture, along with helpers to fill the
// buffer and read back the result.
class StreamBufferTest : public soundtest::NullSoundTest {
protected:
    std::unique_ptr<SoundStreamBuffer> MakeBuffer() {
        auto buffer = SoundStreamBuffer::Create(device, notify, volume);
        // A non-fatal check, since googletest's ASSERT macros can't be used in a function that
        // returns a value.
        EXPECT_NE(buffer, nullptr);
        return buffer;
    }

    // Writes samples into the buffer from `offset` on through one lock.
    static void WriteSamples(SoundStreamBuffer& buffer, uint32_t offset, const std::vector<int16_t>& samples) {
        // A range that passes the end of the buffer comes back as two pieces, so the samples are
        // laid out as bytes first and split wherever the first piece ends.
        SoundStreamBuffer::LockedBytes locked;
        ASSERT_TRUE(buffer.Lock(offset, static_cast<uint32_t>(samples.size() * 2), locked));
        std::vector<uint8_t> bytes(samples.size() * 2);
        std::memcpy(bytes.data(), samples.data(), bytes.size());
        std::memcpy(locked.first, bytes.data(), locked.firstBytes);
        // Without a wrap the second pointer is null and its size 0, so the copy is skipped.
        if (locked.secondBytes) std::memcpy(locked.second, bytes.data() + locked.firstBytes, locked.secondBytes);
        ASSERT_TRUE(buffer.Unlock());
    }

    // Also drives the output: under the fake tick, tests call it after Advance to make playback
    // catch up, even when they ignore the result.
    static uint32_t Position(SoundStreamBuffer& buffer) {
        uint32_t play = 0;
        uint32_t write = 0;
        EXPECT_TRUE(buffer.GetCurrentPosition(play, write));
        EXPECT_EQ(play, write);
        return play;
    }

    // Joins all runs, so a test using this doesn't notice where one run ends and the next begins.
    std::vector<int16_t> Played() {
        std::vector<int16_t> all;
        for (const platform::SoundRun& run : capture->Runs()) all.insert(all.end(), run.samples.begin(), run.samples.end());
        return all;
    }

    // The capture belongs to the base class and therefore exists before this member is built.
    platform::NullSoundDevice device{capture};
};

// Neighbouring samples differ by one, so lost, repeated or swapped sound shows up in a comparison.
// A negative first wraps in the unsigned sum and the cast brings it back: -1200 with i = 1200
// gives 0.
std::vector<int16_t> Ramp(size_t count, int16_t first) {
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) samples[i] = static_cast<int16_t>(first + i);
    return samples;
}

TEST_F(StreamBufferTest, LockAcrossTheEndHandsOutTheHeldBytesInTwoParts) {
    auto buffer = MakeBuffer();
    // 3072 samples are 6144 bytes: 1000 fit before the end and 5144 go to the start.
    WriteSamples(*buffer, kSize - 1000, Ramp(3072, 1));

    SoundStreamBuffer::LockedBytes locked;
    ASSERT_TRUE(buffer->Lock(kSize - 1000, SoundStreamBuffer::kBlockBytes, locked));
    EXPECT_EQ(locked.firstBytes, 1000u);
    EXPECT_EQ(locked.secondBytes, SoundStreamBuffer::kBlockBytes - 1000);
    std::vector<int16_t> held(3072);
    std::memcpy(held.data(), locked.first, locked.firstBytes);
    std::memcpy(reinterpret_cast<uint8_t*>(held.data()) + locked.firstBytes, locked.second, locked.secondBytes);
    EXPECT_EQ(held, Ramp(3072, 1));
    EXPECT_TRUE(buffer->Unlock());

    // A block-aligned lock comes in one part.
    ASSERT_TRUE(buffer->Lock(kSize - SoundStreamBuffer::kBlockBytes, SoundStreamBuffer::kBlockBytes, locked));
    EXPECT_EQ(locked.firstBytes, SoundStreamBuffer::kBlockBytes);
    EXPECT_EQ(locked.second, nullptr);
    EXPECT_EQ(locked.secondBytes, 0u);
    EXPECT_TRUE(buffer->Unlock());
}

TEST_F(StreamBufferTest, RefusesLocksOutsideTheBufferAndASecondLock) {
    auto buffer = MakeBuffer();
    struct Case {
        uint32_t offset;
        uint32_t bytes;
    };
    // Offset kSize is one past the last byte. UINT32_MAX + 2 wraps to 1 in 32 bits, so a plain
    // check of the sum against the size would let that case through.
    for (Case bad : {Case{kSize, 2}, Case{0, 0}, Case{0, kSize + 2}, Case{UINT32_MAX, 2}}) {
        SoundStreamBuffer::LockedBytes locked;
        EXPECT_FALSE(buffer->Lock(bad.offset, bad.bytes, locked)) << bad.offset << " " << bad.bytes;
    }
    // Refused locks leave nothing to unlock.
    EXPECT_FALSE(buffer->Unlock());

    SoundStreamBuffer::LockedBytes locked;
    ASSERT_TRUE(buffer->Lock(0, kSize, locked));
    EXPECT_EQ(locked.firstBytes, kSize);
    SoundStreamBuffer::LockedBytes second;
    // The refused second lock must not release the first, which can still be unlocked exactly
    // once.
    EXPECT_FALSE(buffer->Lock(0, 2, second));
    EXPECT_TRUE(buffer->Unlock());
    EXPECT_FALSE(buffer->Unlock());
}

TEST_F(StreamBufferTest, PlaysInOrderAcrossTheEndOfTheBuffer) {
    auto buffer = MakeBuffer();
    WriteSamples(*buffer, kSize - 2400, Ramp(4800, -1200));
    // The ramp is 9600 bytes: 2400 up to the end and 7200 from the start, which is where the
    // position stands after 100 ms.
    ASSERT_TRUE(buffer->SetCurrentPosition(kSize - 2400));
    buffer->Play();
    Advance(100);  // 4800 samples
    EXPECT_EQ(Position(*buffer), 7200u);
    buffer->Stop();
    EXPECT_EQ(Played(), Ramp(4800, -1200));
}

TEST_F(StreamBufferTest, PositionMovesWithTheTickWhilePlaying) {
    auto buffer = MakeBuffer();
    EXPECT_EQ(Position(*buffer), 0u);
    Advance(1000);
    EXPECT_EQ(Position(*buffer), 0u) << "a stopped buffer stands still";

    buffer->Play();
    Advance(1000);
    EXPECT_EQ(Position(*buffer), 96000u);
    buffer->Stop();
    Advance(500);
    EXPECT_EQ(Position(*buffer), 96000u);
    buffer->Play();
    Advance(100);
    EXPECT_EQ(Position(*buffer), 105600u);
    buffer->Stop();

    std::vector<platform::SoundRun> runs = capture->Runs();
    // Stopping and resuming continues the same run, and the 500 ms pause adds no samples: 1100 ms
    // of play at 48 a millisecond is 52800.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].samplesPerSecond, SoundStreamBuffer::kSampleRate);
    EXPECT_EQ(runs[0].samples.size(), 52800u);
    EXPECT_EQ(runs[0].channels, 1);
}

TEST_F(StreamBufferTest, PositionWrapsAtTheEndAndRewinds) {
    auto buffer = MakeBuffer();
    buffer->Play();
    Advance(kSize / 96);  // the whole buffer at 96 bytes a millisecond
    EXPECT_EQ(Position(*buffer), 0u);
    Advance(7);
    EXPECT_EQ(Position(*buffer), 672u);
    EXPECT_TRUE(buffer->SetCurrentPosition(0));
    EXPECT_EQ(Position(*buffer), 0u);
    // An odd offset is rounded down to the start of its 16-bit sample.
    EXPECT_TRUE(buffer->SetCurrentPosition(6145));
    EXPECT_EQ(Position(*buffer), 6144u);
    // The first offset outside the buffer is refused and the position stays put.
    EXPECT_FALSE(buffer->SetCurrentPosition(kSize));
    EXPECT_EQ(Position(*buffer), 6144u);
    buffer->Stop();
}

TEST_F(StreamBufferTest, NotifiesWhenPlayReachesTheMiddleOfEachPeriod) {
    auto buffer = MakeBuffer();
    buffer->Play();
    // 96 bytes a millisecond: the middle of the first period (byte 18432) is reached at 192 ms, of the second at
    // 576 ms.
    struct Step {
        uint32_t advanceMs;
        bool notified;
    };
    // The steps add up to 191, 192, 575, 576 and 576 ms. The last one shows that a notification is
    // given once: the wait before it reset the event, and asking again at the same tick doesn't
    // set it.
    for (Step step : {Step{191, false}, Step{1, true}, Step{383, false}, Step{1, true}, Step{0, false}}) {
        Advance(step.advanceMs);
        Position(*buffer);
        EXPECT_EQ(notify.Wait(0), step.notified) << "at tick " << ticks.now.load();
    }
    buffer->Stop();
}

TEST_F(StreamBufferTest, VolumeScalesWhatIsPlayedAndSilencesAtMinus10000) {
    struct Case {
        int32_t volume;
        int16_t played;  // of a sample of 10000
    };
    // Volume is in hundredths of a decibel: -600 scales by 10^(-600/2000), about 0.5012, so 10000
    // becomes 5012. Values below -10000 stay silent, and a positive value gives no gain.
    for (Case c : {Case{0, 10000}, Case{-600, 5012}, Case{-2700, 447}, Case{-10000, 0}, Case{-12000, 0},
                   Case{300, 10000}}) {
        // A capture per case, so that its single run holds only this case's samples.
        auto local = std::make_shared<platform::SoundCapture>();
        platform::NullSoundDevice device(local);
        auto buffer = SoundStreamBuffer::Create(device, notify, volume);
        WriteSamples(*buffer, 0, std::vector<int16_t>(96, 10000));
        WriteSamples(*buffer, 192, std::vector<int16_t>(96, -10000));
        // Set after the buffer was created, so the buffer has to follow the shared value and not
        // one read at creation.
        volume = c.volume;
        buffer->Play();
        Advance(4);
        buffer->Stop();
        std::vector<int16_t> expected(96, c.played);
        expected.resize(192, static_cast<int16_t>(-c.played));
        ASSERT_EQ(local->Runs().size(), 1u);
        EXPECT_EQ(local->Runs()[0].samples, expected) << "volume " << c.volume;
    }
}

TEST_F(StreamBufferTest, VolumeChangeReachesTheSoundThatFollows) {
    auto buffer = MakeBuffer();
    WriteSamples(*buffer, 0, std::vector<int16_t>(9600, 1234));
    buffer->Play();
    Advance(100);
    // Plays the first 100 ms at full volume before the change; otherwise Stop would have all 200
    // ms to catch up on after the volume had dropped.
    Position(*buffer);
    volume = -10000;
    Advance(100);
    buffer->Stop();
    std::vector<int16_t> expected(4800, 1234);
    expected.resize(9600, 0);
    EXPECT_EQ(Played(), expected);
}

// With the real tick the null output keeps time on its own, so a waiting audio thread is woken.
TEST(NullSoundOutput, NotifiesWithoutBeingAskedForThePosition) {
    platform::NullSoundDevice device;
    platform::AutoResetEvent notify;
    std::atomic<int32_t> volume{0};
    auto buffer = SoundStreamBuffer::Create(device, notify, volume);
    ASSERT_NE(buffer, nullptr);
    buffer->Play();
    // The 5 seconds are only an upper limit; the first notification is due after about 192 ms of
    // play.
    EXPECT_TRUE(notify.Wait(5000));
    buffer->Stop();
}

}  // namespace
