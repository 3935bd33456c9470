/*
 * Turns mouse presses and drags on a skinned button into values of a range, with one thumb or with
 * two that mark a span. The handlers first run the CVxSkinButton version, which keeps the tracking
 * flag, then turn the cursor into a fraction of the track, the fraction into a value, and post
 * that value to the parent with the slider id. Range, position and id are also passed to a chained
 * slider when there is one. Set the range before positions, because a position is placed by the
 * range in force at that moment.
 */
#include "app/controls/vx_skin_sld_button.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "app/controls/skin_messages.h"
#include "platform/qt/resources.h"

namespace {

// Truncation toward zero that stays defined for values beyond the int range (a drag far off the track).
int Truncate(double value) {
    // Clamping would let a NaN through, since comparisons with it are false, and converting it to
    // int is undefined.
    if (std::isnan(value)) return 0;
    const double limited = std::clamp(value, static_cast<double>(std::numeric_limits<int>::min()),
                                      static_cast<double>(std::numeric_limits<int>::max()));
    return static_cast<int>(limited);
}

int ValueFromFraction(int minimum, int maximum, double fraction) {
    return Truncate(minimum + (static_cast<double>(maximum) - minimum) * fraction + 0.5);
}

// The place of a value in the range; an empty range puts every value at the start instead of dividing by 0.
double FractionOfRange(int value, int minimum, int maximum) {
    if (minimum == maximum) return 0.0;
    return (static_cast<double>(value) - minimum) / (static_cast<double>(maximum) - minimum);
}

QPoint CursorOf(QMouseEvent* event) { return event->position().toPoint(); }

}  // namespace

void CVxSkinSldButton::SetSliderId(int id) {
    if (chained) chained->SetSliderId(id);
    sliderId = id;
}

void CVxSkinSldButton::SetRange(int newMinimum, int newMaximum, int redraw) {
    if (chained) chained->SetRange(newMinimum, newMaximum, redraw);
    minimum = newMinimum;
    // A maximum below the minimum makes an empty range: 10 and 5 become 10 to 10. The thumb is not
    // moved here; that takes a SetPos.
    maximum = std::max(newMinimum, newMaximum);
}

// The argument is ignored: any call makes the slider vertical.
void CVxSkinSldButton::SetVertical(int) {
    if (chained) chained->SetVertical(1);
    vertical = true;
}

void CVxSkinSldButton::SetPos(int newPosition) {
    if (chained) chained->SetPos(newPosition);
    position = newPosition;
    fraction = FractionOfRange(newPosition, minimum, maximum);
    const QRect client = ClientRect();
    const QPoint drawnThumb(thumbX, thumbY);
    // thumbY counts up from the bottom edge, so a larger value stands higher. Horizontally the
    // thumb's width is taken off the track: 200 pixels, a thumb of 20 and a fraction of 0.25 give
    // 45.
    if (vertical) thumbY = Truncate(client.height() * fraction);
    else thumbX = Truncate((client.width() - thumbWidth) * fraction);
    // A thumb that stays where it is is not drawn again: the slider draws over the window below it, so repainting
    // it repaints that window too, whose painting sets the position again.
    if (QPoint(thumbX, thumbY) != drawnThumb) Invalidate();
}

void CVxSkinSldButton::SetThumbBitmap(int bitmapId) {
    thumb = platform::LoadBitmap(bitmapId);
    thumbWidth = thumb.width();
    thumbHeight = thumb.height();
    Invalidate();
}

// Sets the fraction and the thumb from a cursor point, for the handlers to derive the position
// from. The cursor can leave the control during a drag, so the fraction can fall outside 0 to 1.
void CVxSkinSldButton::TrackCursor(QPoint point) {
    const QRect client = ClientRect();
    if (vertical) {
        fraction = client.height() ? static_cast<double>(client.height() - point.y()) / client.height() : 0.0;
        // With a height of 100, a thumb of 20 and the cursor at 30 this gives 60. DrawItem turns
        // that into a top edge of 100 - 20 - 60 = 20, so the thumb spans 20 to 40 around the
        // cursor.
        thumbY = client.height() - thumbHeight / 2 - point.y();  // centres the thumb on the cursor
    } else {
        fraction = client.width() ? static_cast<double>(point.x()) / client.width() : 0.0;
        thumbX = Truncate((client.width() - thumbWidth) * fraction);
    }
}

void CVxSkinSldButton::PostToParent(uint32_t message, int value) {
    if (Parent()) Parent()->Post(message, static_cast<uintptr_t>(sliderId), value);
}

void CVxSkinSldButton::OnLButtonDown(QMouseEvent* event) {
    CVxSkinButton::OnLButtonDown(event);
    TrackCursor(CursorOf(event));
    position = ValueFromFraction(minimum, maximum, fraction);
    Invalidate();
    PostToParent(WM_SKIN_SLIDER_PRESS, position);
}

