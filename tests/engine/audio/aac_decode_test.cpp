#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "engine/audio/audio_ctx.h"
#include "engine/audio/audio_decode.h"
#include "engine/frames/frame_packet.h"
#include "tests/engine/audio/ffmpeg_tool.h"
#include "tests/engine/audio/sound_recording.h"
#include "tests/support/synthetic/fixture_media.h"
#include "tests/support/temp_folder.h"

namespace engine {
namespace {

using enginetest::ReadBytes;
using enginetest::RunFfmpeg;
using enginetest::ToSamples;

constexpr int kChannels = 2;
// The decoder folds the channels to one.
constexpr int kSamplesPerFrame = 1024;
constexpr int kFrameBytes = kSamplesPerFrame * 2;
// FAAD2 and FFmpeg are independent AAC decoders: in the steady part of a stream they differ by rounding only,
// while their first frames after opening and the stream's last frame differ more.
constexpr int kToleranceLsb = 2;
constexpr size_t kStartUpFrames = 3;
constexpr size_t kEndFrames = 2;

struct AdtsStream {
    std::vector<uint8_t> bytes;
    std::vector<std::span<const uint8_t>> frames;
    std::vector<int16_t> reference;  // FFmpeg's decode, every frame, folded to one channel
};

// A tone in AAC-LC ADTS frames of the given rate and channels (the same in each), made with the ffmpeg tool.
std::vector<uint8_t> EncodeTone(int rate, int channels, int hertz, double seconds) {
    testsupport::TempFolder folder;
    const std::string aac = (folder / "tone.aac").string();
    const std::string tone = "sine=frequency=" + std::to_string(hertz) + ":duration=" + std::to_string(seconds) +
                             ":sample_rate=" + std::to_string(rate);
    if (!RunFfmpeg({"-f", "lavfi", "-i", tone, "-ac", std::to_string(channels), "-c:a", "aac", "-f", "adts", aac})) {
        return {};
    }
    return ReadBytes(aac);
}

// The pitch of a tone played at rate, from its rises through zero in its steady middle (a fifth of it left out at
// either end).
double Pitch(std::span<const int16_t> samples, double rate) {
    const size_t from = samples.size() / 5;
    const size_t to = samples.size() - from;
    std::vector<double> rises;  // in samples, between the two either side
    for (size_t i = from + 1; i < to; ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0)
            rises.push_back(double(i - 1) + double(-samples[i - 1]) / double(samples[i] - samples[i - 1]));
    }
    return rises.size() < 2 ? 0 : double(rises.size() - 1) * rate / (rises.back() - rises.front());
}

std::vector<int16_t> FoldedToMono(const std::vector<int16_t>& stereo) {
    std::vector<int16_t> mono(stereo.size() / kChannels);
    for (size_t i = 0; i < mono.size(); ++i) mono[i] = int16_t((stereo[2 * i] + stereo[2 * i + 1]) / 2);
    return mono;
}

// One second of 440 Hz left and 660 Hz right, 48 kHz AAC-LC in ADTS frames, made with the ffmpeg tool, and
// FFmpeg's decode of the same stream. (At 24 kHz and below FAAD2 assumes implicit SBR and doubles the rate.)
const AdtsStream& Fixture() {
    static const AdtsStream stream = [] {
        AdtsStream made;
        testsupport::TempFolder folder;
        const std::string aac = (folder / "tone.aac").string();
        const std::string pcm = (folder / "tone.pcm").string();
        if (!RunFfmpeg({"-f", "lavfi", "-i", "aevalsrc=0.5*sin(440*2*PI*t)|0.5*sin(660*2*PI*t):s=48000:d=1",
                        "-c:a", "aac", "-b:a", "96k", "-f", "adts", aac}) ||
            !RunFfmpeg({"-i", aac, "-f", "s16le", "-c:a", "pcm_s16le", pcm})) {
            return made;
        }
        made.bytes = ReadBytes(aac);
        made.reference = FoldedToMono(ToSamples(ReadBytes(pcm)));
        for (size_t offset = 0; offset + 7 <= made.bytes.size();) {
            const uint8_t* header = made.bytes.data() + offset;
            const size_t length = ((header[3] & 3) << 11) | (header[4] << 3) | (header[5] >> 5);
            made.frames.emplace_back(header, length);
            offset += length;
        }
        return made;
    }();
    return stream;
}

std::vector<uint8_t> Record(size_t firstFrame, size_t frameCount) {
    const auto& frames = Fixture().frames;
    const uint8_t* begin = frames[firstFrame].data();
    const uint8_t* end = frames[firstFrame + frameCount - 1].data() + frames[firstFrame + frameCount - 1].size();
    return {begin, end};
}

// Offers the record the way the audio thread does, room bytes at a time, until it is consumed.
std::vector<uint8_t> PlayRecord(const std::vector<uint8_t>& record, int room, AacDecodeState& state,
                                int* callsWithNothingConsumed = nullptr) {
    std::vector<uint8_t> played;
    std::vector<uint8_t> block(room);
    for (int call = 0; call < 100; ++call) {
        int outBytes = room;
        const int consumed =
            DecodeAudioFrame(block.data(), outBytes, record.data(), static_cast<int>(record.size()), kPacketAac,
                             0, state);
        played.insert(played.end(), block.begin(), block.begin() + outBytes);
        if (consumed == static_cast<int>(record.size())) {
            return played;
        }
        EXPECT_EQ(consumed, 0);
        if (callsWithNothingConsumed != nullptr) {
            ++*callsWithNothingConsumed;
        }
    }
    ADD_FAILURE() << "record never consumed";
    return played;
}

std::span<const int16_t> Steady(std::span<const int16_t> samples) {
    const size_t skipped = (kStartUpFrames + kEndFrames) * kSamplesPerFrame;
    return samples.size() <= skipped ? std::span<const int16_t>()
                                     : samples.subspan(kStartUpFrames * kSamplesPerFrame, samples.size() - skipped);
}

int LargestDifference(std::span<const int16_t> a, std::span<const int16_t> b) {
    int largest = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        largest = std::max(largest, std::abs(a[i] - b[i]));
    }
    return largest;
}

