#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/audio/g711.h"
#include "tests/engine/audio/audio_thread_fixture.h"

namespace audiotest {
namespace {

using engine::CAudioCtx;
using synthetic::SoundCodec;

constexpr uint32_t kPcmRate = CAudioCtx::kPcmRate;
// Output samples to a sample of 8000 a second.
constexpr size_t kUp = CAudioCtx::kOutputRate / kPcmRate;

// Where `part`, G.711 or PCM sound, lies in the sound played from `from` on, or npos.
size_t Find(const std::vector<int16_t>& played, const std::vector<int16_t>& part, size_t from = 0) {
    return FindPlayed(played, part, kPcmRate, from);
}

// The first samples of `samples` that took `outputSamples` to play.
std::vector<int16_t> Head(const std::vector<int16_t>& samples, size_t outputSamples) {
    return {samples.begin(), samples.begin() + std::ptrdiff_t(std::min(samples.size(), outputSamples / kUp))};
}

bool AllZero(const std::vector<int16_t>& samples, size_t from, size_t to) {
    return std::all_of(samples.begin() + std::ptrdiff_t(from), samples.begin() + std::ptrdiff_t(to),
                       [](int16_t s) { return s == 0; });
}

struct CodecCase {
    const char* name;
    SoundCodec codec;
};

void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.name; }

class PlaysEachCodec : public AudioThreadTest, public testing::WithParamInterface<CodecCase> {};

// Records of 320 to 640 bytes and AAC frames never line up with the 6144-byte blocks: every block ends inside a
// record, whose rest has to open the next block.
TEST_P(PlaysEachCodec, SamplesComeOutInOrderAtTheCodecsRate) {
    const SoundRecording recording(GetParam().codec, 2);
    const std::vector<int16_t> expected = recording.Decoded();
    ASSERT_GT(expected.size(), 3 * CAudioCtx::kBlockBytes / 2) << "the sound spans several blocks";
    const uint32_t rate = GetParam().codec == SoundCodec::Aac ? recording.DecoderRate() : kPcmRate;

    Queue(recording.Records());
    ASSERT_TRUE(audio->StartForChannel(nullptr, 0, &queue));
    ASSERT_TRUE(PlayUntilDecoded(recording.InputBytes()));
    ASSERT_TRUE(Play(uint32_t(expected.size() * 1000 / rate) + 1));

    const auto runs = capture->Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].samplesPerSecond, CAudioCtx::kOutputRate);
    EXPECT_EQ(runs[0].channels, 1);
    EXPECT_EQ(FindPlayed(runs[0].samples, expected, rate), 0u);
}

INSTANTIATE_TEST_SUITE_P(Codecs, PlaysEachCodec,
                         testing::Values(CodecCase{"MuLaw", SoundCodec::MuLaw}, CodecCase{"ALaw", SoundCodec::ALaw},
                                         CodecCase{"Pcm", SoundCodec::Pcm}, CodecCase{"Aac", SoundCodec::Aac}),
                         [](const auto& info) { return info.param.name; });

// A change of codec falls on its own sample: the output plays one rate throughout, every mu-law sample in its place
// at 8000 samples a second and the AAC's at the rate it decodes to straight after, none skipped.
TEST_F(AudioThreadTest, AChangeOfCodecFallsOnItsOwnSample) {
    const SoundRecording first(SoundCodec::MuLaw, 2, kRecordingStart);
    const SoundRecording second(SoundCodec::Aac, 2, kRecordingStart + 2);
    std::vector<engine::FramePacket> records = first.Records();
    records.insert(records.end(), second.Records().begin(), second.Records().end());
    Queue(records);
    ASSERT_TRUE(audio->StartForChannel(nullptr, 0, &queue));
    ASSERT_TRUE(PlayUntilDecoded(first.InputBytes() + second.InputBytes()));
    ASSERT_TRUE(Play(2000));

    const auto runs = capture->Runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].samplesPerSecond, CAudioCtx::kOutputRate);
    const std::vector<int16_t> before = first.Decoded();
    EXPECT_EQ(Find(runs[0].samples, before), 0u);
    EXPECT_EQ(FindPlayed(runs[0].samples, second.Decoded(), second.DecoderRate(), before.size() * kUp),
              before.size() * kUp);
}

