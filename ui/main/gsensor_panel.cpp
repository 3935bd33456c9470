/*
 * Runs the panel that shows its own copy of the trace strip with a position slider and a mark bar.
 * The panel keeps no playback state: slider events, strip clicks and the save button are handed on
 * to the owner, which also supplies the time range that clicks are measured against. Visibility is
 * decided in Toggle from the requested state and the lock. OnInitDialog must size the window from
 * its background before it reads the client area for the strip.
 */
#include "ui/main/gsensor_panel.h"

#include <algorithm>

#include "app/controls/skin_messages.h"
#include "app/controls/skin_rows.h"

using platform::RectFromEdges;

namespace {

// "Mark Save" shares the control bar's strip, whose four frames carry their own transparency.
const SkinRow kLayout[] = {
    {GsensorPanel::kMarkBar, RectFromEdges(38, 10, 397, 32), 1578, nullptr, true},
    {GsensorPanel::kPositionSlider, RectFromEdges(38, 32, 385, 52), 1825, nullptr, true},
    {GsensorPanel::kClose, RectFromEdges(450, 10, 475, 35), 1782, nullptr, true},
    {GsensorPanel::kLocked, RectFromEdges(0, 0, 50, 50), 1764, nullptr, true},
    {GsensorPanel::kUnlocked, RectFromEdges(0, 0, 50, 50), 1765, nullptr, true},
    {GsensorPanel::kMarkSave, RectFromEdges(405, 10, 452, 57), 2008, nullptr, false},
};

constexpr int kBackgroundBitmap = 1898;
constexpr int kPositionThumbBitmap = 1827;
constexpr int kMarkStartThumbBitmap = 1576;
constexpr int kMarkEndThumbBitmap = 1577;
constexpr int kPositionSliderId = 1;

}  // namespace

GsensorPanel::GsensorPanel(platform::Window* parent, PlaybackSliderOwner& owner)
    : CVxSkinDialog(kTemplateId, parent), owner_(owner) {
    Bind(kPositionSlider, positionSlider);
    Bind(kMarkBar, markBar);
    Bind(kClose, closeButton);
    Bind(kLocked, lockedButton);
    Bind(kUnlocked, unlockedButton);
    Bind(kMarkSave, markSaveButton);
    SetRegionInset(kRegionInset);
    HandleCommand(kClose, [this] { OnClose(); });
    HandleCommand(kLocked, [this] { OnLock(); });
    HandleCommand(kUnlocked, [this] { OnUnlock(); });
    HandleCommand(kMarkSave, [this] { OnMarkSave(); });
    // The first message value is the slider id and the second its position; a press carries on
    // without the position.
    HandleMessage(WM_SKIN_SLIDER_PRESS, [this](uintptr_t id, intptr_t) { return OnSliderPress(static_cast<int>(id)); });
    HandleMessage(WM_SKIN_SLIDER_RELEASE, [this](uintptr_t id, intptr_t value) {
        return OnSliderRelease(static_cast<int>(id), static_cast<int>(value));
    });
    HandleMessage(WM_SKIN_SLIDER_DRAG, [this](uintptr_t id, intptr_t value) {
        return OnSliderDrag(static_cast<int>(id), static_cast<int>(value));
    });
}

// While locked, the requested state is ignored and the panel is shown. Otherwise -1 turns 5 into 0
// and 0 into 5, and a state such as 2 is stored as 5.
void GsensorPanel::Toggle(int state) {
    if (locked) {
        visibleState = kShown;
        owner_.ShowControlBarSliders(false);
    } else {
        if (state == -1) {
            visibleState = visibleState == kHidden ? kShown : kHidden;
        } else {
            visibleState = state == 0 ? kHidden : kShown;
        }
        owner_.ShowControlBarSliders(true);
    }
    Show(visibleState != kHidden);
}

