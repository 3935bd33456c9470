/*
 * Turns frame times into places along the play, leaving out long forward jumps.
 */
#include "engine/source/play_timeline.h"

namespace engine {

uint64_t PlayTimeline::Place(uint64_t timeUs) {
    if (!started_) {
        started_ = true;
        firstUs_ = latestUs_ = timeUs;
        passedOverUs_ = 0;
    }
    if (timeUs > latestUs_) {
        // Times 0, 3000000 and 3040000 get the places 0, 0 and 40000.
        if (timeUs - latestUs_ > uint64_t(kPassedOverUs)) passedOverUs_ += timeUs - latestUs_;
        latestUs_ = timeUs;
    }
    const uint64_t sinceFirst = timeUs > firstUs_ ? timeUs - firstUs_ : 0;
    return sinceFirst > passedOverUs_ ? sinceFirst - passedOverUs_ : 0;
}

}  // namespace engine
