// The picture slider of the volume gauges: the normal channel bitmap, with the active one drawn over it from the
// left up to the position, both stretched over the control. A press, a drag or a key of the user moves the
// position and posts WM_BITMAP_SLIDER_POS (wParam the control id, lParam the position) to the parent; the
// setters never post. Setters go to the chained slider first, so that gauges in several windows move together.
// User-interface thread only.
#pragma once

#include <QImage>
#include <QWidget>

#include "platform/qt/window.h"

class CBitmapSlider : public platform::Window {
public:
    void SetRange(int minimum, int maximum, bool redraw = false);
    int GetRangeMax() const { return maximum_; }
    // Kept within the range.
    void SetPos(int position);
    int GetPos() const { return position_; }
    // The step of Page Up and Page Down.
    void SetPageSize(int size);
    // The normal and the active picture; false when either bitmap is missing (nothing is drawn then).
    bool SetBitmapChannel(int normalId, int activeId);
    void DrawFocusRect(bool draw);

    QWidget* CreateControlWidget(const platform::ControlTemplate& control, QWidget* parent) override;
    void Paint(QPainter& painter);
    void OnUserPoint(QPoint point);
    // True when the key moves the slider.
    bool OnUserKey(int key);

    CBitmapSlider* chained = nullptr;  // not owned

private:
    void MoveByUser(int position);
    int PositionAt(int x) const;

    int minimum_ = 0;
    int maximum_ = 100;
    int position_ = 0;
    int pageSize_ = 10;
    bool drawFocusRect_ = true;
    QImage normal_;
    QImage active_;
};
