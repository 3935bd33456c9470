#include "app/controls/vx_skin_dialog.h"

#include "platform/qt/regions.h"
#include "platform/qt/resources.h"

CVxSkinDialog::CVxSkinDialog(int templateId, platform::Window* parent) : Dialog(templateId, parent) {}

int CVxSkinDialog::SetBackground(int bitmapId) {
    background_ = platform::LoadBitmap(bitmapId);
    Invalidate();
    return 1;
}

bool CVxSkinDialog::OnEraseBackground(QPainter& painter) {
    if (background_.isNull()) return false;
    if (stretchBackground) {
        painter.drawImage(ClientRect(), background_);
        return true;
    }
    // What the bitmap does not cover stays black, the colour of the skin's edges.
    painter.fillRect(ClientRect(), Qt::black);
    painter.drawImage(QPoint(0, 0), background_);
    return true;
}

void CVxSkinDialog::SetRegionInset(int inset) {
    regionInset_ = inset;
    if (inset > 0 && IsCreated()) SetInsetRegion(ClientRect().width(), ClientRect().height());
}

void CVxSkinDialog::SetInsetRegion(int width, int height) {
    SetRegion(platform::RoundedRectRegion(regionInset_, regionInset_, width - regionInset_, height - regionInset_, 0, 0));
}

void CVxSkinDialog::OnSize(int /*type*/, int width, int height) {
    if (regionInset_ > 0) {
        Invalidate();
        SetInsetRegion(width, height);
        return;
    }
    if (background_.isNull()) return;
    Invalidate();
    // The region reaches 10 pixels past the client area on the right and at the bottom, as the skins expect.
    SetRegion(platform::RoundedRectRegion(0, 0, width + 10, height + 10, cornerWidth, cornerHeight));
}

void CVxSkinDialog::OnLButtonDown(QPoint point) {
    if (draggable && Widget()) BeginWindowDrag(Widget()->mapToGlobal(point));
}
