#include "ui/main/gsensor_panel.h"

#include <algorithm>

#include "app/controls/skin_messages.h"
#include "platform/qt/regions.h"
#include "ui/main/main_dlg.h"

using platform::RectFromEdges;

namespace {

struct LayoutRow {
    int control;
    QRect rect;
    int bitmap;
    bool masked;
};

// "Mark Save" shares the control bar's strip, whose four frames carry their own transparency.
const LayoutRow kLayout[] = {
    {GsensorPanel::kMarkBar, RectFromEdges(38, 10, 397, 32), 1578, true},
    {GsensorPanel::kPositionSlider, RectFromEdges(38, 32, 385, 52), 1825, true},
    {GsensorPanel::kClose, RectFromEdges(450, 10, 475, 35), 1782, true},
    {GsensorPanel::kLocked, RectFromEdges(0, 0, 50, 50), 1764, true},
    {GsensorPanel::kUnlocked, RectFromEdges(0, 0, 50, 50), 1765, true},
    {GsensorPanel::kMarkSave, RectFromEdges(405, 10, 452, 57), 2008, false},
};

constexpr int kBackgroundBitmap = 1898;
constexpr int kPositionThumbBitmap = 1827;
constexpr int kMarkStartThumbBitmap = 1576;
constexpr int kMarkEndThumbBitmap = 1577;
constexpr int kPositionSliderId = 1;
constexpr int kRegionInset = 4;

}  // namespace

GsensorPanel::GsensorPanel(CMainDlg* mainWindow) : CVxSkinDialog(kTemplateId, mainWindow), owner(mainWindow) {
    Bind(kPositionSlider, positionSlider);
    Bind(kMarkBar, markBar);
    Bind(kClose, closeButton);
    Bind(kLocked, lockedButton);
    Bind(kUnlocked, unlockedButton);
    Bind(kMarkSave, markSaveButton);
    HandleCommand(kClose, [this] { OnClose(); });
    HandleCommand(kLocked, [this] { OnLock(); });
    HandleCommand(kUnlocked, [this] { OnUnlock(); });
    HandleCommand(kMarkSave, [this] { OnMarkSave(); });
    HandleMessage(WM_SKIN_SLIDER_PRESS, [this](uintptr_t id, intptr_t) { return OnSliderPress(static_cast<int>(id)); });
    HandleMessage(WM_SKIN_SLIDER_RELEASE, [this](uintptr_t id, intptr_t value) {
        return OnSliderRelease(static_cast<int>(id), static_cast<int>(value));
    });
    HandleMessage(WM_SKIN_SLIDER_DRAG, [this](uintptr_t id, intptr_t value) {
        return OnSliderDrag(static_cast<int>(id), static_cast<int>(value));
    });
}

CVxSkinButton& GsensorPanel::SkinControl(int controlId) {
    switch (controlId) {
    case kMarkBar: return markBar;
    case kPositionSlider: return positionSlider;
    case kClose: return closeButton;
    case kLocked: return lockedButton;
    case kUnlocked: return unlockedButton;
    default: return markSaveButton;
    }
}

void GsensorPanel::Toggle(int state) {
    if (locked) {
        visibleState = kShown;
        ShowControlBarSliders(false);
    } else {
        if (state == -1) {
            visibleState = visibleState == kHidden ? kShown : kHidden;
        } else {
            visibleState = state == 0 ? kHidden : kShown;
        }
        ShowControlBarSliders(true);
    }
    Show(visibleState != kHidden);
}

void GsensorPanel::ShowControlBarSliders(bool show) {
    owner->videoCtrlPanel.positionSlider.Show(show);
    owner->videoCtrlPanel.markBar.Show(show);
}

bool GsensorPanel::OnInitDialog() {
    CVxSkinDialog::OnInitDialog();
    SetBackground(kBackgroundBitmap);
    Move(QRect(Rect().topLeft(), Background().size()));
    LayOutControls();
    markBar.Show(false);
    markSaveButton.Show(false);
    positionSlider.SetThumbBitmap(kPositionThumbBitmap);
    positionSlider.SetSliderId(kPositionSliderId);
    markBar.SetThumbBitmap(0, kMarkStartThumbBitmap);
    markBar.SetThumbBitmap(1, kMarkEndThumbBitmap);
    markBar.SetSliderId(CVxSkinSldButton2::kSliderId);
    lockedButton.Show(false);
    unlockedButton.Show(false);
    const QRect client = ClientRect();
    strip.SetBounds(client.left(), client.top(), client.left() + client.width(), client.top() + client.height(),
                    marginLeft);
    return true;
}

void GsensorPanel::LayOutControls() {
    for (const LayoutRow& row : kLayout) {
        CVxSkinButton& control = SkinControl(row.control);
        control.Move(row.rect);
        control.SetSkin(row.bitmap, 0, 0, 0, row.masked ? 1 : 0);
    }
}

void GsensorPanel::OnSize(int type, int width, int height) {
    CVxSkinDialog::OnSize(type, width, height);
    // The panel keeps its own inset square region over the one its base gives every skinned window.
    SetRegion(platform::RoundedRectRegion(kRegionInset, kRegionInset, width - kRegionInset, height - kRegionInset,
                                          0, 0));
}

void GsensorPanel::OnPaint(QPainter& painter) {
    if (strip.columns > 1) strip.Draw(painter);
}

void GsensorPanel::OnLButtonDown(QPoint point) {
    CVxSkinDialog::OnLButtonDown(point);
    SetFocus();
}

int32_t GsensorPanel::TimeAt(int x) const {
    const int minimum = owner->positionSlider.minimum;
    const int maximum = owner->positionSlider.maximum;
    const QRect client = ClientRect();
    const int64_t span = client.left() + client.width() - marginRight - marginLeft - client.left() + 2;
    const int64_t time = minimum + int64_t{x - marginLeft - client.left()} * (int64_t{maximum} - minimum) / span;
    return static_cast<int32_t>(std::min<int64_t>(time, maximum));
}

void GsensorPanel::OnLButtonUp(QPoint point) {
    if (owner->isPlaying == 1) {
        owner->OnSliderRelease(kPositionSliderId, std::max(TimeAt(point.x()), owner->positionSlider.minimum));
    }
    positionSlider.Invalidate();
    closeButton.Invalidate();
}

intptr_t GsensorPanel::OnSliderPress(int sliderId) {
    markBar.CopyThumbsWithinRange(owner->markBar);
    owner->sliderDragging = 1;
    if (sliderId == CVxSkinSldButton2::kSliderId) owner->SyncSourceListSelection();
    Invalidate();
    return 0;
}

intptr_t GsensorPanel::OnSliderRelease(int sliderId, int value) {
    markBar.CopyThumbsWithinRange(owner->markBar);
    owner->OnSliderRelease(sliderId, value);
    Invalidate();
    return 0;
}

intptr_t GsensorPanel::OnSliderDrag(int sliderId, int value) {
    markBar.CopyThumbsWithinRange(owner->markBar);
    owner->OnSliderDrag(sliderId, value);
    positionSlider.Invalidate();
    return 0;
}

void GsensorPanel::OnClose() {
    visibleState = kHidden;
    Show(false);
}

void GsensorPanel::OnLock() {
    locked = true;
    lockedButton.Show(false);
    unlockedButton.Show(true);
}

void GsensorPanel::OnUnlock() {
    locked = false;
    lockedButton.Show(true);
    unlockedButton.Show(false);
}

void GsensorPanel::OnMarkSave() { owner->BackUpPlayingRecording(); }
