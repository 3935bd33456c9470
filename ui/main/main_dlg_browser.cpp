#include "ui/main/main_dlg.h"
#include "ui/main/record_browser.h"

namespace rb = recordbrowser;

namespace {

// The half of the channel window's width or height a wheel position is scaled over.
constexpr double kZoomSteps = 480.0;
constexpr int kZoomCentre = 24000;

int GridIndex(int gridId, int firstId) { return gridId == firstId ? 0 : 1; }

}  // namespace

void CMainDlg::SelectTime(int64_t time) {
    if (time == 0) return;
    rb::SelectTimeOn(*this, time);
    if (calendarPanel.IsCreated()) {
        calendarPanel.curHour = curHour;
        calendarPanel.curMinute = curMinute;
        calendarPanel.ColourMinuteGrids();
        calendarPanel.HighlightTime(time);
    }
}

bool CMainDlg::ShowDayRecords(const QDateTime& day) {
    ClearBrowserTables();
    rb::ForEachRecordOfDay(records, timeZoneSeconds, rb::kLongestInGrids, day,
                           [this](int k, const QDateTime& start, const QDateTime& end, const QDateTime& dayStart,
                                  const QDateTime& dayEnd) { MarkRecordOnDay(k, start, end, dayStart, dayEnd); });
    ColourHourGrids();
    ColourMinuteGrids();
    if (calendarPanel.IsCreated()) calendarPanel.ShowDayRecords(day);
    return true;
}

bool CMainDlg::MarkRecordedDays() {
    rb::MarkRecordedDays(monthCalendar, records, timeZoneSeconds);
    return true;
}

void CMainDlg::ClearGridFocus() {
    rb::ClearFocus(hourGrids);
    rb::ClearFocus(minuteGrids);
}

void CMainDlg::ClearBrowserTables() {
    for (auto& hour : minuteRecord) hour.fill(-1);
    for (auto& hour : minuteState) hour.fill(rb::kNoRecording);
    hourState.fill(rb::kNoRecording);
    if (calendarPanel.IsCreated()) calendarPanel.ClearTables();
}

void CMainDlg::ColourHourGrids() { rb::ColourHourGrids(hourGrids, hourState); }

void CMainDlg::ColourMinuteGrids() { rb::ColourMinuteGrids(minuteGrids, minuteState, curHour); }

void CMainDlg::HighlightTime(int64_t time) { rb::HighlightTimeOn(*this, time); }

void CMainDlg::MarkRecordOnDay(int record, const QDateTime& start, const QDateTime& end, const QDateTime& dayStart,
                               const QDateTime& dayEnd) {
    if (const auto span = rb::SpanOnDay(start, end, dayStart, dayEnd)) {
        rb::MarkSpan(*span, minuteState, hourState, minuteRecord, record);
    }
}

void CMainDlg::SeekToGridTime(const QDateTime& day) {
    mapWindow.ResetMap();
    SeekToMinute(day, curHour, curMinute);
}

bool CMainDlg::SeekToMinute(const QDateTime& day, int hour, int minute) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return false;
    if (minuteRecord[size_t(hour)][size_t(minute)] == -1) return false;
    const std::optional<int32_t> target = rb::GridMinuteTime(day, hour, minute, timeZoneSeconds);
    if (!target) return false;
    if (isPlaying || pendingSeekTime != 0) {
        if (engine) engine->Seek(*target);
        return true;
    }
    pendingSeekTime = *target;
    OpenRecord(0);
    return false;
}

void CMainDlg::SetUpHourGrid0() {
    rb::SetUpGrid(hourGrids[0], rb::kHoursPerGrid);
    ColourHourGrids();
}

void CMainDlg::SetUpHourGrid12() {
    rb::SetUpGrid(hourGrids[1], rb::kHoursPerGrid);
    ColourHourGrids();
}

void CMainDlg::SetUpMinuteGrid0() {
    rb::SetUpGrid(minuteGrids[0], rb::kMinutesPerGrid);
    ColourMinuteGrids();
}

void CMainDlg::SetUpMinuteGrid30() {
    rb::SetUpGrid(minuteGrids[1], rb::kMinutesPerGrid);
    ColourMinuteGrids();
}

void CMainDlg::OnCalendarSelect() {
    ClearGridFocus();
    if (browserDay.date().day() != monthCalendar.currentDate.date().day()) browserRefresh[0] = 1;
    browserDay = monthCalendar.currentDate;
    ShowDayRecords(browserDay);
}

void CMainDlg::OnHourGridClick(int gridId) {
    const int index = GridIndex(gridId, kHourGrid0);
    rb::ClearOtherGrid(hourGrids, index);
    const int column = hourGrids[size_t(index)].GetMarkedCell().col;
    if (column < 0) return;
    const int hour = column + index * rb::kHoursPerGrid;
    if (hour != curHour) browserRefresh[0] = 1;
    rb::ClearFocus(minuteGrids);
    curHour = hour;
    ColourMinuteGrids();
}

void CMainDlg::OnMinuteGridClick(int gridId) {
    const int index = GridIndex(gridId, kMinuteGrid0);
    rb::ClearOtherGrid(minuteGrids, index);
    browserDay = monthCalendar.currentDate;
    const CCellID cell = minuteGrids[size_t(index)].GetMarkedCell();
    if (cell.col < 0) return;
    curMinute = cell.col + index * rb::kMinutesPerGrid;
    if (!rb::IsGreen(minuteGrids[size_t(index)], cell)) return;
    browserRefresh[0] = 0;
    if (browserDay.isValid()) SeekToGridTime(browserDay);
}

bool CMainDlg::OnMouseWheel(int delta, QPoint screenPoint) {
    const QPoint point = screenPoint - Rect().topLeft();
    // The channel the last layout change preferred comes first, then the first whose window holds the point.
    const int preferred = channelLayout != 0 ? 0 : 1;
    const auto strictlyInside = [](const QRect& r, QPoint p) {
        return p.x() > r.left() && p.x() < r.right() && p.y() > r.top() && p.y() < r.bottom();
    };
    int channel = -1;
    if (strictlyInside(channelWindows[size_t(preferred)].Rect(), point)) {
        channel = preferred;
    } else {
        for (int c = 0; c < 2 && channel < 0; ++c) {
            if (channelWindows[size_t(c)].Rect().contains(point)) channel = c;
        }
    }
    if (channel < 0) return true;
    const QRect window = channelWindows[size_t(channel)].Rect();
    const double xUnit = (window.right() + 1 - window.left()) / kZoomSteps;
    const double yUnit = (window.bottom() + 1 - window.top()) / kZoomSteps;
    const int x = int((point.x() - window.left()) * 100 / xUnit) - kZoomCentre;
    const int y = int((point.y() - window.top()) * 100 / yUnit) - kZoomCentre;
    if (engine) engine->ZoomChannel(channel, x, y, delta > 0 ? 1 : -1);
    return true;
}

void CMainDlg::OnIoPanelButton() {
    if (ioPanel.IsVisible()) {
        ioPanel.Show(false);
        return;
    }
    if (!IsCreated()) return;
    const QRect owner = Rect();
    QRect panel = ioPanel.Rect();
    panel.moveTo((owner.left() + owner.right() + 1) / 2 - panel.width() / 2,
                 (owner.top() + owner.bottom() + 1) / 2 - panel.height() / 2);
    ioPanel.Move(panel);
    if (ioPanel.Widget()) ioPanel.Widget()->raise();
    ioPanel.Show(true);
}
