// The demo recording that a new user sees play: three minutes of a drive in three recordings, the second an event,
// both channels at 1280 x 720 with the recorder's clock in the picture and sound, pages of about a second, a
// route whose speed and heading change (RMC sentences in the second recording, the recorder's own car-info
// sentence in the others) and G-sensor samples that show the turns, a hard brake and bumps.
#pragma once

#include <filesystem>

#include "tests/support/synthetic/synthetic_card.h"

namespace synthetic {

// The camera streams come from the build's demo_media folder (made by scripts/make-demo-media.sh), the sound from
// the media fixtures.
CardRequest DemoRequest();

}  // namespace synthetic
