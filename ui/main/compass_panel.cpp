#include "ui/main/compass_panel.h"

void CompassPanel::Toggle(int) {
    shownState = shownState == 0 ? 5 : 0;
    Show(shownState != 0);
}
