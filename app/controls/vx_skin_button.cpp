/*
 * Draws a push button, check box or radio button from a strip of frames and keeps its hovered,
 * held and checked state. SkinButtonWidget passes its Qt events to CVxSkinButton, which updates
 * its flags and calls back through the Default methods, so that QAbstractButton still keeps its
 * down state and emits clicks. Check changes travel as a message to OnSetCheck. Painting asks
 * CurrentFrame for the frame, so a change of state needs an Invalidate to show. The widget has to
 * exist before the mouse and key handlers run, as they use Button() untested.
 */
#include "app/controls/vx_skin_button.h"

#include <QKeyEvent>
#include <QPainter>

#include "app/controls/skin_messages.h"
#include "platform/qt/dialog.h"
#include "platform/qt/resources.h"
#include "platform/qt/window_constants.h"

SkinButtonWidget::SkinButtonWidget(CVxSkinButton* owner, QWidget* parent) : QAbstractButton(parent), owner_(owner) {
    setMouseTracking(true);  // hover is noticed without a button held
}

void SkinButtonWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    owner_->DrawItem(painter);
}

void SkinButtonWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) owner_->OnLButtonDown(event);
    else QAbstractButton::mousePressEvent(event);
}

void SkinButtonWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) owner_->OnLButtonUp(event);
    else QAbstractButton::mouseReleaseEvent(event);
}

void SkinButtonWidget::mouseMoveEvent(QMouseEvent* event) { owner_->OnMouseMove(event); }

// A second press of a double click is the plain button's; the slider messages come from single presses.
void SkinButtonWidget::mouseDoubleClickEvent(QMouseEvent* event) { DefaultPress(event); }
void SkinButtonWidget::keyPressEvent(QKeyEvent* event) { owner_->OnKeyDown(event); }

void SkinButtonWidget::focusOutEvent(QFocusEvent* event) {
    owner_->OnKillFocus(event->reason());
    QAbstractButton::focusOutEvent(event);
}

void SkinButtonWidget::leaveEvent(QEvent* event) {
    owner_->OnMouseLeave();
    QAbstractButton::leaveEvent(event);
}

// The check state can be set, read and cleared by message as well as by method; the handlers
// capture this object.
CVxSkinButton::CVxSkinButton() {
    HandleMessage(WM_SKIN_RADIO_CLEAR, [this](uintptr_t, intptr_t) {
        OnRadioClear();
        return intptr_t{0};
    });
    HandleMessage(platform::kBmSetCheck, [this](uintptr_t state, intptr_t) { return OnSetCheck(state); });
    HandleMessage(platform::kBmGetCheck, [this](uintptr_t, intptr_t) { return intptr_t{checked_ ? 1 : 0}; });
}

// The widget calls back into this object, so it goes before the derived parts do.
CVxSkinButton::~CVxSkinButton() { Destroy(); }

// Can be null while there is no widget. The static cast relies on CreateControlWidget making a
// SkinButtonWidget, so an override has to make one too.
SkinButtonWidget* CVxSkinButton::Button() const { return static_cast<SkinButtonWidget*>(Widget()); }

QWidget* CVxSkinButton::CreateControlWidget(const platform::ControlTemplate& control, QWidget* parent) {
    // Until the kind is settled here the object counts as a push button, for which OnSetCheck
    // stores no check.
    kind_ = control.kind == platform::ControlKind::CheckBox ? kCheckBox
            : control.kind == platform::ControlKind::Radio  ? kRadio
                                                            : kPushButton;
    auto* button = new SkinButtonWidget(this, parent);
    button->setText(control.caption);
    return button;
}

void CVxSkinButton::SetSkin(int bitmapId, int, int, int, int masked) {
    const QImage strip = platform::LoadBitmap(bitmapId);
    textMargin_ = 0;
    masked_ = masked != 0;
    frameHeight_ = strip.height();
    // A masked strip 500 pixels wide gives frames of 100 pixels, as does an unmasked one of 400.
    frameWidth_ = strip.width() / (masked_ ? 5 : 4);
    frames_.clear();
    // A strip without width leaves frames_ empty, and the button then draws only its caption.
    if (frameWidth_ > 0) {
        QImage mask;
        if (masked_) mask = strip.copy(4 * frameWidth_, 0, frameWidth_, frameHeight_);
        for (int i = 0; i < 4; ++i) {
            QImage frame = strip.copy(i * frameWidth_, 0, frameWidth_, frameHeight_);
            // Where the mask is white the window below shows through; where it is black the frame does.
            if (masked_) {
                for (int y = 0; y < frameHeight_; ++y) {
                    // Reading the lines as QRgb needs 32-bit pixels in both the frame and the
                    // mask.
                    auto* pixels = reinterpret_cast<QRgb*>(frame.scanLine(y));
                    const auto* maskPixels = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
                    for (int x = 0; x < frameWidth_; ++x) {
                        // Greys give partial transparency: a mask grey of 200 leaves an alpha of
                        // 55.
                        const int alpha = 255 - qGray(maskPixels[x]);
                        pixels[x] = qPremultiply(qRgba(qRed(pixels[x]), qGreen(pixels[x]), qBlue(pixels[x]), alpha));
                    }
                }
            }
            frames_.push_back(std::move(frame));
        }
    }
    Invalidate();
}

