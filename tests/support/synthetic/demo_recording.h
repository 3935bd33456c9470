// The demo recording that a new user sees play: three minutes of both channels with sound and a route, an event
// in the second minute.
#pragma once

#include <filesystem>

#include "tests/support/synthetic/synthetic_card.h"

namespace synthetic {

// The media fixtures are read from fixtureFolder.
CardRequest DemoRequest(const std::filesystem::path& fixtureFolder);

}  // namespace synthetic
