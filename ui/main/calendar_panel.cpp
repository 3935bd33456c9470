#include "ui/main/calendar_panel.h"

#include <QPainter>

#include "app/controls/translate.h"
#include "platform/qt/regions.h"
#include "platform/qt/window_constants.h"
#include "ui/main/main_dlg.h"

using platform::RectFromEdges;

namespace {

struct ButtonRow {
    int control;
    QRect rect;
    int bitmap;
    const char* tooltip;
};

const ButtonRow kButtons[] = {
    {CalendarPanel::kLockedButton, RectFromEdges(10, 10, 60, 60), 1764, "locked"},
    {CalendarPanel::kUnlockedButton, RectFromEdges(10, 10, 60, 60), 1765, "unlocked"},
    {CalendarPanel::kClose, RectFromEdges(359, 10, 396, 47), 1782, "Close"},
};

constexpr QRect kCalendarPlace(100, 20, 190, 195);
constexpr QRect kHourGrid0Place(25, 231, 178, 16);
constexpr QRect kHourGrid12Place(197, 231, 181, 16);
constexpr QRect kMinuteGrid0Place(24, 274, 353, 19);
constexpr QRect kMinuteGrid30Place(24, 310, 353, 19);
constexpr int kRegionInset = 4;

}  // namespace

CalendarPanel::CalendarPanel(CMainDlg* owner) : CVxSkinDialog(kTemplateId, owner), owner(owner) {
    Bind(kMonthCalendar, monthCalendar);
    Bind(kLockedButton, lockedButton);
    Bind(kUnlockedButton, unlockedButton);
    Bind(kClose, closeButton);
    Bind(kHourGrid0, hourGrids[0]);
    Bind(kHourGrid12, hourGrids[1]);
    Bind(kMinuteGrid0, minuteGrids[0]);
    Bind(kMinuteGrid30, minuteGrids[1]);
    HandleCommand(kClose, [this] { OnClose(); });
    HandleNotify(kMonthCalendar, NM_CALENDAR_PICK, [this] { OnDateSelect(); });
    for (int id : {kHourGrid0, kHourGrid12}) {
        HandleNotify(id, platform::notify::kClick, [this, id] { OnHourGridClick(id); });
    }
    for (int id : {kMinuteGrid0, kMinuteGrid30}) {
        HandleNotify(id, platform::notify::kClick, [this, id] { OnMinuteGridClick(id); });
    }
}

bool CalendarPanel::OnInitDialog() {
    CVxSkinDialog::OnInitDialog();
    SetBackground(kBackgroundBitmap);
    const QSize size = Background().size();
    Move(QRect(Rect().topLeft(), size));
    LayOutControls();
    lockedButton.Show(false);
    unlockedButton.Show(false);
    monthCalendar.Show(true);
    OnSize(0, size.width(), size.height());

    ClearTables();
    for (CGridCtrl& grid : minuteGrids) recordbrowser::SetUpGrid(grid, recordbrowser::kMinutesPerGrid);
    for (CGridCtrl& grid : hourGrids) recordbrowser::SetUpGrid(grid, recordbrowser::kHoursPerGrid);
    ColourHourGrids();
    ColourMinuteGrids();
    return true;
}

void CalendarPanel::LayOutControls() {
    monthCalendar.Move(kCalendarPlace);
    const std::pair<CGridCtrl*, QRect> grids[] = {{&hourGrids[0], kHourGrid0Place},
                                                  {&hourGrids[1], kHourGrid12Place},
                                                  {&minuteGrids[0], kMinuteGrid0Place},
                                                  {&minuteGrids[1], kMinuteGrid30Place}};
    for (const auto& [grid, place] : grids) {
        grid->Move(place);
        if (grid->Widget()) grid->Widget()->raise();
    }
    for (const ButtonRow& row : kButtons) {
        CVxSkinButton& button = row.control == kClose ? closeButton
                                : row.control == kLockedButton ? lockedButton
                                                               : unlockedButton;
        button.Move(row.rect);
        button.SetSkin(row.bitmap, 0, 0, 0, 1);
        button.SetToolTip(TranslateText(row.tooltip));
    }
}

void CalendarPanel::OnSize(int type, int width, int height) {
    CVxSkinDialog::OnSize(type, width, height);
    // The panel's own region, a few pixels inside its edges; Qt reports the first size only when the panel is
    // first shown, after the set-up.
    SetRegion(platform::RoundedRectRegion(kRegionInset, kRegionInset, width - kRegionInset, height - kRegionInset,
                                          0, 0));
}

void CalendarPanel::OnPaint(QPainter& painter) {
    if (Widget()) painter.drawImage(Widget()->rect(), Background());
}

void CalendarPanel::ToggleShow() {
    showState = showState == 0 ? 5 : 0;
    Show(showState != 0);
}

void CalendarPanel::OnClose() {
    showState = 0;
    Show(false);
}
