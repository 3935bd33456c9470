// The user-interface tests' one way into the engine's fields. Each call stands in for an engine thread (the reader,
// a video or sound thread, the index loader) and leaves the state it would leave, for a state no engine call sets
// up: a picture shown, its size, a play time, a request taken. Everything else goes through the engine's calls, and
// the tests read back through its queries.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/audio/audio_ctx.h"
#include "engine/control/qlp_ctrl.h"
#include "engine/video/video_ctx.h"

struct EngineStateAccess {
    // The channel's video thread reported pictures of that size (0 x 0: none yet).
    static void SetPictureSize(engine::CQlpCtrl& engine, int channel, int32_t width, int32_t height) {
        engine.videoCtx[size_t(channel)]->frameWidth.store(width);
        engine.videoCtx[size_t(channel)]->frameHeight.store(height);
    }
    // The channel's video thread showed the picture of that time.
    static void SetShownPicture(engine::CQlpCtrl& engine, int channel, int32_t seconds) {
        engine.videoCtx[size_t(channel)]->lastFrameIndex.store(seconds);
    }
    // The channel's clock stands at that time.
    static void SetPlayTime(engine::CQlpCtrl& engine, int channel, int32_t seconds) {
        engine.playTime[size_t(channel)].store(seconds);
    }
    // The channel's video thread waits for its first picture, or showed one.
    static void SetAwaitingFirstPicture(engine::CQlpCtrl& engine, int channel, bool waiting) {
        engine.videoCtx[size_t(channel)]->awaitingFirstPicture.store(waiting);
    }
    // The pictures hold or play, as the video threads leave the flag after a step: no pause change for the reader.
    static void SetPausedFlag(engine::CQlpCtrl& engine, bool paused) { engine.paused.store(paused ? 1 : 0); }
    // The rate playback runs at, without the seek a change of direction asks for.
    static void SetPlayRate(engine::CQlpCtrl& engine, double rate) { engine.playRate.store(rate); }
    // The engine runs (or no longer does) without threads, as a busy one refuses what needs it stopped.
    static void MarkRunning(engine::CQlpCtrl& engine, bool running) { engine.running.store(running ? 1 : 0); }
    // The reader took the pending seek.
    static void TakeSeek(engine::CQlpCtrl& engine) {
        engine.source.seekResync.store(0);
        engine.seekTime.store(0);
    }
    // The reader took the pending pause change.
    static void TakePauseChange(engine::CQlpCtrl& engine) { engine.source.pauseResync.store(0); }
    // The channel's sound thread dropped its sound.
    static void TakeSoundFlush(engine::CQlpCtrl& engine, int channel) {
        engine.audioCtx[size_t(channel)]->flushRequest.store(0);
    }
    // The channel's video thread drew its picture again.
    static void TakeRepaint(engine::CQlpCtrl& engine, int channel) {
        engine.videoCtx[size_t(channel)]->repaint.store(0);
    }
    // The channel's video thread measured its window again.
    static void TakeLayoutChange(engine::CQlpCtrl& engine, int channel) {
        engine.videoCtx[size_t(channel)]->layoutChanged.store(0);
    }
    // The channel plays no sound: it has no sound thread.
    static void DropSoundChannel(engine::CQlpCtrl& engine, int channel) { engine.audioCtx[size_t(channel)].reset(); }
    // The reader queued a picture for the channel's video thread; false when the queue refused it.
    static bool QueuePicture(engine::CQlpCtrl& engine, int channel, const engine::FramePacket& picture) {
        return engine.videoQueue[size_t(channel)]->Push(picture);
    }
    // The index loader listed these records; gives back the list they replace.
    static std::vector<engine::IndexRecord*> ListRecords(engine::CQlpCtrl& engine,
                                                         std::vector<engine::IndexRecord*> records) {
        return std::exchange(engine.source.recordList, std::move(records));
    }
};
