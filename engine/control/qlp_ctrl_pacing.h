// Keeps both channels and the sound in step: after each paced picture of a channel, compares its media time with
// the time the shared audio clock says should be showing and adds a correction to the channel clock's wait.
#pragma once

#include <cstdint>

namespace engine {

class CQlpCtrl;

// Steps the channel's clock with the picture's media time and the signed pacing step, then updates the shared
// pacing state, the audio clock origin and the clock's extra wait. Runs on the channel's video thread.
void PaceChannel(CQlpCtrl& engine, int32_t channel, uint64_t timeUs, int32_t pacingStep);

}  // namespace engine