// A seek drops the sound written ahead and starts a new buffer: what was not played yet is never heard, and the
// sound queued after the seek follows behind silence.
TEST_F(AudioThreadTest, FlushDropsTheSoundWrittenAheadAndStartsOver) {
    const SoundRecording before(SoundCodec::MuLaw, 1);
    const SoundRecording after(SoundCodec::Pcm, 1, kRecordingStart + 60);
    Queue(before.Records());
    ASSERT_TRUE(audio->StartForChannel(nullptr, 0, &queue));
    ASSERT_TRUE(PlayUntilDecoded(before.InputBytes()));
    const size_t heardBefore = CapturedSamples().size();
    const std::vector<int16_t> first = before.Decoded();
    ASSERT_LT(heardBefore, first.size()) << "some of the sound is still ahead of the output";

    audio->flushRequest.store(1);
    ASSERT_TRUE(Eventually([&] {
        audio->notifyEvent.Set();
        return audio->flushRequest.load() == 0 && audio->decodedBytes.load() == 0;
    }));
    Queue(after.Records());
    ASSERT_TRUE(PlayUntilDecoded(after.InputBytes()));
    ASSERT_TRUE(Play(2000));

    const std::vector<int16_t> played = CapturedSamples();
    EXPECT_EQ(Find(played, Head(first, heardBefore)), 0u);
    const size_t resumed = Find(played, after.Decoded(), heardBefore);
    ASSERT_NE(resumed, std::string::npos) << "the sound after the seek plays whole and in order";
    EXPECT_TRUE(AllZero(played, heardBefore, resumed)) << "nothing of the dropped sound in between";
}

// The buffer plays at the volume of the moment, including a buffer that a flush made after the volume changed.
TEST_F(AudioThreadTest, SilentVolumeSilencesTheSoundAndANewBufferTakesTheVolumeOfTheMoment) {
    const SoundRecording silent(SoundCodec::MuLaw, 1);
    const SoundRecording loud(SoundCodec::ALaw, 1, kRecordingStart + 60);
    audio->SetVolume(engine::kSilentVolume);
    Queue(silent.Records());
    ASSERT_TRUE(audio->StartForChannel(nullptr, 0, &queue));
    ASSERT_TRUE(PlayUntilDecoded(silent.InputBytes()));
    ASSERT_TRUE(Play(1500));
    const size_t heardSilent = CapturedSamples().size();
    EXPECT_TRUE(AllZero(CapturedSamples(), 0, heardSilent));

    audio->SetVolume(0);
    audio->flushRequest.store(1);
    ASSERT_TRUE(Eventually([&] {
        audio->notifyEvent.Set();
        return audio->flushRequest.load() == 0 && audio->decodedBytes.load() == 0;
    }));
    Queue(loud.Records());
    ASSERT_TRUE(PlayUntilDecoded(loud.InputBytes()));
    ASSERT_TRUE(Play(2000));
    EXPECT_NE(Find(CapturedSamples(), loud.Decoded(), heardSilent), std::string::npos);
}

// A pause drops what was written ahead and stops the output, so that nothing more is heard; the queue waits for
// the picture to go on, and its sound then follows what was heard before the pause.
TEST_F(AudioThreadTest, APauseDropsTheSoundWrittenAheadAndTheQueueWaits) {
    const SoundRecording first(SoundCodec::MuLaw, 1);
    const SoundRecording second(SoundCodec::Pcm, 1, kRecordingStart + 1);
    Queue(first.Records());
    ASSERT_TRUE(audio->StartForChannel(nullptr, 0, &queue));
    ASSERT_TRUE(PlayUntilDecoded(first.InputBytes()));
    const size_t heardBefore = CapturedSamples().size();
    ASSERT_LT(heardBefore, first.Decoded().size()) << "some of the sound is still ahead of the output";

    audio->videoPaused.store(1);
    ASSERT_TRUE(WriterCaughtUp());  // past the pass that may not have seen the pause yet
    Queue(second.Records());
    Advance(4 * kBlockMs);
    ASSERT_TRUE(WriterCaughtUp());
    EXPECT_EQ(CapturedSamples().size(), heardBefore) << "nothing is heard while paused";
    EXPECT_EQ(audio->decodedBytes.load(), first.InputBytes());
    EXPECT_EQ(queue.Count(), int32_t(second.Records().size()));

    audio->videoPaused.store(0);
    ASSERT_TRUE(PlayUntilDecoded(first.InputBytes() + second.InputBytes()));
    ASSERT_TRUE(Play(2000));
    const std::vector<int16_t> played = CapturedSamples();
    const std::vector<int16_t> before = first.Decoded();
    EXPECT_EQ(Find(played, Head(before, heardBefore)), 0u);
    EXPECT_EQ(Find(played, second.Decoded(), heardBefore), heardBefore) << "the sound after the pause follows at once";
}