void CVxSkinSldButton::OnLButtonUp(QMouseEvent* event) {
    // Ends the tracking, so moves after the release no longer drag.
    CVxSkinButton::OnLButtonUp(event);
    TrackCursor(CursorOf(event));
    position = ValueFromFraction(minimum, maximum, fraction);
    Invalidate();
    PostToParent(WM_SKIN_SLIDER_RELEASE, position);
}

void CVxSkinSldButton::OnMouseMove(QMouseEvent* event) {
    CVxSkinButton::OnMouseMove(event);
    if (IsTracking()) {
        const double previous = fraction;
        TrackCursor(CursorOf(event));
        // Movement across the track leaves the fraction alone and posts nothing.
        if (fraction != previous) {
            position = ValueFromFraction(minimum, maximum, fraction);
            PostToParent(WM_SKIN_SLIDER_DRAG, position);
        }
    }
    Invalidate();
}

void CVxSkinSldButton::DrawItem(QPainter& painter) {
    CVxSkinButton::DrawItem(painter);
    const QRect client = ClientRect();
    if (vertical) {
        // Max around min, not std::clamp, because a client smaller than the thumb would give clamp
        // a lower bound above its upper one.
        thumbY = std::max(0, std::min(thumbY, client.height() - thumbHeight));
        painter.drawImage(QPoint((client.width() - thumbWidth) / 2, client.height() - thumbHeight - thumbY), thumb);
    } else {
        thumbX = std::max(0, std::min(thumbX, client.width() - thumbWidth));
        painter.drawImage(QPoint(thumbX, (client.height() - thumbHeight) / 2), thumb);
    }
}

// The id passed in is ignored; this slider and its chained one take kSliderId.
void CVxSkinSldButton2::SetSliderId(int) {
    if (chained) chained->SetSliderId(kSliderId);
    sliderId = kSliderId;
}

void CVxSkinSldButton2::SetRange(int newMinimum, int newMaximum, int) {
    if (chained) chained->SetRange(newMinimum, newMaximum, 0);
    minimum = newMinimum;
    maximum = std::max(newMinimum, newMaximum);
    if (minimum == maximum) {
        // No thumb moves within an empty range; both stand at its one value rather than where the last range
        // left them, as the owner reads them for this range.
        thumbValue = {minimum, maximum};
        thumbX = {0, 0};
        Invalidate();
    }
    // A new range sends the thumbs to its two ends, so positions set earlier are lost.
    SetThumbPos(0, minimum);
    SetThumbPos(1, maximum);
}

void CVxSkinSldButton2::SetThumbPos(int thumb, int value) {
    if (chained) chained->SetThumbPos(thumb, value);
    // An empty range has no place to compute, and SetRange has already put both thumbs at its one
    // value.
    if ((thumb != 0 && thumb != 1) || minimum == maximum) return;
    thumbValue[thumb] = value;
    activeThumb = thumb;
    thumbX[thumb] = Truncate((ClientRect().width() - thumbWidth[thumb]) * FractionOfRange(value, minimum, maximum));
    Invalidate();
}

// Limits this slider's values to its own range and gives them to the target: with 0 to 50, thumbs
// at 20 and 80 become 20 and 50. SetThumbPos changes activeThumb, also here if the target chains
// back to this slider, so both get the last moved thumb again afterwards. KeepApart depends on it.
void CVxSkinSldButton2::CopyThumbsWithinRange(CVxSkinSldButton2& target) {
    const int lastMoved = activeThumb;
    std::array<int, 2> thumbsInRange{};
    for (int thumb = 0; thumb < 2; ++thumb) {
        thumbsInRange[thumb] = std::clamp(thumbValue[thumb], minimum, maximum);
        thumbValue[thumb] = thumbsInRange[thumb];
    }
    for (int thumb = 0; thumb < 2; ++thumb) target.SetThumbPos(thumb, thumbsInRange[thumb]);
    target.activeThumb = lastMoved;
    activeThumb = lastMoved;
}

void CVxSkinSldButton2::SetThumbBitmap(int thumb, int bitmapId, int, int, int, int) {
    if (chained) chained->SetThumbBitmap(thumb, bitmapId);
    if (thumb != 0 && thumb != 1) return;
    thumbs[thumb] = platform::LoadBitmap(bitmapId);
    thumbWidth[thumb] = thumbs[thumb].width();
    thumbHeight[thumb] = thumbs[thumb].height();
    currentThumbWidth = thumbWidth[thumb];
    Invalidate();
}

int CVxSkinSldButton2::HitTest(int x) {
    // Two thumbs at the same place would always tie. With both at 40, thumb 1 goes to 41, so a
    // cursor to the right of them picks thumb 1 and one to the left picks thumb 0.
    if (thumbX[0] == thumbX[1]) ++thumbX[1];
    const int halfWidth = currentThumbWidth / 2;
    const int toThumb0 = std::abs(x - halfWidth - thumbX[0]);
    const int toThumb1 = std::abs(x - halfWidth - thumbX[1]);
    activeThumb = toThumb1 < std::min(toThumb0, 99999) ? 1 : 0;  // a tie goes to thumb 0
    return activeThumb;
}

