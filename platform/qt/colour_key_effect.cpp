/*
 * Renders the widget's picture off screen, clears the pixels of the key colour and paints the
 * rest.
 */
#include "platform/qt/colour_key_effect.h"

#include <QPainter>
#include <QPixmap>

namespace platform {

QImage KeyOutColour(const QImage& image, QRgb key) {
    // This format is not premultiplied, so a translucent pixel's colour compares directly with the
    // key.
    QImage keyed = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb colour = key & RGB_MASK;
    for (int y = 0; y < keyed.height(); ++y) {
        auto* pixels = reinterpret_cast<QRgb*>(keyed.scanLine(y));
        for (int x = 0; x < keyed.width(); ++x) {
            if ((pixels[x] & RGB_MASK) == colour) pixels[x] = 0;
        }
    }
    return keyed;
}

void ColourKeyEffect::draw(QPainter* painter) {
    QPoint offset;
    const QPixmap picture = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
    if (picture.isNull()) return;
    const QTransform saved = painter->worldTransform();
    // The picture and offset are already in device coordinates; the painter's transform would
    // apply twice.
    painter->setWorldTransform(QTransform());
    painter->drawImage(offset, KeyOutColour(picture.toImage(), key_));
    painter->setWorldTransform(saved);
}

}  // namespace platform
