// The reader thread playing synthetic cards: what each rate queues, seeks, direction changes, the end of the
// list and the hold-back.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>

#include "engine/audio/audio_ctx.h"
#include "engine/card/card_dates.h"
#include "engine/source/page_trailers.h"
#include "tests/engine/source/source_fixture.h"
#include "tests/support/sleep_gate.h"

namespace {

using sourcetest::CardEngine;
using sourcetest::QueueConsumer;
using sourcetest::Taken;
using synthetic::CardLayout;

const std::string kDiskSource = "vtr2://" + std::to_string(sourcetest::kTestDisk);

int CountType(const std::vector<Taken>& taken, int32_t type) {
    return int(std::count_if(taken.begin(), taken.end(), [type](const Taken& t) { return t.type == type; }));
}

std::vector<Taken> Frames(const std::vector<Taken>& taken) {
    std::vector<Taken> frames;
    std::copy_if(taken.begin(), taken.end(), std::back_inserter(frames), [](const Taken& t) {
        return t.type == engine::kPacketKeyFrame || t.type == engine::kPacketFrame;
    });
    return frames;
}

// Starts playback at `rate`; backwards from the end of the last recording.
void Play(CardEngine& card, double rate) {
    ASSERT_NE(card.Open(kDiskSource), nullptr);
    card.engine->playRate.store(rate);
    if (rate < 0) card.engine->Seek(sourcetest::LocalSeconds(card.card.recordings.back().endSeconds));
    ASSERT_TRUE(sourcetest::StartReader(*card.engine, nullptr, 0));
}

// A whole card played at each rate with a consumer that takes every record: which frames reach the queues.
TEST(Reader, PlaysAWholeCardAtEveryRate) {
    struct Case {
        CardLayout layout;
        double rate;
    };
    const Case cases[] = {{CardLayout::Pages64K, 1.0},      {CardLayout::Pages64K, 0.5},
                          {CardLayout::Pages64K, 2.0},      {CardLayout::Pages64K, 8.0},
                          {CardLayout::Pages64K, -1.0},     {CardLayout::Pages16K1024, 1.0},
                          {CardLayout::Pages16K1024, 8.0},  {CardLayout::Pages16K1024, -1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << int(c.layout) << " rate " << c.rate);
        CardEngine card(sourcetest::ThreeRecordings(c.layout));
        const sourcetest::FrameCounts counts = sourcetest::CountFrames(card.card);
        const bool normal = c.rate == 1.0;
        Play(card, c.rate);
        QueueConsumer consumer(*card.engine, normal);
        ASSERT_TRUE(consumer.WaitForEnd(20000));
        card.engine->StopEngine();

        const bool keyOnly = c.rate < 0 || c.rate >= 2.0;
        for (int channel = 0; channel < 2; ++channel) {
            const std::vector<Taken> frames = Frames(consumer.Video(channel));
            ASSERT_FALSE(frames.empty());
            EXPECT_EQ(frames.front().type, engine::kPacketKeyFrame);
            EXPECT_EQ(CountType(frames, engine::kPacketKeyFrame), counts.keyFrames[channel]);
            EXPECT_EQ(CountType(frames, engine::kPacketFrame), keyOnly ? 0 : counts.otherFrames[channel]);
            for (size_t i = 1; i < frames.size(); ++i) {
                const bool inOrder = c.rate > 0 ? frames[i - 1].timeUs <= frames[i].timeUs
                                                : frames[i - 1].timeUs >= frames[i].timeUs;
                EXPECT_TRUE(inOrder) << i;
            }
            EXPECT_EQ(consumer.Video(channel).back().type, engine::kPacketEndOfStream);
        }
        // One trailer record per page, all on channel 0.
        EXPECT_EQ(CountType(consumer.Video(0), engine::kPacketPageTrailer), sourcetest::PageCount(card.card));
        EXPECT_EQ(CountType(consumer.Video(1), engine::kPacketPageTrailer), 0);
        // Sound only at the normal rate forward, all of channel 0's.
        EXPECT_EQ(int(consumer.Audio().size()), normal ? counts.soundFrames[0] : 0);
        EXPECT_EQ(card.engine->audioQueue[0]->Count(), 0);
    }
}

TEST(Reader, QueuesNoSoundWithoutAnAudioThread) {
    CardEngine card(sourcetest::ThreeRecordings());
    ASSERT_NE(card.Open(kDiskSource), nullptr);
    ASSERT_TRUE(sourcetest::StartReader(*card.engine, nullptr, 0, false));
    QueueConsumer consumer(*card.engine, false);
    ASSERT_TRUE(consumer.WaitForEnd(20000));
    EXPECT_EQ(card.engine->audioQueue[0]->Count(), 0);
}

struct SeekCase {
    const char* name;
    int64_t target;      // wall-clock seconds
    int64_t fractionUs;  // into the target second: the position of a picture there; 0 for the second itself
    int64_t pageFrom;    // the page the seek settles on is dated within [pageFrom, pageTo]; nothing before it is read
    int64_t pageTo;
    bool prerolled;      // the position lies in the recording: frames before it are decoded, not shown
};

// A seek settles a little before its position, so that the key frame the position's picture is decoded from is
// read too. The frames before the position are marked to be decoded only, and their sound is left out.
TEST(Reader, SeeksInsideARecordingAndIntoGaps) {
    synthetic::CardRequest request = sourcetest::ThreeRecordings(CardLayout::Pages16K1024);
    for (auto& recording : request.recordings) recording.seconds = 10;
    const int64_t start0 = request.recordings[0].start;
    const int64_t start1 = request.recordings[1].start;
    const SeekCase cases[] = {
        {"inside, at a second", start1 + 5, 0, start1 + 1, start1 + 3, true},
        {"inside, at a picture within a second", start1 + 5, 500'000, start1 + 1, start1 + 3, true},
        {"gap, near the earlier end", start0 + 10 + 30, 0, start0 + 7, start0 + 10, false},
        {"gap, near the later start", start1 - 20, 0, start1, start1, false},
    };
    for (const SeekCase& c : cases) {
        SCOPED_TRACE(c.name);
        CardEngine card(request);
        ASSERT_NE(card.Open(kDiskSource), nullptr);
        const uint64_t positionUs = uint64_t(c.target * 1'000'000 + c.fractionUs);
        card.engine->Seek(engine::SeekPosition{sourcetest::LocalSeconds(c.target), c.fractionUs == 0 ? 0 : positionUs});
        ASSERT_TRUE(sourcetest::StartReader(*card.engine, nullptr, 0));
        QueueConsumer consumer(*card.engine, true);
        ASSERT_TRUE(consumer.WaitForEnd(20000));
        EXPECT_EQ(card.engine->seekTime.load(), 0);
        const std::vector<Taken> frames = Frames(consumer.Video(0));
        ASSERT_FALSE(frames.empty());
        EXPECT_GE(frames.front().time, uint32_t(sourcetest::LocalSeconds(c.pageFrom)));
        if (!c.prerolled) {
            // A trailer record carries the time and sequence of the page read before it: the second page's tells
            // where reading began. (Before a position, each key frame drops the records queued before it, trailers
            // too, and its page's trailer goes ahead of it as well as behind the page's frames: one page's two
            // records count once.)
            std::vector<Taken> trailers;
            for (const Taken& t : consumer.Video(0)) {
                if (t.type != engine::kPacketPageTrailer) continue;
                if (trailers.empty() || trailers.back().pageSeq != t.pageSeq) trailers.push_back(t);
            }
            ASSERT_GT(trailers.size(), 1u);
            EXPECT_GE(trailers[1].time, uint32_t(sourcetest::LocalSeconds(c.pageFrom)));
            EXPECT_LE(trailers[1].time, uint32_t(sourcetest::LocalSeconds(c.pageTo)));
            // Nothing from before that page reaches the queue.
            EXPECT_GE(frames.front().time, trailers[1].time);
        }

        // Decoded only: exactly the frames before the position. The first one shown is decoded from the key
        // frame before it, with every frame in between (ten a second).
        for (const Taken& frame : frames) EXPECT_EQ(frame.preroll, c.prerolled && frame.timeUs < positionUs);
        const auto shown = std::find_if(frames.begin(), frames.end(), [](const Taken& t) { return !t.preroll; });
        ASSERT_NE(shown, frames.end());
        const auto key = std::find_if(std::make_reverse_iterator(shown + 1), frames.rend(),
                                      [](const Taken& t) { return t.type == engine::kPacketKeyFrame; });
        ASSERT_NE(key, frames.rend());
        EXPECT_EQ(shown - (key.base() - 1), int64_t(shown->timeUs - key->timeUs) / 100'000);
        if (c.prerolled) {
            EXPECT_GE(shown->timeUs, positionUs);
            EXPECT_LT(shown->timeUs, positionUs + 100'000);
            // The sound starts at the position too.
            ASSERT_FALSE(consumer.Audio().empty());
            EXPECT_GE(consumer.Audio().front().timeUs, positionUs);
            EXPECT_LT(consumer.Audio().front().timeUs, positionUs + 100'000);
        }
    }
}

// One long recording: more records than the reader lets into a queue.
synthetic::CardRequest LongRecording() {
    synthetic::CardRequest request = sourcetest::ThreeRecordings();
    request.pagesPerBlock = 128;
    request.recordings.resize(1);
    request.recordings[0].seconds = 90;
    return request;
}

TEST(Reader, HoldsBackAtFiveHundredRecordsUntilStoppedOrSought) {
    CardEngine card(LongRecording());
    const int64_t start = card.card.recordings[0].startSeconds;
    Play(card, 1.0);
    engine::CVBuffer2& queue = *card.engine->videoQueue[0];
    ASSERT_TRUE(sourcetest::WaitUntil([&] { return queue.Count() > engine::kQueueHoldBackRecords; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int32_t held = card.engine->bytesRead[0].load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(card.engine->bytesRead[0].load(), held);
    EXPECT_LE(queue.Count(), engine::kQueueHoldBackRecords + 5);

    // A seek gets through at once.
    card.engine->Seek(sourcetest::LocalSeconds(start + 20));
    ASSERT_TRUE(sourcetest::WaitUntil([&] { return card.engine->seekTime.load() == 0; }, 5000));
    ASSERT_TRUE(sourcetest::WaitUntil([&] { return queue.Count() > engine::kQueueHoldBackRecords; }));

    // So does a stop: the reader is gone when StopEngine returns, long before its time-out.
    const auto before = std::chrono::steady_clock::now();
    card.engine->StopEngine();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
    const int32_t stopped = card.engine->bytesRead[0].load();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(card.engine->bytesRead[0].load(), stopped);
    EXPECT_TRUE(sourcetest::StartReader(*card.engine, nullptr, 0));
}

// The trailers of a recording's pages in host order, as the card holds them.
std::vector<engine::PageTrailer> PageTrailers(const CardEngine& card, const synthetic::WrittenRecording& recording) {
    const engine::CardGeometry& geometry = card.card.geometry;
    platform::RawDisk image;
    EXPECT_TRUE(image.OpenFile(card.image, platform::DiskAccess::ReadOnly));
    std::vector<uint8_t> raw(geometry.pageBytes - geometry.payloadBytes);
    std::vector<engine::PageTrailer> trailers;
    for (uint32_t page = 0; page <= recording.lastPage - recording.firstPage; ++page) {
        const uint64_t offset = card.card.PageOffset(recording.dataOffset, page) + geometry.payloadBytes;
        EXPECT_TRUE(image.ReadAt(offset, raw.data(), raw.size()));
        trailers.push_back(engine::HostTrailer(raw.data(), geometry, false));
    }
    return trailers;
}

// The media times of the recording's channel-0 video frames, in the order the card holds them.
std::vector<uint64_t> ChannelZeroFrameTimes(const synthetic::WrittenRecording& recording) {
    std::vector<uint64_t> times;
    for (const engine::FrameHeader& frame : recording.frames) {
        if (frame.type == engine::kFrameTypeVideo && frame.channel == 0) times.push_back(frame.microseconds);
    }
    return times;
}

// A seek to a position the reader has read far beyond steps back over the pages read ahead, judging each by its
// trailer: it settles on the last page dated no later than two seconds before the position and plays on from
// there, every frame whole and in order. A rejected page on the way cancels the seek: play goes on after it. The
// pages read ahead are judged by the trailers read then, and not read again: one whose trailer was damaged only
// since leaves the seek where it would have settled.
TEST(Reader, SeeksBackOverThePagesReadAhead) {
    enum class Damage { None, BeforePlay, AfterReadAhead };
    const struct {
        const char* name;
        Damage damage;
    } cases[] = {{"every page valid", Damage::None},
                 {"a rejected page on the way", Damage::BeforePlay},
                 {"a page on the way damaged after it was read ahead", Damage::AfterReadAhead}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CardEngine card(LongRecording());
        const synthetic::WrittenRecording& recording = card.card.recordings[0];
        const std::vector<engine::PageTrailer> trailers = PageTrailers(card, recording);
        const auto firstPageFrom = [&](int64_t wallClockSeconds) {
            const auto page = std::find_if(trailers.begin(), trailers.end(), [&](const engine::PageTrailer& t) {
                return engine::LocalTimeFromDateBytes(t.date()) >= sourcetest::LocalSeconds(wallClockSeconds);
            });
            return size_t(page - trailers.begin());
        };
        const int64_t target = recording.startSeconds + 20;
        const size_t damaged = firstPageFrom(target + 5);
        ASSERT_LT(damaged + 1, trailers.size());
        const auto damage = [&] {
            platform::RawDisk image;
            ASSERT_TRUE(image.OpenFile(card.image, platform::DiskAccess::ReadWrite));
            const uint64_t trailer =
                card.card.PageOffset(recording.dataOffset, uint32_t(damaged)) + card.card.geometry.payloadBytes;
            const uint8_t zeros[4] = {};
            ASSERT_TRUE(image.WriteAt(trailer + 0x004, zeros, sizeof zeros));  // sequence 0
        };
        if (c.damage == Damage::BeforePlay) damage();
        const size_t settled = c.damage == Damage::BeforePlay ? damaged + 1 : firstPageFrom(target - 1) - 1;

        Play(card, 1.0);
        engine::CVBuffer2& queue = *card.engine->videoQueue[0];
        ASSERT_TRUE(sourcetest::WaitUntil([&] { return queue.Count() > engine::kQueueHoldBackRecords; }));
        ASSERT_GT(card.engine->source.curTime.load(), sourcetest::LocalSeconds(target + 10));
        if (c.damage == Damage::AfterReadAhead) damage();
        card.engine->Seek(sourcetest::LocalSeconds(target));
        ASSERT_TRUE(sourcetest::WaitUntil([&] { return card.engine->seekTime.load() == 0; }, 5000));
        ASSERT_TRUE(sourcetest::WaitUntil([&] { return queue.Count() > engine::kQueueHoldBackRecords; }));
        const std::vector<Taken> frames = Frames(sourcetest::DrainVideo(*card.engine, 0));
        {
            // The pages played since the seek gave their samples in order: the first page played gave the first.
            engine::CSourceBoxCtx& source = card.engine->source;
            std::lock_guard guard(source.telemetryLock.lock);
            const engine::PageTrailer& first = trailers[settled];
            ASSERT_EQ(source.sampleBase, 0);
            ASSERT_GE(source.sampleX.size(), first.usableSampleCount());
            for (size_t i = 0; i < first.usableSampleCount(); ++i) {
                EXPECT_EQ(source.sampleX[i], first.sample(i).x) << i;
                EXPECT_EQ(source.sampleZ[i], first.sample(i).z) << i;
            }
        }
        card.engine->StopEngine();

        // Played on from the settled page, the page damaged since is rejected when it is read: the frames are
        // compared up to a second before it.
        const uint64_t comparedUntil =
            c.damage == Damage::AfterReadAhead ? uint64_t(target + 4) * 1'000'000 : UINT64_MAX;
        const std::vector<uint64_t> onCard = ChannelZeroFrameTimes(recording);
        ASSERT_FALSE(frames.empty());
        const auto from = std::find(onCard.begin(), onCard.end(), frames.front().timeUs);
        ASSERT_GE(onCard.end() - from, int64_t(frames.size()));
        for (size_t i = 0; i < frames.size() && frames[i].timeUs < comparedUntil; ++i)
            EXPECT_EQ(frames[i].timeUs, from[int64_t(i)]) << i;
        const uint64_t position = uint64_t(target) * 1'000'000;
        for (const Taken& frame : frames) EXPECT_EQ(frame.preroll, frame.timeUs < position);
    }
}

// A second seek to the place the reader has just settled on, asked while it still queues that place's first frames
// (as the end of a pause asks again for the seek still pending), is served like the first: a video thread drops what
// it takes while a seek is pending, so the place is queued again from its first frame, every frame once and in order.
TEST(Reader, ServesASecondSeekToThePlaceItHasJustSettledOn) {
    engine::EngineOptions options;
    // The pause after each queued frame keeps the reader on the page it settled on.
    options.asyncDelayTime = [] { return 20; };
    CardEngine card(LongRecording(), "Europe/Berlin", options);
    const synthetic::WrittenRecording& recording = card.card.recordings[0];
    const int32_t target = int32_t(sourcetest::LocalSeconds(recording.startSeconds));
    Play(card, 1.0);
    engine::CQlpCtrl& engine = *card.engine;
    engine::CVBuffer2& queue = *engine.videoQueue[0];
    ASSERT_TRUE(sourcetest::WaitUntil([&] { return queue.Count() > 0; }));
    engine.Seek(target);
    ASSERT_TRUE(sourcetest::WaitUntil([&] { return engine.seekTime.load() == 0 && queue.Count() > 0; }, 5000));
    engine.Seek(target);
    // The video thread drops what it takes while the seek is pending.
    sourcetest::DrainVideo(engine, 0);
    ASSERT_NE(engine.seekTime.load(), 0) << "the reader settled before the queue was emptied";
    ASSERT_TRUE(sourcetest::WaitUntil([&] { return engine.seekTime.load() == 0; }, 5000));
    ASSERT_TRUE(sourcetest::WaitUntil([&] { return queue.Count() >= 6; }));
    const std::vector<Taken> frames = Frames(sourcetest::DrainVideo(engine, 0));
    engine.StopEngine();

    const std::vector<uint64_t> onCard = ChannelZeroFrameTimes(recording);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front().type, engine::kPacketKeyFrame);
    ASSERT_GE(onCard.size(), frames.size());
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].timeUs, onCard[i]) << i;
}

TEST(Reader, ASourceIsNotClosedOrReopenedBeforeAReaderThatOutlivedItsStopReturns) {
    // The extra delay setting makes the reader sleep after each record it queues, with the page's record in hand;
    // the gate makes the first of those sleeps last.
    engine::EngineOptions options;
    options.asyncDelayTime = [] { return 1; };
    CardEngine card(sourcetest::ThreeRecordings(), "Europe/Berlin", options);
    ASSERT_NE(card.Open(kDiskSource), nullptr);
    // A second card with an index of another size, whose opening reallocates the records.
    synthetic::CardRequest larger = sourcetest::ThreeRecordings();
    larger.blockCount = 40;
    const synthetic::SyntheticCard other = synthetic::WriteCardImage(larger, card.folder / "other.img");
    const synthetic::DiskImageRegistration otherDisk(sourcetest::kTestDisk + 1, card.folder / "other.img");
    engine::CQlpCtrl& engine = *card.engine;
    std::optional<testsupport::SleepGate> gate;
    gate.emplace(std::chrono::seconds(2));
    ASSERT_TRUE(sourcetest::StartReader(engine, nullptr, 0));
    ASSERT_TRUE(gate->WaitForHeldSleep());
    engine.running.store(0);
    engine.source.Stop(1);
    engine.OpenSource(("vtr2://" + std::to_string(otherDisk.diskNumber())).c_str());
    engine::IndexRecord* first = engine.source.OpenIndex();
    gate.reset();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(engine.source.indexCapacity, 40u);
    EXPECT_EQ(first->firstPage(), other.recordings[0].firstPage);
}

// Pops one record of the channel's video queue, if there is one, onto `taken`.
void TakeOne(engine::CQlpCtrl& engine, int channel, std::vector<Taken>& taken) {
    engine::OwnedFramePacket packet;
    if (!engine.videoQueue[size_t(channel)]->Pop(packet)) return;
    const engine::FramePacket& r = packet.record;
    taken.push_back({r.type, r.channel, r.time, r.pageSeq, r.rate, r.timeUs});
}

TEST(Reader, TurnsToKeyFramesBackwardsWhenTheDirectionChanges) {
    CardEngine card(LongRecording());
    Play(card, 1.0);
    engine::CQlpCtrl& engine = *card.engine;
    ASSERT_TRUE(sourcetest::WaitUntil([&] { return engine.videoQueue[0]->Count() > engine::kQueueHoldBackRecords; }));
    engine.ChangeRate(-1.0);
    // Records are taken one at a time, the way a video thread makes room, only until the reader has turned; the
    // record taken last may already be one of the new direction.
    std::vector<Taken> taken;
    std::vector<Taken> otherChannel;
    ASSERT_TRUE(sourcetest::WaitUntil([&] {
        TakeOne(engine, 0, taken);
        TakeOne(engine, 1, otherChannel);
        return engine.appliedRate.load() < 0;
    }));
    const size_t takenBeforeTurn = Frames(taken).size();
    ASSERT_TRUE(sourcetest::WaitUntil(
        [&] {
            const std::vector<Taken> drained = sourcetest::DrainVideo(engine, 1);
            return std::any_of(drained.begin(), drained.end(),
                               [](const Taken& t) { return t.type == engine::kPacketEndOfStream; });
        },
        30000));
    const std::vector<Taken> rest = sourcetest::DrainVideo(engine, 0);
    taken.insert(taken.end(), rest.begin(), rest.end());
    ASSERT_EQ(taken.back().type, engine::kPacketEndOfStream);

    // What was taken is the start of the forward stream, then the key frames from where the reader turned, one by
    // one down to the first.
    std::vector<uint64_t> forward;
    std::vector<uint64_t> keys;
    for (const engine::FrameHeader& frame : card.card.recordings[0].frames) {
        if (frame.type != engine::kFrameTypeVideo || frame.channel != 0) continue;
        forward.push_back(frame.microseconds);
        if (engine::IsKeyFrameSubtype(frame.subtype)) keys.push_back(frame.microseconds);
    }
    const std::vector<Taken> frames = Frames(taken);
    const auto splitsAt = [&](size_t turn) {
        const size_t back = frames.size() - turn;
        if (turn > forward.size() || back > keys.size()) return false;
        for (size_t i = 0; i < turn; ++i) {
            if (frames[i].timeUs != forward[i]) return false;
        }
        for (size_t i = 0; i < back; ++i) {
            if (frames[turn + i].timeUs != keys[back - 1 - i]) return false;
        }
        return true;
    };
    size_t turn = frames.size() + 1;
    for (size_t candidate = 0; candidate <= frames.size() && turn > frames.size(); ++candidate) {
        if (splitsAt(candidate)) turn = candidate;
    }
    ASSERT_LE(turn, frames.size()) << "not the start of the forward frames followed by the key frames backwards";
    // The forward frames still queued when the reader turned were dropped with the turn.
    EXPECT_LE(turn, takenBeforeTurn);
    EXPECT_GT(frames.size() - turn, 3u);
    EXPECT_EQ(frames.back().time, uint32_t(sourcetest::LocalSeconds(card.card.recordings[0].startSeconds)));

    // Trailer records carry the rate of the page before them: a negative one only comes after the turn.
    std::vector<uint32_t> pages;
    for (const Taken& t : taken) {
        if (t.type == engine::kPacketPageTrailer && t.rate < 0) pages.push_back(t.pageSeq);
    }
    ASSERT_GT(pages.size(), 1u);
    for (size_t i = 1; i < pages.size(); ++i) EXPECT_EQ(pages[i], pages[i - 1] - 1);
}

TEST(Reader, ReadsNothingAfterTheEndOfTheListUntilASeek) {
    CardEngine card(sourcetest::ThreeRecordings());
    Play(card, 1.0);
    QueueConsumer consumer(*card.engine, false);
    ASSERT_TRUE(consumer.WaitForEnd(20000));
    EXPECT_EQ(CountType(consumer.Video(0), engine::kPacketEndOfStream), 1);
    EXPECT_EQ(CountType(consumer.Video(1), engine::kPacketEndOfStream), 1);
    const int32_t bytes = card.engine->bytesRead[0].load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(card.engine->bytesRead[0].load(), bytes);
    EXPECT_TRUE(Frames(sourcetest::DrainVideo(*card.engine, 0)).empty());

    consumer.Forget();
    const int64_t start = card.card.recordings[1].startSeconds;
    card.engine->Seek(sourcetest::LocalSeconds(start));
    ASSERT_TRUE(consumer.WaitForEnd(20000));
    const std::vector<Taken> frames = Frames(consumer.Video(0));
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front().time, uint32_t(sourcetest::LocalSeconds(start)));
}

TEST(Reader, SeeksAgainAfterPlayingBackToTheStart) {
    CardEngine card(sourcetest::ThreeRecordings());
    Play(card, -1.0);
    QueueConsumer consumer(*card.engine, false);
    ASSERT_TRUE(consumer.WaitForEnd(20000));
    consumer.Forget();
    card.engine->playRate.store(1.0);
    const int64_t start = card.card.recordings[0].startSeconds;
    card.engine->Seek(sourcetest::LocalSeconds(start));
    ASSERT_TRUE(consumer.WaitForEnd(20000));
    const std::vector<Taken> frames = Frames(consumer.Video(0));
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front().time, uint32_t(sourcetest::LocalSeconds(start)));
    EXPECT_EQ(int(frames.size()), sourcetest::CountFrames(card.card).keyFrames[0] +
                                      sourcetest::CountFrames(card.card).otherFrames[0]);
}

TEST(Reader, StartsAtTheEventPageOfTheChosenEntry) {
    synthetic::CardRequest request = sourcetest::ThreeRecordings(CardLayout::Pages16K1024);
    request.recordings[1].seconds = 10;
    request.recordings[1].events = {{6, 2, true}};
    CardEngine card(request);
    ASSERT_NE(card.Open(kDiskSource), nullptr);
    engine::IndexRecord* second = card.engine->source.NextIndexRecord(card.engine->source.OpenIndex());
    ASSERT_TRUE(sourcetest::StartReader(*card.engine, second, 1));
    QueueConsumer consumer(*card.engine, false);
    ASSERT_TRUE(consumer.WaitForEnd(20000));
    const std::vector<Taken> trailers = [&] {
        std::vector<Taken> t;
        for (const Taken& r : consumer.Video(0))
            if (r.type == engine::kPacketPageTrailer) t.push_back(r);
        return t;
    }();
    // The second trailer record carries the first page read.
    ASSERT_GT(trailers.size(), 1u);
    EXPECT_EQ(trailers[1].pageSeq, second->event(0).pageSequence);
}

// Page trailers are card input: fields out of range must not reach past the engine's arrays.
TEST(Reader, ToleratesTrailersWithOutOfRangeFields) {
    CardEngine card(sourcetest::ThreeRecordings());
    {
        platform::RawDisk image;
        ASSERT_TRUE(image.OpenFile(card.image, platform::DiskAccess::ReadWrite));
        const uint64_t trailer = card.card.recordings[0].dataOffset + card.card.geometry.payloadBytes;
        const uint8_t channel = 7;
        const uint8_t samples = 255;
        ASSERT_TRUE(image.WriteAt(trailer + 0x0E, &channel, 1));
        ASSERT_TRUE(image.WriteAt(trailer + 0x11, &samples, 1));
    }
    Play(card, 1.0);
    QueueConsumer consumer(*card.engine, false);
    ASSERT_TRUE(consumer.WaitForEnd(20000));
    // Read before the stop, which clears what the run gathered.
    const size_t samples = [&] {
        std::lock_guard guard(card.engine->source.telemetryLock.lock);
        return card.engine->source.sampleX.size();
    }();
    card.engine->StopEngine();
    // That page's bytes are counted for no channel; its samples stop at the 50 the trailer holds.
    const int32_t pageBytes = int32_t(card.card.geometry.pageBytes);
    EXPECT_EQ(card.engine->bytesRead[0].load(), (sourcetest::PageCount(card.card) - 1) * pageBytes);
    EXPECT_GE(samples, engine::kTrailerSampleSlots);
}

// A long play keeps the G-sensor lists to the newest samples, and the count dropped tells where a sample went.
TEST(Reader, GsensorListsKeepTheirNewestSamples) {
    std::vector<int> x, y, z;
    int32_t base = 0;
    for (int sample = 0; sample < 20; ++sample) {
        engine::DropOldSamples(x, y, z, base, 4);
        ASSERT_LT(x.size(), 8u) << "before sample " << sample;
        x.push_back(sample);
        y.push_back(100 + sample);
        z.push_back(200 + sample);
        for (int kept = base; kept <= sample; ++kept) {
            ASSERT_EQ(x[size_t(kept - base)], kept);
            ASSERT_EQ(z[size_t(kept - base)], 200 + kept);
        }
    }
    EXPECT_EQ(base, 12);  // dropped at 8 and 12 and 16 samples held, 4 each time
    EXPECT_EQ(y.front(), 112);
}

// Pages must carry a whole valid trailer; a plausible date alone does not make one.
TEST(Reader, RejectsNewFormatPagesWithoutAValidTrailer) {
    CardEngine card(sourcetest::ThreeRecordings());
    {
        platform::RawDisk image;
        ASSERT_TRUE(image.OpenFile(card.image, platform::DiskAccess::ReadWrite));
        const uint64_t trailer = card.card.recordings[1].dataOffset + card.card.geometry.payloadBytes;
        const uint8_t zeros[4] = {};
        ASSERT_TRUE(image.WriteAt(trailer + 0x004, zeros, sizeof zeros));  // sequence 0
    }
    const sourcetest::FrameCounts counts = sourcetest::CountFrames(card.card);
    Play(card, 1.0);
    QueueConsumer consumer(*card.engine, false);
    ASSERT_TRUE(consumer.WaitForEnd(20000));
    EXPECT_EQ(CountType(consumer.Video(0), engine::kPacketPageTrailer), sourcetest::PageCount(card.card) - 1);
    EXPECT_LT(int(Frames(consumer.Video(0)).size()), counts.keyFrames[0] + counts.otherFrames[0]);
}

// A record rejected from the index leaves a hole in the slot order; the others still play their own blocks.
TEST(Reader, PlaysEachRecordFromItsOwnSlot) {
    synthetic::CardRequest request = sourcetest::ThreeRecordings();
    request.recordings[0].indexStamp = request.formatStamp + 5;
    CardEngine card(request);
    Play(card, 1.0);
    QueueConsumer consumer(*card.engine, false);
    ASSERT_TRUE(consumer.WaitForEnd(20000));
    int expected = 0;
    for (size_t r = 1; r < 3; ++r) {
        for (const engine::FrameHeader& frame : card.card.recordings[r].frames)
            expected += frame.type == engine::kFrameTypeVideo && frame.channel == 0;
    }
    EXPECT_EQ(int(Frames(consumer.Video(0)).size()), expected);
}

}  // namespace

namespace {

// The start-up hands in "AsyncDelayTime" as an option that the reader and each video thread ask for as they
// start, so that a value changed in the settings applies to the next run.
TEST(Reader, AsksForTheDelayOptionAtEveryStart) {
    std::atomic<int> asked{0};
    engine::EngineOptions options;
    options.asyncDelayTime = [&] {
        asked.fetch_add(1);
        return 0;
    };
    CardEngine card(sourcetest::ThreeRecordings(), "Europe/Berlin", options);
    ASSERT_NE(card.Open(kDiskSource), nullptr);
    for (int run = 1; run <= 2; ++run) {
        ASSERT_TRUE(card.engine->StartPlayback(nullptr, 0));
        EXPECT_TRUE(sourcetest::WaitUntil([&] { return asked.load() == 3 * run; })) << asked.load();
        card.engine->StopEngine();
    }
}

// "AsyncDelayTime" comes from a file the user edits: whatever it holds, the reader's pause after a queued frame
// stays short, holds no queue's lock (the video thread pops meanwhile) and ends at a stop.
TEST(Reader, TheDelayOptionIsCutToAShortPauseOutsideTheQueueLock) {
    const std::pair<int32_t, int32_t> cases[] = {{-5, 0},    {0, 0},      {7, 7},
                                                 {100, 100}, {1000, 100}, {INT32_MAX, 100}};
    std::atomic<int32_t> setting{0};
    engine::EngineOptions options;
    options.asyncDelayTime = [&] { return setting.load(); };
    CardEngine card(sourcetest::ThreeRecordings(), "Europe/Berlin", options);
    ASSERT_NE(card.Open(kDiskSource), nullptr);
    for (const auto& [stored, pause] : cases) {
        SCOPED_TRACE(stored);
        setting.store(stored);
        ASSERT_TRUE(sourcetest::StartReader(*card.engine, nullptr, 0));
        engine::CVBuffer2& queue = *card.engine->videoQueue[0];
        EXPECT_TRUE(sourcetest::WaitUntil([&] { return queue.Count() > 0; }));
        EXPECT_TRUE(sourcetest::WaitUntil([&] {
            if (!queue.lock.try_lock()) return false;
            queue.lock.unlock();
            return true;
        }));
        card.engine->StopEngine();
        EXPECT_EQ(card.engine->source.asyncDelay, pause);
    }
}

TEST(Reader, StartPlaybackStartsTheChannelsAndTheReader) {
    CardEngine card(sourcetest::ThreeRecordings());
    ASSERT_NE(card.Open(kDiskSource), nullptr);
    card.engine->SetVolume(0, -3000);
    card.engine->SetVolume(1, -1200);
    ASSERT_TRUE(card.engine->StartPlayback(nullptr, 0));
    EXPECT_EQ(card.engine->running.load(), 1);
    EXPECT_EQ(card.engine->activeSource.load(), &card.engine->source);
    EXPECT_TRUE(card.engine->source.HasThreadHandle());
    EXPECT_EQ(card.engine->audioCtx[0]->dsVolume.load(), engine::kSilentVolume);
    EXPECT_EQ(card.engine->audioCtx[1]->dsVolume.load(), -1200);
    // Already running: nothing more is started.
    EXPECT_TRUE(card.engine->StartPlayback(nullptr, 0));
    card.engine->StopEngine();
    EXPECT_EQ(card.engine->activeSource.load(), nullptr);
    EXPECT_FALSE(card.engine->source.HasThreadHandle());
    EXPECT_TRUE(card.engine->source.playList.empty());
}

}  // namespace
