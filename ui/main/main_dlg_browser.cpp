#include "ui/main/main_dlg.h"
#include "ui/main/record_browser.h"

namespace rb = recordbrowser;

namespace {

// The half of the channel window's width or height a wheel position is scaled over.
constexpr double kZoomSteps = 480.0;
constexpr int kZoomCentre = 24000;

// What the calendar panel writes into the main window's record table for each minute it shows recorded.
constexpr int kMarkedByThePanel = 1;

// With both lists shown the settings list takes this much of the bottom of the list area: its six rows.
constexpr int kSettingsListHeight = 132;

}  // namespace

void CMainDlg::ShowListsView() { ShowBrowserView(true); }
void CMainDlg::ShowRecordListView() { ShowBrowserView(false); }

// The lists stand in the map's home area. The calendar and the grids keep their places along the bottom of the
// window and come to the top, over the second channel's picture, which reaches down there.
void CMainDlg::ShowBrowserView(bool withSettingsList) {
    mapWindow.DockMapWindow();
    mapWindow.Show(false);
    const QRect area = skin.mapArea;
    const int recordListHeight = withSettingsList ? area.height() - kSettingsListHeight : area.height();
    recordList.Move(QRect(area.topLeft(), QSize(area.width(), recordListHeight)));
    settingsList.Move(QRect(area.left(), area.top() + recordListHeight, area.width(), kSettingsListHeight));
    settingsList.Show(withSettingsList);
    for (platform::Window* control : BrowserControls()) control->Show(true);
    RaiseBrowser();
}

std::array<platform::Window*, 6> CMainDlg::BrowserControls() {
    return {&recordList,          &browser.monthCalendar,   &browser.hourGrids[0],
            &browser.hourGrids[1], &browser.minuteGrids[0], &browser.minuteGrids[1]};
}

// The speed read-out, shown or hidden by the view's button, stands in the browser's row too.
void CMainDlg::RaiseBrowser() {
    for (platform::Window* control : BrowserControls()) control->Raise();
    settingsList.Raise();
    speedDisplay.Raise();
}

void CMainDlg::SelectTime(int64_t time) {
    if (time == 0) return;
    browser.SelectTime(time);
    if (calendarPanel.IsCreated()) {
        RecordBrowserView& panel = calendarPanel.browser;
        panel.curHour = browser.curHour;
        panel.curMinute = browser.curMinute;
        panel.ColourMinuteGrids();
        panel.HighlightTime(time);
    }
}

bool CMainDlg::ShowDayRecords(const QDateTime& day) {
    browser.ShowDayRecords(day);
    ShowDayInPanel(day);
    return true;
}

void CMainDlg::ShowDayInPanel(const QDateTime& day) {
    if (calendarPanel.IsCreated()) calendarPanel.browser.ShowDayRecords(day);
}

void CMainDlg::ClearBrowserTables() {
    browser.ClearTables();
    if (calendarPanel.IsCreated()) calendarPanel.browser.ClearTables();
}

void CMainDlg::SeekToGridTime(const QDateTime& day) {
    mapWindow.ResetMap();
    SeekToMinute(day, browser.curHour, browser.curMinute);
}

bool CMainDlg::SeekToMinute(const QDateTime& day, int hour, int minute) {
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) return false;
    if (browser.minuteRecord[size_t(hour)][size_t(minute)] == -1) return false;
    const std::optional<int32_t> target = rb::GridMinuteTime(day, hour, minute, card.timeZoneSeconds);
    if (!target) return false;
    if (play.isPlaying || play.pendingSeekTime != 0) {
        SeekAndShow(*target);
        return true;
    }
    play.pendingSeekTime = *target;
    OpenRecord(0);
    return false;
}

void CMainDlg::MarkRecordedMinute(int hour, int minute) {
    browser.minuteRecord[size_t(hour)][size_t(minute)] = kMarkedByThePanel;
}

void CMainDlg::OnCalendarSelect() {
    if (browser.browserDay.date().day() != browser.monthCalendar.currentDate.date().day()) {
        play.browserRefresh[0] = true;
    }
    browser.OnCalendarSelect();
    ShowDayInPanel(browser.browserDay);
}

void CMainDlg::OnHourGridClick(int gridId) {
    const int chosenHour = browser.curHour;
    browser.OnHourGridClick(gridId);
    if (browser.curHour != chosenHour) play.browserRefresh[0] = true;
}

void CMainDlg::OnMinuteChosen(const QDateTime& day) {
    play.browserRefresh[0] = false;
    if (day.isValid()) SeekToGridTime(day);
}

bool CMainDlg::OnMouseWheel(int delta, QPoint screenPoint) {
    const QPoint point = screenPoint - Rect().topLeft();
    // The channel the last layout change preferred comes first, then the first whose window holds the point.
    const int preferred = layout.channelLayout != 0 ? 0 : 1;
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