// Goes through the message so that this call and a sender of kBmSetCheck share the one path in
// OnSetCheck.
void CVxSkinButton::SetCheck(bool checked) { Send(platform::kBmSetCheck, checked ? 1 : 0, 0); }

intptr_t CVxSkinButton::OnSetCheck(uintptr_t state) {
    // Any state other than 0 counts as checked, and a push button never keeps a check.
    checked_ = state != 0 && kind_ != kPushButton;
    if (kind_ == kRadio && state != 0) {
        if (auto* dialog = dynamic_cast<platform::Dialog*>(Parent())) {
            for (platform::Window* peer : dialog->GroupOf(ControlId())) {
                // Skipping this button keeps it from clearing itself. The message is posted, so a
                // peer can still report itself checked until it handles it.
                if (peer != this) peer->Post(WM_SKIN_RADIO_CLEAR, 0, 0);
            }
        }
    }
    Invalidate();
    return 0;
}

void CVxSkinButton::OnRadioClear() {
    if (!checked_) return;
    checked_ = false;
    Invalidate();
}

bool CVxSkinButton::IsPressed() const {
    SkinButtonWidget* button = Button();
    return button && button->isDown();
}

// Picks by precedence: disabled wins over pressed or checked, and those win over hover. A checked
// box therefore shows the pressed frame even under the cursor.
int CVxSkinButton::CurrentFrame() const {
    SkinButtonWidget* button = Button();
    if (!button) return kFrameNormal;
    if (!button->isEnabled()) return kFrameDisabled;
    if (button->isDown() || checked_) return kFramePressed;
    return hovering_ ? kFrameHover : kFrameNormal;
}

void CVxSkinButton::SetStretch(bool stretch) {
    stretch_ = stretch;
    Invalidate();
}

void CVxSkinButton::DrawFrame(QPainter& painter, int frame) const {
    // Covers a button whose strip was not loaded; it has no frames to index.
    if (frame >= static_cast<int>(frames_.size())) return;
    if (stretch_ && Button()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(Button()->rect(), frames_[frame]);
    } else {
        painter.drawImage(QPoint(0, 0), frames_[frame]);
    }
}

void CVxSkinButton::DrawItem(QPainter& painter) {
    SkinButtonWidget* button = Button();
    if (!button) return;
    const int frame = CurrentFrame();
    DrawFrame(painter, frame);

    QRect caption = button->rect().adjusted(textMargin_ + 2, 0, -(textMargin_ + 2), 0);
    const int flags = Qt::AlignCenter | Qt::TextSingleLine;
    const QPalette& palette = button->palette();
    if (frame == kFrameDisabled) {
        // An engraved look: a light copy first, then the dim text one pixel up and to the left
        // over it. In the other order the light copy would cover the dim text.
        painter.setPen(palette.color(QPalette::Light));
        painter.drawText(caption, flags, button->text());
        painter.setPen(palette.color(QPalette::Disabled, QPalette::ButtonText));
        painter.drawText(caption.translated(-1, -1), flags, button->text());
        return;
    }
    // The caption moves with the face, 2 pixels right and 1 down, for a checked button as well as
    // a held one.
    if (frame == kFramePressed) caption.translate(2, 1);
    painter.setPen(palette.color(QPalette::Active, QPalette::ButtonText));
    painter.drawText(caption, flags, button->text());
}

bool CVxSkinButton::CursorOverButton(QPoint point) const {
    return Button() && Button()->rect().contains(point);
}

// A check box flips, a radio button can only be switched on, and a push button is left alone.
void CVxSkinButton::ToggleFromUser() {
    if (kind_ == kCheckBox) SetCheck(!checked_);
    else if (kind_ == kRadio) SetCheck(true);
}

void CVxSkinButton::OnLButtonDown(QMouseEvent* event) {
    // With hover cleared, dragging off the button while holding it shows the normal frame, not the
    // hover one.
    hovering_ = false;
    Button()->DefaultPress(event);
    tracking_ = true;
}

void CVxSkinButton::OnLButtonUp(QMouseEvent* event) {
    // A release away from the button leaves the check as it was.
    if (CursorOverButton(event->position().toPoint())) ToggleFromUser();
    tracking_ = false;
    Button()->DefaultRelease(event);  // the parent hears of the click after the check state changed
    Invalidate();
}

void CVxSkinButton::OnMouseMove(QMouseEvent* event) {
    SkinButtonWidget* button = Button();
    if (tracking_ && (event->buttons() & Qt::LeftButton)) {
        // The pushed look follows whether the cursor is over the button.
        button->setDown(CursorOverButton(event->position().toPoint()));
    } else if (!hovering_) {
        hovering_ = true;
    }
    button->DefaultMove(event);
    Invalidate();
}

void CVxSkinButton::OnKeyDown(QKeyEvent* event) {
    // Auto-repeat is left out, or holding the space bar would flip a check box over and over.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) ToggleFromUser();
    Button()->DefaultKey(event);
}

void CVxSkinButton::OnKillFocus(Qt::FocusReason reason) {
    // A press keeps the mouse until its release wherever the program puts the focus meanwhile (the panels give it
    // to the main window on every press); a popup or another window made active takes the mouse along with it.
    if (!tracking_ || (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)) return;
    tracking_ = false;
    Button()->setDown(false);
}

void CVxSkinButton::OnMouseLeave() {
    hovering_ = false;
    Invalidate();
}