// Sound of the second channel is held to the first channel's picture: a record more than 2 s behind it is replaced
// by filler, one 2 to 5 s ahead waits block after block until the picture catches up.
TEST_F(AudioThreadTest, SecondChannelSoundIsHeldToTheFirstChannelsPicture) {
    const int32_t picture = int32_t(kRecordingStart + 100);
    const SoundRecording behind(SoundCodec::MuLaw, 1, picture - 3);
    const SoundRecording ahead(SoundCodec::Pcm, 1, picture + 3);
    ShowFirstChannelPicture(picture);
    Queue(behind.Records());
    Queue(ahead.Records());
    ASSERT_TRUE(audio->StartForChannel(nullptr, 1, &queue));
    ASSERT_TRUE(WriterCaughtUp());
    while (audio->decodedBytes.load() < behind.InputBytes()) ASSERT_TRUE(Play(kStepMs));
    EXPECT_EQ(audio->decodedBytes.load(), behind.InputBytes());
    ASSERT_TRUE(Play(4 * kBlockMs));
    EXPECT_EQ(audio->decodedBytes.load(), behind.InputBytes()) << "the record ahead is held";

    engine.playTime[0].store(picture + 3);
    ASSERT_TRUE(PlayUntilDecoded(behind.InputBytes() + ahead.InputBytes()));
    ASSERT_TRUE(Play(2000));
    const std::vector<int16_t> played = CapturedSamples();
    const size_t released = Find(played, ahead.Decoded());
    ASSERT_NE(released, std::string::npos);
    EXPECT_TRUE(AllZero(played, 0, released)) << "the sound far behind the picture is not heard";
}

// Until the first channel shows a picture of the latest start or seek there is none to hold the second channel's
// sound to, whatever time the seek left it: the sound plays, also when no such picture ever comes.
TEST_F(AudioThreadTest, SecondChannelSoundPlaysWhileTheFirstChannelShowsNoPicture) {
    const SoundRecording recording(SoundCodec::Pcm, 1);
    ASSERT_TRUE(engine.CreateChannels());
    engine.playTime[0].store(int32_t(kRecordingStart - 10));
    Queue(recording.Records());
    ASSERT_TRUE(audio->StartForChannel(nullptr, 1, &queue));
    ASSERT_TRUE(PlayUntilDecoded(recording.InputBytes()));
    ASSERT_TRUE(Play(1500));
    EXPECT_EQ(Find(CapturedSamples(), recording.Decoded()), 0u);
}

// A record held back on a buffer that has gone round once leaves silence in the rest of its block, never the sound
// that the block held a lap before.
TEST_F(AudioThreadTest, HeldBackSoundLeavesFillerRatherThanTheSoundOfTheLapBefore) {
    const int32_t picture = int32_t(kRecordingStart);
    const size_t lapSamples = CAudioCtx::kBufferBytes / 2;
    const size_t heldAt = lapSamples + CAudioCtx::kBlockBytes / 4;  // a quarter into the block after the lap
    const SoundRecording tone(SoundCodec::Pcm, 10, picture);
    std::vector<engine::FramePacket> records = tone.Records();
    std::vector<int16_t> stream;
    size_t count = 0;
    while ((stream.size() + size_t(records[count].length) / 2) * kUp <= heldAt) {
        records[count].time = uint32_t(picture);  // all in step with the picture
        const size_t from = stream.size();
        stream.resize(from + size_t(records[count].length) / 2);
        std::memcpy(stream.data() + from, records[count].data, size_t(records[count].length));
        ++count;
    }
    records[count].time = uint32_t(picture + 3);  // 3 s ahead: held
    records.resize(count + 1);
    ShowFirstChannelPicture(picture);
    Queue(records);
    ASSERT_TRUE(audio->StartForChannel(nullptr, 1, &queue));
    ASSERT_TRUE(PlayUntilDecoded(int32_t(stream.size() * 2)));  // the held record stays in the queue's place
    const size_t blockEnd = lapSamples + CAudioCtx::kBlockBytes / 2;
    ASSERT_TRUE(Play(uint32_t((blockEnd - CapturedSamples().size()) * 1000 / CAudioCtx::kOutputRate) + 1));

    // Block 0 was written twice: the end of the sound, then silence.
    const std::vector<int16_t> played = CapturedSamples();
    ASSERT_GE(played.size(), blockEnd);
    const size_t soundEnd = stream.size() * kUp;
    ASSERT_GT(soundEnd, lapSamples);
    EXPECT_EQ(Find(played, {stream.end() - std::ptrdiff_t((soundEnd - lapSamples) / kUp), stream.end()},
                   lapSamples),
              soundEnd - (soundEnd - lapSamples) / kUp * kUp)
        << "the end of the sound opens the block";
    ASSERT_NE(played[lapSamples - 1], 0) << "the block before ends in sound, which no filler may repeat";
    EXPECT_TRUE(AllZero(played, soundEnd, blockEnd));
}

