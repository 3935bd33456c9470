/*
 * Runs a window with a month calendar and hour and minute grids, whose clicks are handed to an
 * embedded record browser. The constructor connects the controls to the browser and the browser to
 * the owning window through two callbacks, one marking recorded minutes and one seeking.
 * OnInitDialog then sizes the window to its background, places the controls and prepares the
 * grids. Showing and hiding go through showState, which must change together with the window's
 * visibility.
 */
#include "ui/main/calendar_panel.h"

#include <QPainter>

#include "app/controls/skin_rows.h"
#include "platform/qt/window_constants.h"

using platform::RectFromEdges;

namespace {

const SkinRow kButtons[] = {
    {CalendarPanel::kLockedButton, RectFromEdges(10, 10, 60, 60), 1764, "locked", true},
    {CalendarPanel::kUnlockedButton, RectFromEdges(10, 10, 60, 60), 1765, "unlocked", true},
    {CalendarPanel::kClose, RectFromEdges(359, 10, 396, 47), 1782, "Close", true},
};

// These are x, y, width and height, unlike the button rows above, which give edges: the Close
// button runs from 359 to 396.
constexpr QRect kCalendarPlace(100, 20, 190, 195);
constexpr QRect kHourGrid0Place(25, 231, 178, 16);
constexpr QRect kHourGrid12Place(197, 231, 181, 16);
constexpr QRect kMinuteGrid0Place(24, 274, 353, 19);
constexpr QRect kMinuteGrid30Place(24, 310, 353, 19);

}  // namespace

// browser is declared before owner and so is constructed first. It is therefore given
// owningWindow, and its callbacks, which read the owner member, must not run until construction
// has got past it.
CalendarPanel::CalendarPanel(platform::Window* parent, BrowserOwner& owningWindow)
    : CVxSkinDialog(kTemplateId, parent),
      browser(owningWindow, {recordbrowser::kLongestInCalendar,
                             [this](int hour, int minute) { owner.MarkRecordedMinute(hour, minute); },
                             [this](const QDateTime& day) {
                                 // The validity test comes first, so an invalid day never reaches
                                 // the owner. Map paths are cleared only when the owner reports a
                                 // seek, not when it opened a recording instead.
                                 if (day.isValid() && owner.SeekToMinute(day, browser.curHour, browser.curMinute))
                                     owner.ClearMapPaths();
                             }}),
      owner(owningWindow) {
    browser.Bind(*this);
    Bind(kLockedButton, lockedButton);
    Bind(kUnlockedButton, unlockedButton);
    Bind(kClose, closeButton);
    SetRegionInset(kRegionInset);
    HandleCommand(kClose, [this] { OnClose(); });
    HandleNotify(RecordBrowserView::kMonthCalendar, NM_CALENDAR_PICK, [this] { browser.OnCalendarSelect(); });
    for (int id : {RecordBrowserView::kHourGrid0, RecordBrowserView::kHourGrid12}) {
        HandleNotify(id, platform::notify::kClick, [this, id] { browser.OnHourGridClick(id); });
    }
    for (int id : {RecordBrowserView::kMinuteGrid0, RecordBrowserView::kMinuteGrid30}) {
        HandleNotify(id, platform::notify::kClick, [this, id] { browser.OnMinuteGridClick(id); });
    }
}

bool CalendarPanel::OnInitDialog() {
    CVxSkinDialog::OnInitDialog();
    SetBackground(kBackgroundBitmap);
    const QSize size = Background().size();
    // Needs the background loaded first, as its size becomes the window's; the top left corner
    // stays put.
    Move(QRect(Rect().topLeft(), size));
    LayOutControls();
    lockedButton.Show(false);
    unlockedButton.Show(false);
    browser.monthCalendar.Show(true);
    OnSize(0, size.width(), size.height());

    browser.ClearTables();
    browser.SetUpGrids();
    return true;
}

void CalendarPanel::LayOutControls() {
    browser.monthCalendar.Move(kCalendarPlace);
    const std::pair<CGridCtrl*, QRect> grids[] = {{&browser.hourGrids[0], kHourGrid0Place},
                                                  {&browser.hourGrids[1], kHourGrid12Place},
                                                  {&browser.minuteGrids[0], kMinuteGrid0Place},
                                                  {&browser.minuteGrids[1], kMinuteGrid30Place}};
    for (const auto& [grid, place] : grids) {
        grid->Move(place);
        // Hour grid 0 covers x 25 to 202 and grid 12 starts at 197, so the one raised later lies
        // on top where they overlap.
        if (grid->Widget()) grid->Widget()->raise();
    }
    LayOutSkinRows(*this, kButtons);
}

void CalendarPanel::OnPaint(QPainter& painter) {
    if (Widget()) painter.drawImage(Widget()->rect(), Background());
}

void CalendarPanel::ToggleShow() {
    // Any state other than 0 counts as shown and becomes 0.
    showState = showState == 0 ? 5 : 0;
    Show(showState != 0);
}

void CalendarPanel::OnClose() {
    // Without this reset the next ToggleShow would hide a panel that is already hidden.
    showState = 0;
    Show(false);
}
