// Not written yet: the panel's record browser. The operations below do nothing, so that the windows that call
// them build and run.
#include "ui/main/calendar_panel.h"

void CalendarPanel::SelectTime(int64_t) {}
bool CalendarPanel::ShowDayRecords(const QDateTime&) { return true; }
bool CalendarPanel::MarkRecordedDays() { return true; }
void CalendarPanel::ClearTables() {}
void CalendarPanel::ColourMinuteGrids() {}
void CalendarPanel::HighlightTime(int64_t) {}