class HandsToTheExport : public AudioThreadTest, public testing::WithParamInterface<bool> {};

// While a clip is written, frames dated at the start of the next entry of the record list go to the export with
// their content and are played from zero bytes; without a clip they play as they are. The first timestamped frame
// after the start primes the clock, and every frame steps it.
TEST_P(HandsToTheExport, FramesAtTheStartOfTheNextListEntryOnlyWhileAClipIsWritten) {
    const bool clip = GetParam();
    const SoundRecording first(SoundCodec::MuLaw, 1, kRecordingStart);
    const SoundRecording second(SoundCodec::MuLaw, 1, kRecordingStart + 1);
    engine.source.segments = {int32_t(kRecordingStart - 60), int32_t(kRecordingStart + 1)};
    engine.lastAudioType.store(engine::kPacketMuLaw);
    engine.recordingOpen.store(clip ? 1 : 0);
    ASSERT_TRUE(audio->StartForChannel(nullptr, 0, &queue));
    ASSERT_TRUE(Eventually([&] { return audio->primeRequest.load() == 1; }));
    engine.source.curEntry.store(0);
    std::vector<engine::FramePacket> records = first.Records();
    records.insert(records.end(), second.Records().begin(), second.Records().end());
    Queue(records);
    ASSERT_TRUE(PlayUntilDecoded(first.InputBytes() + second.InputBytes()));
    ASSERT_TRUE(Play(2500));

    std::vector<int16_t> expected = first.Decoded();
    const std::vector<int16_t> rest =
        clip ? std::vector<int16_t>(size_t(second.InputBytes()), engine::ExpandMuLaw(0)) : second.Decoded();
    expected.insert(expected.end(), rest.begin(), rest.end());
    const std::vector<int16_t> played = CapturedSamples();
    const size_t start = Find(played, first.Decoded());
    ASSERT_NE(start, std::string::npos);
    EXPECT_EQ(Find(played, expected, start), start);
    EXPECT_EQ(engine.recorders[0]->audioType, clip ? engine::kPacketMuLaw : 0) << "handed to the export";
    EXPECT_EQ(audio->primeRequest.load(), 0);
    EXPECT_EQ(engine.audioOriginUs.load(), first.Records().front().timeUs);
    EXPECT_EQ(audio->audioTimeUs.load(), second.Records().back().timeUs);
}

INSTANTIATE_TEST_SUITE_P(Clip, HandsToTheExport, testing::Bool(),
                         [](const auto& info) { return info.param ? "Written" : "None"; });

TEST_F(AudioThreadTest, ChannelWithoutSoundStartsNoThread) {
    engine.enableAudio[1].store(0);
    EXPECT_TRUE(audio->StartForChannel(nullptr, 1, &queue));
    EXPECT_FALSE(audio->HasThreadHandle());
    EXPECT_EQ(audio->channel.load(), 1);
}

// A stopped thread leaves nothing queued and starts again from the start of its buffer.
TEST_F(AudioThreadTest, StopEmptiesTheQueueAndPlaybackCanStartAgain) {
    const SoundRecording recording(SoundCodec::MuLaw, 1);
    Queue(recording.Records());
    ASSERT_TRUE(audio->StartForChannel(nullptr, 0, &queue));
    audio->Stop(engine::kEngineStopWaitMs);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_FALSE(audio->HasThreadHandle());

    const int32_t decodedBefore = audio->decodedBytes.load();
    Queue(recording.Records());
    ASSERT_TRUE(audio->StartForChannel(nullptr, 0, &queue));
    ASSERT_TRUE(PlayUntilDecoded(decodedBefore + recording.InputBytes()));
    ASSERT_TRUE(Play(1500));
    EXPECT_EQ(Find(CapturedSamples(), recording.Decoded()), 0u);
}

}  // namespace
}  // namespace audiotest
