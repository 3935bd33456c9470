/*
 * Builds a synthetic card image on disk, runs an engine against it, and gives tests ways to
 * observe what the reader puts in the queues. CardEngine owns the image, its disk registration and
 * the engine; StartReader then starts the source on one record. Packets are taken either by
 * QueueConsumer on its own thread or by DrainVideo on the caller's thread. The counting helpers
 * derive expected totals from the written card, to compare with what was taken.
 */
#include "tests/engine/source/source_fixture.h"

#include <chrono>

#include "engine/card/card_dates.h"
#include "engine/audio/audio_ctx.h"
#include "engine/card/card_geometry.h"

namespace sourcetest {

// The time zone is set in the initializer list, so it is in force before the image is written. The
// image path is built from folder, so folder must be declared before image.
CardEngine::CardEngine(const synthetic::CardRequest& request, const std::string& zoneName,
                       engine::EngineOptions options)
    : zone("TZ", zoneName), image(folder / "card.img") {
    engine::LayoutIndex.store(request.layoutIndex);
    card = synthetic::WriteCardImage(request, image);
    disk = std::make_unique<synthetic::DiskImageRegistration>(kTestDisk, image);
    engine = std::make_unique<engine::CQlpCtrl>(std::move(options));
    engine->notifyWindow[0] = &messages;
    engine->source.layoutIndex = request.layoutIndex;
}

// The engine is stopped and destroyed here, while the disk registration, image and message sink it
// was given still exist. The layout index is process-wide, so it goes back to 0 for the next
// fixture.
CardEngine::~CardEngine() {
    engine->StopEngine();
    engine.reset();
    engine::LayoutIndex.store(0);
}

engine::IndexRecord* CardEngine::Open(const std::string& source) {
    return engine->OpenAndList(source.c_str(), engine::LayoutIndex.load()).first;
}

std::vector<engine::IndexRecord*> CardEngine::Listing() {
    std::vector<engine::IndexRecord*> list;
    for (engine::IndexRecord* record = engine->source.OpenIndex(); record != nullptr;
         record = engine->source.NextIndexRecord(record))
        list.push_back(record);
    return list;
}

// The thread starts inside the initializer list, so every member Run uses must be declared before
// thread_.
QueueConsumer::QueueConsumer(engine::CQlpCtrl& engine, bool takeAudio)
    : engine_(engine), takeAudio_(takeAudio), thread_([this] { Run(); }) {}

QueueConsumer::~QueueConsumer() {
    stop_ = true;
    thread_.join();
}

void QueueConsumer::Run() {
    while (!stop_) {
        bool took = false;
        for (int c = 0; c < 2; ++c) {
            engine::CVBuffer2* queue = engine_.videoQueue[size_t(c)].get();
            engine::OwnedFramePacket packet;
            if (queue == nullptr || !queue->Pop(packet)) continue;
            took = true;
            const engine::FramePacket& r = packet.record;
            // Publishing the time of each frame taken stands in for playback progress; other
            // packet types leave playTime unchanged.
            if (r.type == engine::kPacketKeyFrame || r.type == engine::kPacketFrame)
                engine_.playTime[size_t(c)].store(int32_t(r.time));
            std::lock_guard guard(mutex_);
            video_[c].push_back({r.type, r.channel, r.time, r.pageSeq, r.rate, r.timeUs, r.preroll});
            // Ends from both channels share one counter, which is why WaitForEnd waits for 2.
            if (r.type == engine::kPacketEndOfStream) ++ends_;
        }
        engine::CABuffer2* audio = engine_.audioQueue[0].get();
        engine::OwnedFramePacket packet;
        if (takeAudio_ && audio != nullptr && audio->Pop(packet)) {
            took = true;
            const engine::FramePacket& r = packet.record;
            std::lock_guard guard(mutex_);
            audio_.push_back({r.type, r.channel, r.time, r.pageSeq, r.rate, r.timeUs, r.preroll});
        }
        // Sleeps only after a pass that found nothing, so a backlog is drained at full speed.
        if (!took) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// The lock is taken anew for each check, so Run can keep recording between checks.
bool QueueConsumer::WaitForEnd(int timeoutMs) {
    return WaitUntil(
        [this] {
            std::lock_guard guard(mutex_);
            return ends_ >= 2;
        },
        timeoutMs);
}

std::vector<Taken> QueueConsumer::Video(int channel) {
    std::lock_guard guard(mutex_);
    return video_[channel];
}

std::vector<Taken> QueueConsumer::Audio() {
    std::lock_guard guard(mutex_);
    return audio_;
}

// Clearing ends_ too makes the next WaitForEnd wait for fresh end packets. Packets still queued
// are not discarded and will be recorded later.
void QueueConsumer::Forget() {
    std::lock_guard guard(mutex_);
    video_[0].clear();
    video_[1].clear();
    audio_.clear();
    ends_ = 0;
}

// The running flags, active source and start position are all set before Start, so the reader sees
// them from its first step. If CreateChannels fails, nothing else is touched.
bool StartReader(engine::CQlpCtrl& engine, engine::IndexRecord* record, int32_t startBlock, bool audioThread) {
    if (!engine.CreateChannels()) return false;
    engine.running.store(1);
    engine.activeSource.store(&engine.source);
    engine.audioCtx[0]->running.store(audioThread ? 1 : 0);
    engine.source.curRecord = record;
    engine.source.curBlock = startBlock;
    return engine.source.Start();
}

// Stops at the first failed Pop, and needs the queue to exist already. Unlike QueueConsumer it
// leaves playTime alone.
std::vector<Taken> DrainVideo(engine::CQlpCtrl& engine, int channel) {
    std::vector<Taken> taken;
    engine::OwnedFramePacket packet;
    while (engine.videoQueue[size_t(channel)]->Pop(packet)) {
        const engine::FramePacket& r = packet.record;
        taken.push_back({r.type, r.channel, r.time, r.pageSeq, r.rate, r.timeUs, r.preroll});
    }
    return taken;
}

FrameCounts CountFrames(const synthetic::SyntheticCard& card) {
    FrameCounts counts;
    for (const synthetic::WrittenRecording& recording : card.recordings) {
        for (const engine::FrameHeader& frame : recording.frames) {
            const int c = frame.channel;
            if (frame.type == engine::kFrameTypeAudio) {
                ++counts.soundFrames[c];
            } else if (frame.type == engine::kFrameTypeVideo) {
                if (engine::IsKeyFrameSubtype(frame.subtype)) {
                    ++counts.keyFrames[c];
                } else {
                    ++counts.otherFrames[c];
                }
            }
        }
    }
    return counts;
}

// Page ranges include both ends: pages 4 to 6 count as 3.
int PageCount(const synthetic::SyntheticCard& card) {
    int pages = 0;
    for (const synthetic::WrittenRecording& recording : card.recordings)
        pages += int(recording.lastPage - recording.firstPage + 1);
    return pages;
}

synthetic::RecordingRequest Recording(int64_t start, int seconds) {
    synthetic::RecordingRequest recording;
    recording.start = start;
    recording.seconds = seconds;
    return recording;
}

synthetic::CardRequest ThreeRecordings(synthetic::CardLayout layout) {
    synthetic::CardRequest request;
    request.layout = layout;
    request.channels = {synthetic::ChannelMedia{true, synthetic::VideoCodec::H264, synthetic::SoundCodec::MuLaw},
                        synthetic::ChannelMedia{true, synthetic::VideoCodec::H264, synthetic::SoundCodec::None}};
    const int64_t start = 1'709'634'030;
    // Starts are 120 seconds apart and each recording lasts 3, so offsets 0, 120 and 240 leave
    // gaps of 117 seconds.
    for (int i = 0; i < 3; ++i) {
        synthetic::RecordingRequest recording;
        recording.start = start + i * 120;
        recording.seconds = 3;
        request.recordings.push_back(recording);
    }
    return request;
}

int32_t LocalSeconds(int64_t wallClockSeconds) {
    return int32_t(engine::LocalTimeFromDateBytes(engine::DateBytesFromNewFormat(uint32_t(wallClockSeconds))));
}

}  // namespace sourcetest
