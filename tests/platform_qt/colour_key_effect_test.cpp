/*
 * Tests making one key colour see-through, first on the pixels of an image and then as a graphics
 * effect on a child widget, where the parent's background must appear in place of the key.
 */
#include <QPainter>
#include <QWidget>

#include "platform/qt/colour_key_effect.h"
#include "tests/platform_qt/qt_test_support.h"

namespace {

TEST(ColourKey, OnlyPixelsOfTheKeyColourBecomeSeeThrough) {
    QImage image(4, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgb(0, 0, 0));
    // The key is matched by red, green and blue alone, so an alpha of 128 does not save this black
    // pixel.
    image.setPixel(1, 0, qRgba(0, 0, 0, 128));
    // One step of red away from the key is enough to keep a pixel: the match has no tolerance.
    image.setPixel(2, 0, qRgb(1, 0, 0));
    image.setPixel(3, 0, qRgb(200, 30, 30));
    const QImage keyed = platform::KeyOutColour(image, qRgb(0, 0, 0));
    EXPECT_EQ(qAlpha(keyed.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(keyed.pixel(1, 0)), 0);
    EXPECT_EQ(keyed.pixel(2, 0), qRgb(1, 0, 0));
    EXPECT_EQ(keyed.pixel(3, 0), qRgb(200, 30, 30));
}

// Paints its left half black and its right half blue.
class HalfBlack final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(0, 0, width() / 2, height(), Qt::black);
        // The subtraction gives an odd last column to the blue half, so no column stays unpainted.
        painter.fillRect(width() / 2, 0, width() - width() / 2, height(), Qt::blue);
    }
};

TEST(ColourKey, WindowBelowShowsWhereAChildPaintsTheKey) {
    QWidget below;
    below.resize(40, 20);
    below.setAutoFillBackground(true);
    QPalette palette = below.palette();
    palette.setColor(QPalette::Window, Qt::red);
    below.setPalette(palette);
    auto* child = new HalfBlack(&below);
    child->setGeometry(0, 0, 40, 20);
    child->setGraphicsEffect(new platform::ColourKeyEffect(qRgb(0, 0, 0), child));
    below.show();
    const QImage shot = qttest::Render(&below);
    // In a child 40 wide, x = 5 lies in the black half (0 to 19) and x = 35 in the blue one (20 to
    // 39).
    EXPECT_EQ(shot.pixel(5, 10), QColor(Qt::red).rgb());
    EXPECT_EQ(shot.pixel(35, 10), QColor(Qt::blue).rgb());
}

}  // namespace
