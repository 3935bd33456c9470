// The owner-drawn push button, check box and radio button of the skinned windows: one frame of a horizontal
// strip bitmap (normal, mouse over, pressed or checked, disabled, optionally a transparency mask) with the
// caption centred on top.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <optional>
#include <vector>

#include "platform/qt/window.h"

class CVxSkinButton;

// The Qt side of a skinned button: hands its events to the button object, which calls back for the defaults.
class SkinButtonWidget final : public QAbstractButton {
public:
    SkinButtonWidget(CVxSkinButton* owner, QWidget* parent);
    void DefaultPress(QMouseEvent* event) { QAbstractButton::mousePressEvent(event); }
    void DefaultRelease(QMouseEvent* event) { QAbstractButton::mouseReleaseEvent(event); }
    void DefaultMove(QMouseEvent* event) { QAbstractButton::mouseMoveEvent(event); }
    void DefaultKey(QKeyEvent* event) { QAbstractButton::keyPressEvent(event); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    CVxSkinButton* owner_;
};

class CVxSkinButton : public platform::Window {
public:
    enum Kind { kPushButton = 0, kCheckBox = 2, kRadio = 4 };
    enum Frame { kFrameNormal = 0, kFrameHover = 1, kFramePressed = 2, kFrameDisabled = 3 };

    CVxSkinButton();
    ~CVxSkinButton() override;

    // Loads the strip: four frames side by side, five when masked (the fifth is the mask). The three middle
    // arguments are accepted for the callers' sake and not used.
    void SetSkin(int bitmapId, int unused1 = 0, int unused2 = 0, int unused3 = 0, int masked = 0);
    void SetCheck(bool checked);  // as BM_SETCHECK
    bool GetCheck() const { return checked_; }
    // The frames drawn at the button's size instead of their own, for strips shared with bigger or smaller buttons.
    void SetStretch(bool stretch);
    int Kind() const { return kind_; }
    int FrameWidth() const { return frameWidth_; }
    int FrameHeight() const { return frameHeight_; }
    bool IsHovering() const { return hovering_; }
    bool IsTracking() const { return tracking_; }
    // Held down by the mouse (or the keyboard) with the cursor over it.
    bool IsPressed() const;
    // The frame that the button's state selects.
    int CurrentFrame() const;

    QWidget* CreateControlWidget(const platform::ControlTemplate& control, QWidget* parent) override;

    // Events of the widget; derived sliders chain to these first.
    virtual void DrawItem(QPainter& painter);
    virtual void OnLButtonDown(QMouseEvent* event);
    virtual void OnLButtonUp(QMouseEvent* event);
    virtual void OnMouseMove(QMouseEvent* event);
    void OnKeyDown(QKeyEvent* event);
    // Ends the hold of a press only when the mouse goes with the focus.
    void OnKillFocus(Qt::FocusReason reason);
    void OnMouseLeave();

protected:
    SkinButtonWidget* Button() const;
    bool CursorOverButton(QPoint point) const;

private:
    intptr_t OnSetCheck(uintptr_t state);
    void OnRadioClear();
    void ToggleFromUser();
    void DrawFrame(QPainter& painter, int frame) const;

    bool tracking_ = false;
    bool checked_ = false;
    int kind_ = kPushButton;
    bool masked_ = false;
    bool stretch_ = false;
    bool hovering_ = false;
    std::vector<QImage> frames_;  // normal, hover, pressed, disabled; the mask already applied as alpha
    int frameWidth_ = 0;
    int frameHeight_ = 0;
    int textMargin_ = 0;
};