double CVxSkinSldButton2::FractionAt(int x, bool limited) const {
    const int width = ClientRect().width();
    const double fraction = width ? static_cast<double>(x) / width : 0.0;
    return limited ? std::clamp(fraction, 0.0, 1.0) : fraction;
}

void CVxSkinSldButton2::MoveThumbTo(int thumb, double fraction) {
    thumbX[thumb] = Truncate((ClientRect().width() - thumbWidth[thumb]) * fraction);
}

// Each thumb is held at its own end only. Rounding can pass the upper end of a negative range: -10
// to -3 at fraction 1 gives -2, which thumb 1 brings back to -3.
void CVxSkinSldButton2::KeepWithinRange(int thumb) {
    if (thumb == 0) thumbValue[0] = std::max(thumbValue[0], minimum);
    else thumbValue[1] = std::min(thumbValue[1], maximum);
}

// Keeps thumb 1 at least half a thumb's width after thumb 0; the active thumb stays and the other
// gives way and takes its value. With widths of 10, thumbs at 40 and 42 and thumb 0 active, thumb
// 1 goes to 45. No message tells the parent of the pushed thumb's new value.
void CVxSkinSldButton2::KeepApart() {
    if (thumbX[1] >= thumbX[0] + thumbWidth[0] / 2) return;
    if (activeThumb == 1) {
        thumbX[0] = thumbX[1] - thumbWidth[1] / 2;
        thumbValue[0] = thumbValue[1];
    } else {
        thumbX[1] = thumbX[0] + thumbWidth[0] / 2;
        thumbValue[1] = thumbValue[0];
    }
}

void CVxSkinSldButton2::PostToParent(uint32_t message, int value) {
    if (Parent()) Parent()->Post(message, static_cast<uintptr_t>(sliderId), value);
}

void CVxSkinSldButton2::OnLButtonDown(QMouseEvent* event) {
    CVxSkinButton::OnLButtonDown(event);
    const int x = CursorOf(event).x();
    const int thumb = HitTest(x);
    const double fraction = FractionAt(x, true);
    MoveThumbTo(thumb, fraction);
    thumbValue[thumb] = ValueFromFraction(minimum, maximum, fraction);
    KeepWithinRange(thumb);
    Invalidate();
    PostToParent(WM_SKIN_SLIDER_PRESS, thumbValue[thumb]);
}

void CVxSkinSldButton2::OnLButtonUp(QMouseEvent* event) {
    CVxSkinButton::OnLButtonUp(event);
    const int x = CursorOf(event).x();
    const int thumb = HitTest(x);
    const double fraction = FractionAt(x, true);
    thumbValue[thumb] = ValueFromFraction(minimum, maximum, fraction);
    MoveThumbTo(thumb, fraction);
    KeepWithinRange(thumb);
    KeepApart();
    Invalidate();
    PostToParent(WM_SKIN_SLIDER_RELEASE, thumbValue[thumb]);
}

void CVxSkinSldButton2::OnMouseMove(QMouseEvent* event) {
    CVxSkinButton::OnMouseMove(event);
    if (IsTracking()) {
        const int x = CursorOf(event).x();
        const int thumb = HitTest(x);
        // Not limited, unlike at press and release, so the fraction can run past the ends while
        // dragging.
        const double fraction = FractionAt(x, false);
        MoveThumbTo(thumb, fraction);
        const int value = ValueFromFraction(minimum, maximum, fraction);
        if (value != thumbValue[thumb]) {
            thumbValue[thumb] = value;
            PostToParent(WM_SKIN_SLIDER_DRAG, value);
        }
    }
    KeepApart();
    Invalidate();
}

void CVxSkinSldButton2::DrawItem(QPainter& painter) {
    CVxSkinButton::DrawItem(painter);
    KeepApart();
    const QRect client = ClientRect();
    // Leaves room for thumb 1 at the right end: with a width of 200 and thumbs of 10, thumb 0
    // stops at 180.
    thumbX[0] = std::max(0, std::min(thumbX[0], client.width() - 2 * thumbWidth[0]));
    painter.drawImage(QPoint(thumbX[0], (client.height() - thumbHeight[0]) / 2), thumbs[0]);
    const int half = thumbWidth[1] / 2;
    // Thumb 1 is drawn half its width to the right of thumbX[1], so its limits are shifted by that
    // half. With thumbs of 10 at the closest distance, 40 and 45, it is drawn at 50, right beside
    // thumb 0.
    thumbX[1] = std::max(half, std::min(thumbX[1], client.width() - thumbWidth[1] - half));
    painter.drawImage(QPoint(thumbX[1] + half, (client.height() - thumbHeight[1]) / 2), thumbs[1]);
    currentThumbWidth = thumbWidth[1];
}
