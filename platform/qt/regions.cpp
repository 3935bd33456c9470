/*
 * Both shapes come from a one-bit bitmap whose marked pixels Qt turns into a region; empty input
 * gives an empty region.
 */
#include "platform/qt/regions.h"

#include <QBitmap>
#include <QPainter>
#include <QPainterPath>

namespace platform {

QRegion RoundedRectRegion(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight) {
    // QRect counts its last pixel as inside: left 10 and right 30 become 10 to 29, width 20.
    const QRect rect(QPoint(left, top), QPoint(right - 1, bottom - 1));
    if (rect.isEmpty()) return {};
    if (ellipseWidth <= 1 || ellipseHeight <= 1) return QRegion(rect);
    QBitmap shape(rect.size());
    shape.fill(Qt::color0);
    QPainter painter(&shape);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, rect.width(), rect.height()), ellipseWidth / 2.0, ellipseHeight / 2.0);
    painter.fillPath(path, Qt::color1);
    painter.end();
    return QRegion(shape).translated(rect.topLeft());
}

QRegion ColourKeyRegion(const QImage& image, QColor key) {
    if (image.isNull()) return {};
    // RGB32 makes each pixel opaque like key.rgb(), so only colour decides the match.
    const QImage mask = image.convertToFormat(QImage::Format_RGB32)
                            .createMaskFromColor(key.rgb(), Qt::MaskInColor);
    return QRegion(QBitmap::fromImage(mask));
}

}  // namespace platform