class AacDecoding : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_GE(Fixture().frames.size(), 24u) << "the ffmpeg tool could not make the AAC fixture";
    }
};

// FAAD2 holds back the first frame after opening, so our output lines up with FFmpeg's from its second frame.
TEST_F(AacDecoding, RecordsOfSeveralFramesDecodeLikeFfmpeg) {
    AacDecodeState state;
    std::vector<uint8_t> played;
    const size_t framesPerRecord = 4;
    const size_t records = Fixture().frames.size() / framesPerRecord;
    for (size_t r = 0; r < records; ++r) {
        const std::vector<uint8_t> pcm = PlayRecord(Record(r * framesPerRecord, framesPerRecord), 38400, state);
        played.insert(played.end(), pcm.begin(), pcm.end());
    }
    EXPECT_EQ(state.sampleRate, 48000u);
    EXPECT_EQ(state.channels, kChannels);
    const std::vector<int16_t> samples = ToSamples(played);
    ASSERT_EQ(samples.size(), (records * framesPerRecord - 1) * kSamplesPerFrame);
    const std::span<const int16_t> reference = std::span(Fixture().reference).subspan(kSamplesPerFrame);
    EXPECT_LE(LargestDifference(Steady(samples), Steady(reference)), kToleranceLsb);
}

TEST_F(AacDecoding, RecordLargerThanTheRoomIsHandedOutOverSeveralCalls) {
    const std::vector<uint8_t> record = Record(0, 5);
    AacDecodeState whole;
    const std::vector<uint8_t> expected = PlayRecord(record, AacDecodeState::kCapacity, whole);
    ASSERT_EQ(expected.size(), 4u * kFrameBytes);

    AacDecodeState pieces;
    int callsWithNothingConsumed = 0;
    EXPECT_EQ(PlayRecord(record, 1500, pieces, &callsWithNothingConsumed), expected);
    EXPECT_EQ(callsWithNothingConsumed, 5);
    EXPECT_EQ(pieces.pending, 0);
    EXPECT_EQ(pieces.readPosition, 0);
}

