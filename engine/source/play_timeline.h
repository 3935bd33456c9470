// Where the first channel's pictures stand along their play, for each frame the reader queues: microseconds of
// media time since the first frame after the latest start or seek, less the jumps of the stream's times that the
// pictures pass over (a gap between two recordings). The first channel's sound is placed on it, so that a stretch
// without sound lasts as long as its pictures do, and a gap between recordings is passed over by both.
#pragma once

#include <cstdint>

namespace engine {

class PlayTimeline {
public:
    // The frame clock takes a step of its pictures' times longer than this for none.
    static constexpr int64_t kPassedOverUs = 1'111'111;

    // Starts again at the next frame.
    void Reset() { started_ = false; }
    // The place of a frame of `timeUs`: 0 for the first after a reset. A frame that lies before the latest one
    // taken keeps the place of its own time.
    uint64_t Place(uint64_t timeUs);

private:
    bool started_ = false;
    uint64_t firstUs_ = 0;
    uint64_t latestUs_ = 0;
    uint64_t passedOverUs_ = 0;
};

}  // namespace engine
