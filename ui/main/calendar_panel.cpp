#include "ui/main/calendar_panel.h"

void CalendarPanel::ToggleShow() {
    showState = showState == 0 ? 5 : 0;
    Show(showState != 0);
}
