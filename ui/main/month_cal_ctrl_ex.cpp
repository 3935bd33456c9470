// Not written yet: the calendar control. The operations below do nothing, so that the windows that call them
// build and run.
#include "ui/main/month_cal_ctrl_ex.h"

void CMonthCalCtrlEx::ShowTime(int64_t) {}
void CMonthCalCtrlEx::ClearMarkedDates() {}
void CMonthCalCtrlEx::MarkDate(const QDate&) {}
