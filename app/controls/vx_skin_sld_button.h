// Sliders made of skinned buttons: the strip is the track and thumb bitmaps are drawn on it. They post
// WM_SKIN_SLIDER_PRESS, _RELEASE and _DRAG to their parent with the slider identifier and the value under the
// cursor. Every setter goes to the chained slider first, so that sliders in several windows move together.
// User-interface thread only: a worker moves a slider through PostTask.
#pragma once

#include <QImage>
#include <array>

#include "app/controls/vx_skin_button.h"

class CVxSkinSldButton : public CVxSkinButton {
public:
    void SetSliderId(int id);
    // The third value only reaches the chained slider. The thumb is not moved. A range that ends before it
    // starts (the times of a damaged card) ends at its start, so that a value clamped to it stays defined.
    void SetRange(int minimum, int maximum, int redraw = 0);
    void SetVertical(int unused = 1);
    void SetPos(int position);
    int GetPos() const { return position; }
    void SetThumbBitmap(int bitmapId);

    void DrawItem(QPainter& painter) override;
    void OnLButtonDown(QMouseEvent* event) override;
    void OnLButtonUp(QMouseEvent* event) override;
    void OnMouseMove(QMouseEvent* event) override;

    CVxSkinSldButton* chained = nullptr;  // not owned
    QImage thumb;
    int thumbWidth = 0;
    int thumbHeight = 0;
    double fraction = 0.0;
    bool vertical = false;
    int thumbX = 0;  // left edge of the thumb from the track's left edge
    int thumbY = 0;  // bottom edge of the thumb up from the track's bottom edge
    int minimum = 0;
    int maximum = 0;
    int position = 0;
    int sliderId = 0;

private:
    void TrackCursor(QPoint point);
    void PostToParent(uint32_t message, int value);
};

class CVxSkinSldButton2 : public CVxSkinButton {
public:
    static constexpr int kSliderId = 5;

    void SetSliderId(int ignored);
    // Puts the thumbs at the range's ends (an empty range too); a range that ends before it starts ends at its
    // start.
    void SetRange(int minimum, int maximum, int ignored = 0);
    void SetThumbPos(int thumb, int value);
    // Pulls both thumbs into the range and sets them on the target bar (and so on its chain); both bars keep
    // the thumb that moved last as the active one, which the target's owner reads.
    void CopyThumbsWithinRange(CVxSkinSldButton2& target);
    void SetThumbBitmap(int thumb, int bitmapId, int unused1 = 0, int unused2 = 0, int unused3 = 0,
                        int unused4 = 0);

    void DrawItem(QPainter& painter) override;
    void OnLButtonDown(QMouseEvent* event) override;
    void OnLButtonUp(QMouseEvent* event) override;
    void OnMouseMove(QMouseEvent* event) override;

    CVxSkinSldButton2* chained = nullptr;  // not owned
    std::array<QImage, 2> thumbs;
    std::array<int, 2> thumbWidth{};
    std::array<int, 2> thumbHeight{};
    int minimum = 0;
    int maximum = 1;
    std::array<int, 2> thumbX{};
    std::array<int, 2> thumbValue{};  // range start (thumb 0) and end (thumb 1)
    int sliderId = kSliderId;
    int activeThumb = 0;  // hit by the last press, release or drag, or set by SetThumbPos last
    int currentThumbWidth = 0;

private:
    int HitTest(int x);
    double FractionAt(int x, bool limited) const;
    void MoveThumbTo(int thumb, double atFraction);
    void KeepWithinRange(int thumb);
    void KeepApart();
    void PostToParent(uint32_t message, int value);
};
