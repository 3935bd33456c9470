// The skinned dialog: a background bitmap painted unscaled, a window region rebuilt on every resize, and the
// whole window dragged by its background.
#pragma once

#include <QImage>

#include "platform/qt/dialog.h"

class CVxSkinDialog : public platform::Dialog {
public:
    CVxSkinDialog(int templateId, platform::Window* parent);

    // Loads the background bitmap (none when the id is unknown) and repaints; returns 1.
    int SetBackground(int bitmapId);
    const QImage& Background() const { return background_; }
    int BackgroundWidth() const { return background_.width(); }
    int BackgroundHeight() const { return background_.height(); }

    // Above 0 the window shows only inside its client area less this many pixels at each edge, at whatever size
    // it takes, in place of the region that reaches past the client area.
    void SetRegionInset(int inset);
    // The inset of the main window's panels that show inside their client area.
    static constexpr int kRegionInset = 4;

    bool OnInitDialog() override { return true; }
    bool OnEraseBackground(QPainter& painter) override;
    void OnSize(int type, int width, int height) override;
    void OnLButtonDown(QPoint point) override;

    bool draggable = true;           // while set a press on the background moves the window
    bool stretchBackground = false;  // the bitmap covers the whole client area instead of its own size
    int cornerWidth = 0;   // ellipse of the region's rounded corners; 0 gives square corners
    int cornerHeight = 0;

private:
    void SetInsetRegion(int width, int height);

    QImage background_;
    int regionInset_ = 0;
};
