// A window whose pixels of one colour are see-through, as a layered window with a colour key is: the key is taken
// out of the window's finished picture, its controls included, so whatever lies below shows there.
#pragma once

#include <QGraphicsEffect>
#include <QImage>
#include <QRgb>

namespace platform {

// The image with every pixel of the key colour (alpha ignored) made fully transparent.
QImage KeyOutColour(const QImage& image, QRgb key);

class ColourKeyEffect final : public QGraphicsEffect {
public:
    explicit ColourKeyEffect(QRgb key, QObject* parent = nullptr) : QGraphicsEffect(parent), key_(key) {}
    QRgb Key() const { return key_; }

protected:
    void draw(QPainter* painter) override;

private:
    QRgb key_;
};

}  // namespace platform
