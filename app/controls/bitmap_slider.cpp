/*
 * Turns mouse and key input into a slider position and draws it as two stacked pictures. The
 * widget forwards its events to the CBitmapSlider, where presses, drags and keys meet in
 * MoveByUser; that goes through SetPos and is the one place that posts to the parent. The range,
 * position and page size setters hand their raw value down the chain before applying it, so the
 * chain must not loop back.
 */
#include "app/controls/bitmap_slider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/controls/skin_messages.h"
#include "platform/qt/resources.h"

namespace {

class BitmapSliderWidget final : public QWidget {
public:
    BitmapSliderWidget(CBitmapSlider* owner, QWidget* parent) : QWidget(parent), owner_(owner) {
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        owner_->Paint(painter);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) owner_->OnUserPoint(event->position().toPoint());
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        // A move event names no single button of its own, so the set of held buttons is tested.
        if (event->buttons() & Qt::LeftButton) owner_->OnUserPoint(event->position().toPoint());
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (!owner_->OnUserKey(event->key())) QWidget::keyPressEvent(event);
    }

private:
    CBitmapSlider* owner_;
};

}  // namespace

void CBitmapSlider::SetRange(int minimum, int maximum, bool redraw) {
    if (chained) chained->SetRange(minimum, maximum, redraw);
    minimum_ = minimum;
    // A reversed range collapses to one value, 5 to 2 becoming 5 to 5, which keeps the clamp below
    // valid.
    maximum_ = std::max(minimum, maximum);
    position_ = std::clamp(position_, minimum_, maximum_);
    if (redraw) Invalidate();
}

void CBitmapSlider::SetPos(int position) {
    if (chained) chained->SetPos(position);
    position_ = std::clamp(position, minimum_, maximum_);
    Invalidate();
}

void CBitmapSlider::SetPageSize(int size) {
    if (chained) chained->SetPageSize(size);
    pageSize_ = size;
}

bool CBitmapSlider::SetBitmapChannel(int normalId, int activeId) {
    normal_ = platform::LoadBitmap(normalId);
    active_ = platform::LoadBitmap(activeId);
    Invalidate();
    return !normal_.isNull() && !active_.isNull();
}

void CBitmapSlider::DrawFocusRect(bool draw) {
    drawFocusRect_ = draw;
    Invalidate();
}

QWidget* CBitmapSlider::CreateControlWidget(const platform::ControlTemplate&, QWidget* parent) {
    return new BitmapSliderWidget(this, parent);
}

void CBitmapSlider::Paint(QPainter& painter) {
    const QRect client = ClientRect();
    if (normal_.isNull() || active_.isNull()) return;
    painter.drawImage(client, normal_);
    const double fraction = maximum_ > minimum_ ? static_cast<double>(position_ - minimum_) / (maximum_ - minimum_) : 0.0;
    // The same fraction cuts control and picture: position 25 of 0 to 100 lights 50 of 200 pixels,
    // filled from the first 30 columns of a picture 120 wide.
    const int litWidth = static_cast<int>(std::lround(client.width() * fraction));
    const int sourceWidth = static_cast<int>(std::lround(active_.width() * fraction));
    painter.drawImage(QRect(0, 0, litWidth, client.height()), active_, QRect(0, 0, sourceWidth, active_.height()));
    if (drawFocusRect_ && Widget() && Widget()->hasFocus()) {
        painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
        painter.drawRect(client.adjusted(0, 0, -1, -1));
    }
}

int CBitmapSlider::PositionAt(int x) const {
    const int width = ClientRect().width();
    if (width <= 0) return minimum_;
    // A drag can leave the widget while the button is held, so the fraction is limited to the
    // control. With a range of 10 to 30, x = 50 of 200 gives 15.
    const double fraction = std::clamp(static_cast<double>(x) / width, 0.0, 1.0);
    return minimum_ + static_cast<int>(std::lround(fraction * (maximum_ - minimum_)));
}

void CBitmapSlider::MoveByUser(int position) {
    const int previous = position_;
    SetPos(position);
    // Compared after clamping, so a key pressed at the end of the range posts nothing.
    if (position_ != previous && Parent()) Parent()->Post(WM_BITMAP_SLIDER_POS, ControlId(), position_);
}

void CBitmapSlider::OnUserPoint(QPoint point) { MoveByUser(PositionAt(point.x())); }

bool CBitmapSlider::OnUserKey(int key) {
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Down: MoveByUser(position_ - 1); return true;
    case Qt::Key_Right:
    case Qt::Key_Up: MoveByUser(position_ + 1); return true;
    case Qt::Key_PageDown: MoveByUser(position_ - pageSize_); return true;
    case Qt::Key_PageUp: MoveByUser(position_ + pageSize_); return true;
    case Qt::Key_Home: MoveByUser(minimum_); return true;
    case Qt::Key_End: MoveByUser(maximum_); return true;
    // False makes the widget hand the key to QWidget for its default handling.
    default: return false;
    }
}
