// The month calendar of the record browser: recorded days marked, a pick notifies the parent.
#pragma once

#include <QDate>
#include <cstdint>

#include "platform/qt/window.h"

// The notification a pick sends to the parent.
inline constexpr int NM_CALENDAR_PICK = -101;

class CMonthCalCtrlEx : public platform::Window {
public:
    // Selects the local date of the time.
    void ShowTime(int64_t time);
    void ClearMarkedDates();
    void MarkDate(const QDate& date);

    QDate currentDate;
};
