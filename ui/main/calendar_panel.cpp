#include "ui/main/calendar_panel.h"

CalendarPanel::CalendarPanel(platform::Window* parent) : CVxSkinDialog(kTemplateId, parent) {
    Bind(kMonthCalendar, monthCalendar);
    HandleNotify(kMonthCalendar, NM_CALENDAR_PICK, [this] { OnDateSelect(); });
}

void CalendarPanel::OnDateSelect() {
    browserDay = monthCalendar.currentDate;
    ShowDayRecords(browserDay);
}

void CalendarPanel::ToggleShow() {
    showState = showState == 0 ? 5 : 0;
    Show(showState != 0);
}