// 38400 bytes hold eighteen frames of 48 kHz folded to one channel; the frames behind them are dropped with the
// rest of the record.
TEST_F(AacDecoding, FramesBeyondTheBufferAreDropped) {
    AacDecodeState eighteenFrames;
    const std::vector<uint8_t> expected = PlayRecord(Record(0, 19), AacDecodeState::kCapacity, eighteenFrames);
    ASSERT_EQ(expected.size(), 18u * kFrameBytes);

    AacDecodeState state;
    const std::vector<uint8_t> record = Record(0, 23);
    EXPECT_EQ(DecodeAacRecord(state, record.data(), static_cast<int>(record.size())), 18 * kFrameBytes);
    EXPECT_EQ(PlayRecord(record, AacDecodeState::kCapacity, state), expected);
    EXPECT_NE(state.decoder, nullptr);
}

std::vector<uint8_t> Concatenate(std::vector<uint8_t> first, const std::vector<uint8_t>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

struct DamagedRecordCase {
    const char* name;
    std::vector<uint8_t> (*make)();
    size_t framesDelivered;  // whole frames of the record decoded before the damage
    bool decoderKept;
};

void PrintTo(const DamagedRecordCase& c, std::ostream* os) {
    *os << c.name;
}

class DamagedAacRecord : public AacDecoding, public testing::WithParamInterface<DamagedRecordCase> {};

// A damaged record delivers the frames in front of the damage, is consumed whole, and never reads past its end
// (the sanitizers watch the reads).
TEST_P(DamagedAacRecord, DeliversTheFramesBeforeTheDamage) {
    const DamagedRecordCase& c = GetParam();
    AacDecodeState state;
    PlayRecord(Record(0, 2), AacDecodeState::kCapacity, state);  // past FAAD2's held-back first frame

    const std::vector<uint8_t> played = PlayRecord(c.make(), AacDecodeState::kCapacity, state);

    AacDecodeState reference;
    PlayRecord(Record(0, 2), AacDecodeState::kCapacity, reference);
    const std::vector<uint8_t> expected =
        c.framesDelivered == 0 ? std::vector<uint8_t>()
                               : PlayRecord(Record(2, c.framesDelivered), AacDecodeState::kCapacity, reference);
    EXPECT_EQ(played, expected);
    EXPECT_EQ(state.decoder != nullptr, c.decoderKept);

    // The stream goes on with the next record, on a new decoder when the old one was closed.
    EXPECT_FALSE(PlayRecord(Record(6, 3), AacDecodeState::kCapacity, state).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedAacRecord,
    testing::Values(
        DamagedRecordCase{"LastFrameCutShort",
                          [] {
                              std::vector<uint8_t> record = Record(2, 3);
                              record.resize(record.size() - 10);
                              return record;
                          },
                          2, true},
        DamagedRecordCase{"HeaderCutShort",
                          [] { return Concatenate(Record(2, 2), std::vector<uint8_t>{0xFF, 0xF1, 0x50, 0x80}); }, 2,
                          true},
        DamagedRecordCase{"FrameLengthZero",
                          [] {
                              std::vector<uint8_t> record = Record(2, 2);
                              const size_t second = Fixture().frames[2].size();
                              record[second + 3] &= 0xFC;
                              record[second + 4] = 0;
                              record[second + 5] &= 0x1F;
                              return record;
                          },
                          1, true},
        DamagedRecordCase{"FrameWithoutSync",
                          [] {
                              std::vector<uint8_t> record = Record(2, 3);
                              const size_t second = Fixture().frames[2].size();
                              record[second] = 0;
                              record[second + 1] = 0;
                              return record;
                          },
                          1, false},
        DamagedRecordCase{"ThreeBytes", [] { return std::vector<uint8_t>{0xFF, 0xF1, 0x50}; }, 0, true}),
    [](const testing::TestParamInfo<DamagedRecordCase>& info) { return std::string(info.param.name); });

TEST_F(AacDecoding, RecordThatCannotOpenADecoderGivesNothingAndIsConsumed) {
    AacDecodeState state;
    // An ADTS header whose sampling frequency index (15) names no rate.
    std::vector<uint8_t> unusable{0xFF, 0xF1, 0x7C, 0x80, 0x02, 0x1F, 0xFC};
    unusable.resize(16);
    EXPECT_EQ(DecodeAacRecord(state, unusable.data(), static_cast<int>(unusable.size())), -1);
    EXPECT_EQ(state.decoder, nullptr);

    std::vector<uint8_t> out(100, 0xEE);
    int outBytes = 100;
    EXPECT_EQ(DecodeAudioFrame(out.data(), outBytes, unusable.data(), 16, kPacketAac, 0, state), 16);
    EXPECT_EQ(outBytes, 0);
    EXPECT_EQ(DecodeAudioFrame(out.data(), outBytes, nullptr, 0, kPacketAac, 0, state), 0);
    EXPECT_EQ(outBytes, 0);

    EXPECT_EQ(PlayRecord(Record(0, 3), AacDecodeState::kCapacity, state).size(), 2u * kFrameBytes);
}

struct ToneCase {
    int codedRate;
    int channels;
};

void PrintTo(const ToneCase& c, std::ostream* os) { *os << c.codedRate << " Hz, " << c.channels << " channels"; }

class AacTone : public testing::TestWithParam<ToneCase> {};

// Up to 24 kHz the decoder adds the doubled band of implicit SBR and gives mono as two channels: whatever it
// reports, a second of a 440 Hz tone, one frame to a record as the recorder stores it, plays a second at 440 Hz at
// the rate the state gives.
TEST_P(AacTone, ASecondOfToneLastsASecondAtItsPitch) {
    const ToneCase& c = GetParam();
    const std::vector<uint8_t> stream = EncodeTone(c.codedRate, c.channels, 440, 1);
    ASSERT_FALSE(stream.empty());
    AacDecodeState state;
    std::vector<int16_t> played;
    for (const std::vector<uint8_t>& record : synthetic::SplitAdtsFrames(stream)) {
        const std::vector<int16_t> samples = ToSamples(PlayRecord(record, AacDecodeState::kCapacity, state));
        played.insert(played.end(), samples.begin(), samples.end());
    }
    ASSERT_GT(state.sampleRate, 0u);
    const double rate = state.sampleRate;
    // The encoder's lead-in and the last frame's padding: a frame or two either side of the second.
    const double seconds = double(played.size()) / rate;
    const double frameSeconds = 1024.0 / c.codedRate;
    EXPECT_NEAR(seconds, 1.0, 2 * frameSeconds) << state.sampleRate << " Hz";
    const double hertz = Pitch(played, rate);
    std::printf("%d Hz, %d channels: played at %u Hz, %.3f s, %.1f Hz\n", c.codedRate, c.channels, state.sampleRate,
                seconds, hertz);
    EXPECT_NEAR(hertz, 440, 5) << state.sampleRate << " Hz";
}

INSTANTIATE_TEST_SUITE_P(RatesAndChannels, AacTone,
                         testing::Values(ToneCase{8000, 1}, ToneCase{8000, 2}, ToneCase{16000, 1}, ToneCase{16000, 2},
                                         ToneCase{24000, 1}, ToneCase{24000, 2}, ToneCase{32000, 1},
                                         ToneCase{32000, 2}, ToneCase{48000, 1}, ToneCase{48000, 2}),
                         [](const auto& info) {
                             return std::to_string(info.param.codedRate) + "Hz" +
                                    (info.param.channels == 1 ? "Mono" : "Stereo");
                         });

struct Tone {
    int rate;
    int channels;
    int hertz;
};

constexpr double kToneSeconds = 0.3;  // the frames of one tone decode within the buffer at every rate here
constexpr int kBlockRoom = 6144;      // a block of the audio thread

using Frames = std::vector<std::vector<uint8_t>>;

Frames ToneFrames(const Tone& tone) {
    return synthetic::SplitAdtsFrames(EncodeTone(tone.rate, tone.channels, tone.hertz, kToneSeconds));
}

std::vector<uint8_t> Joined(const Frames& frames) {
    std::vector<uint8_t> joined;
    for (const std::vector<uint8_t>& frame : frames) joined.insert(joined.end(), frame.begin(), frame.end());
    return joined;
}

// What is wrong with the headers of the second tone's frames.
enum class Damage { None, RateChangesEveryFrame, Rate96kHz, Rate7350Hz, NoRate, CrcPresent, AbsurdLength };

void SetRateIndex(std::vector<uint8_t>& frame, int index) {
    frame[2] = uint8_t((frame[2] & 0xC3) | index << 2);
}

void Spoil(Frames& frames, Damage damage) {
    for (size_t i = 0; i < frames.size(); ++i) {
        std::vector<uint8_t>& frame = frames[i];
        switch (damage) {
            case Damage::None: break;
            case Damage::RateChangesEveryFrame:
                if (i % 2 == 0) SetRateIndex(frame, 11);  // 8 kHz, the others keep their own
                break;
            case Damage::Rate96kHz: SetRateIndex(frame, 0); break;
            case Damage::Rate7350Hz: SetRateIndex(frame, 12); break;
            case Damage::NoRate: SetRateIndex(frame, 13); break;
            case Damage::CrcPresent: frame[1] &= 0xFE; break;
            case Damage::AbsurdLength:
                frame[3] |= 0x03;
                frame[4] = 0xFF;
                frame[5] |= 0xE0;
                break;
        }
    }
}

// How the frames of the two tones are put in records.
enum class Layout { FramePerRecord, RecordPerTone, OneRecord };

std::vector<std::vector<uint8_t>> Records(const Frames& first, const Frames& second, Layout layout) {
    switch (layout) {
        case Layout::FramePerRecord: {
            Frames records = first;
            records.insert(records.end(), second.begin(), second.end());
            return records;
        }
        case Layout::RecordPerTone: return {Joined(first), Joined(second)};
        case Layout::OneRecord: return {Concatenate(Joined(first), Joined(second))};
    }
    return {};
}

// Sound handed out in a row at one rate.
struct Heard {
    uint32_t rate;
    std::vector<int16_t> samples;
};

// Offers the records the way the audio thread does, a block's room at a time and the unconsumed rest of a record
// again, and gathers what is handed out by the rate the state gives with it.
std::vector<Heard> PlayRecords(const std::vector<std::vector<uint8_t>>& records, AacDecodeState& state) {
    std::vector<Heard> heard;
    std::vector<uint8_t> block(kBlockRoom);
    for (const std::vector<uint8_t>& record : records) {
        size_t offset = 0;
        for (int call = 0; offset < record.size(); ++call) {
            if (call == 100) {
                ADD_FAILURE() << "record never consumed";
                return heard;
            }
            int outBytes = kBlockRoom;
            const int rest = static_cast<int>(record.size() - offset);
            const int consumed =
                DecodeAudioFrame(block.data(), outBytes, record.data() + offset, rest, kPacketAac, 0, state);
            EXPECT_TRUE(consumed > 0 || outBytes == kBlockRoom) << "a call that consumes nothing fills the block";
            EXPECT_LE(consumed, rest);
            offset += size_t(std::clamp(consumed, 0, rest));
            if (outBytes == 0) continue;
            if (heard.empty() || heard.back().rate != state.sampleRate) heard.push_back({state.sampleRate, {}});
            const std::vector<int16_t> samples = ToSamples({block.begin(), block.begin() + outBytes});
            heard.back().samples.insert(heard.back().samples.end(), samples.begin(), samples.end());
        }
    }
    return heard;
}

// A tone is heard whole at its pitch when it plays at the rate given with it: all that a decoder opened at its
// first frame makes of it.
void ExpectWholeTone(const Heard& heard, const Tone& tone, const Frames& frames) {
    AacDecodeState alone;
    const std::vector<int16_t> expected = ToSamples(PlayRecord(Joined(frames), AacDecodeState::kCapacity, alone));
    EXPECT_EQ(heard.rate, alone.sampleRate);
    EXPECT_EQ(heard.samples.size(), expected.size());
    EXPECT_TRUE(heard.samples == expected) << "not what the tone decodes to alone";
    const double frameSeconds = 1024.0 / tone.rate;
    EXPECT_NEAR(double(heard.samples.size()) / heard.rate, kToneSeconds, frameSeconds);
    EXPECT_NEAR(Pitch(heard.samples, heard.rate), tone.hertz, 5);
}

struct ChangeCase {
    const char* name;
    Tone first;
    Tone second;
    Layout layout;
    Damage damage = Damage::None;
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class AacConfigurationChange : public testing::TestWithParam<ChangeCase> {};

// A tone follows another of another rate, channel count or header: each is decoded on a decoder opened for it at
// its first frame and heard whole at its own pitch, with the rate it is handed out with. A second tone whose headers
// the decoder refuses or whose rate changes every frame (each frame then opens a decoder, which holds it back) is
// not heard at all, and is consumed.
TEST_P(AacConfigurationChange, EachToneIsHeardWholeAtItsPitch) {
    const ChangeCase& c = GetParam();
    const Frames first = ToneFrames(c.first);
    Frames second = ToneFrames(c.second);
    ASSERT_GE(first.size(), 4u) << "the ffmpeg tool could not make the tones";
    ASSERT_GE(second.size(), 4u) << "the ffmpeg tool could not make the tones";
    Spoil(second, c.damage);

    AacDecodeState state;
    const std::vector<Heard> heard = PlayRecords(Records(first, second, c.layout), state);

    const size_t tones = c.damage == Damage::None ? 2 : 1;
    ASSERT_EQ(heard.size(), tones) << "runs of sound at one rate";
    ExpectWholeTone(heard[0], c.first, first);
    if (tones == 2) ExpectWholeTone(heard[1], c.second, second);
}

constexpr Tone k16kMono{16000, 1, 440};
constexpr Tone k48kStereo{48000, 2, 660};
constexpr Tone k8kMono{8000, 1, 660};
constexpr Tone k16kMonoHigher{16000, 1, 660};

INSTANTIATE_TEST_SUITE_P(
    Cases, AacConfigurationChange,
    testing::Values(
        ChangeCase{"16kHzMonoThen48kHzStereoFramePerRecord", k16kMono, k48kStereo, Layout::FramePerRecord},
        ChangeCase{"16kHzMonoThen48kHzStereoRecordPerTone", k16kMono, k48kStereo, Layout::RecordPerTone},
        ChangeCase{"16kHzMonoThen48kHzStereoInOneRecord", k16kMono, k48kStereo, Layout::OneRecord},
        ChangeCase{"16kHzThen8kHzFramePerRecord", k16kMono, k8kMono, Layout::FramePerRecord},
        ChangeCase{"16kHzThen8kHzRecordPerTone", k16kMono, k8kMono, Layout::RecordPerTone},
        ChangeCase{"16kHzThen8kHzInOneRecord", k16kMono, k8kMono, Layout::OneRecord},
        ChangeCase{"HeaderRateChangingEveryFrameFramePerRecord", k16kMono, k16kMonoHigher, Layout::FramePerRecord,
                   Damage::RateChangesEveryFrame},
        ChangeCase{"HeaderRateChangingEveryFrameInOneRecord", k16kMono, k16kMonoHigher, Layout::OneRecord,
                   Damage::RateChangesEveryFrame},
        ChangeCase{"HeaderRate96kHzInOneRecord", k16kMono, k16kMonoHigher, Layout::OneRecord, Damage::Rate96kHz},
        ChangeCase{"HeaderRate7350HzInOneRecord", k16kMono, k16kMonoHigher, Layout::OneRecord, Damage::Rate7350Hz},
        ChangeCase{"HeaderRateIndexOfNoRateInOneRecord", k16kMono, k16kMonoHigher, Layout::OneRecord, Damage::NoRate},
        ChangeCase{"CrcPresentInOneRecord", k16kMono, k16kMonoHigher, Layout::OneRecord, Damage::CrcPresent},
        ChangeCase{"AbsurdLengthInOneRecord", k16kMono, k16kMonoHigher, Layout::OneRecord, Damage::AbsurdLength}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

// The synthetic cards loop their AAC frames: the tone goes on round the loop as it does within it, with no
// stretch of silence where the last frame is followed by the first (a priming frame there would be one).
TEST(AacLowRate, TheLoopedFixtureHoldsTheToneInEveryTenthOfASecond) {
    const audiotest::SoundRecording recording(synthetic::SoundCodec::Aac, 8);
    const std::vector<int16_t> samples = recording.Decoded();
    const size_t window = recording.DecoderRate() / 10;
    ASSERT_GT(samples.size(), 70 * window);
    // The decoder's own start-up delay comes first.
    for (size_t from = window; from + window <= samples.size(); from += window) {
        const auto loudest = std::max_element(samples.begin() + std::ptrdiff_t(from),
                                              samples.begin() + std::ptrdiff_t(from + window),
                                              [](int16_t a, int16_t b) { return std::abs(a) < std::abs(b); });
        EXPECT_GT(std::abs(*loudest), 2000) << "no tone " << from / window << " tenths of a second in";
    }
}

}  // namespace
}  // namespace engine
