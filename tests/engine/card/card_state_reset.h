// Puts the process-wide card state back to its start values, so tests do not depend on their order.
#pragma once

#include "engine/card/card_geometry.h"

namespace engine {

inline void ResetCardState() {
    SetCurrentCardGeometry(CardGeometry{});
    HeaderModeFlag = 0;
    LayoutIndex = 0;
}

}  // namespace engine