bool GsensorPanel::OnInitDialog() {
    CVxSkinDialog::OnInitDialog();
    SetBackground(kBackgroundBitmap);
    // Keeps the corner and takes the background's size, so the bitmap has to be set first. The
    // client area read further down depends on this move.
    Move(QRect(Rect().topLeft(), Background().size()));
    LayOutSkinRows(*this, kLayout);
    // The close button's frames are larger than its place: drawn whole, not cut at their edges.
    closeButton.SetStretch(true);
    markBar.Show(false);
    markSaveButton.Show(false);
    positionSlider.SetThumbBitmap(kPositionThumbBitmap);
    positionSlider.SetSliderId(kPositionSliderId);
    markBar.SetThumbBitmap(0, kMarkStartThumbBitmap);
    markBar.SetThumbBitmap(1, kMarkEndThumbBitmap);
    // Both sliders send the same messages to the same handlers, so the id is passed along to the
    // owner with each event.
    markBar.SetSliderId(CVxSkinSldButton2::kSliderId);
    // Both lock buttons start hidden. They share one rectangle, so OnLock and OnUnlock show one
    // and hide the other.
    lockedButton.Show(false);
    unlockedButton.Show(false);
    const QRect client = ClientRect();
    // QRect::right() is one less than left plus width, so the edges are computed here to give the
    // strip the full width and height.
    strip.SetBounds(client.left(), client.top(), client.left() + client.width(), client.top() + client.height(),
                    marginLeft);
    return true;
}

void GsensorPanel::OnPaint(QPainter& painter) {
    // With fewer than two columns there is no pair of points to join.
    if (strip.columns > 1) strip.Draw(painter);
}

void GsensorPanel::OnLButtonDown(QPoint point) {
    CVxSkinDialog::OnLButtonDown(point);
    SetFocus();
}

// Maps x linearly onto the slider range. With no margins and a client width of 498 the span is
// 500, so x = 250 in a range of 1000 to 1500 gives 1250. Only the upper end is limited here; the
// product is 64 bits wide so that long ranges do not overflow.
int32_t GsensorPanel::TimeAt(int x) const {
    const auto [minimum, maximum] = owner_.PositionRange();
    const QRect client = ClientRect();
    const int64_t span = client.left() + client.width() - marginRight - marginLeft - client.left() + 2;
    const int64_t time = minimum + int64_t{x - marginLeft - client.left()} * (int64_t{maximum} - minimum) / span;
    return static_cast<int32_t>(std::min<int64_t>(time, maximum));
}

void GsensorPanel::OnLButtonUp(QPoint point) {
    if (owner_.IsPlaying()) {
        // A click left of the strip can give a time before the range, hence the lower limit. The
        // seek takes the same way as letting go of the position slider.
        owner_.OnSliderRelease(kPositionSliderId, std::max(TimeAt(point.x()), owner_.PositionRange().minimum));
    }
    positionSlider.Invalidate();
    closeButton.Invalidate();
}

intptr_t GsensorPanel::OnSliderPress(int sliderId) {
    // The owner gets the mark bar before the event itself; release and drag keep this order.
    owner_.TakeMarkRange(markBar);
    owner_.OnSliderPress(sliderId, 0);
    Invalidate();
    return 0;
}

intptr_t GsensorPanel::OnSliderRelease(int sliderId, int value) {
    owner_.TakeMarkRange(markBar);
    owner_.OnSliderRelease(sliderId, value);
    Invalidate();
    return 0;
}

intptr_t GsensorPanel::OnSliderDrag(int sliderId, int value) {
    owner_.TakeMarkRange(markBar);
    owner_.OnSliderDrag(sliderId, value);
    // Only the slider is repainted during a drag, not the whole panel as on press and release.
    positionSlider.Invalidate();
    return 0;
}

// The lock is left as it is, so the next Toggle shows a locked panel again whatever state it asks
// for.
void GsensorPanel::OnClose() {
    visibleState = kHidden;
    Show(false);
}

// Changes only the flag and the buttons; the lock takes effect at the next Toggle.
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

void GsensorPanel::OnMarkSave() { owner_.BackUpPlayingRecording(); }
