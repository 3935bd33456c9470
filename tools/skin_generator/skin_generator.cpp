// Draws the dark skin of the player: button strips (normal, hover, pressed, disabled, and the mask of masked
// strips side by side), slider tracks and thumbs, and panel backgrounds, each at the size its window uses.
// Usage: vantor2-skin-generator <output folder>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/controls/skin_colours.h"

namespace {

using skincolours::kAccent;
using skincolours::kDim;
using skincolours::kEdge;
using skincolours::kInk;
using skincolours::kText;

// Text draws the caption it is given; the other values are shapes that DrawGlyph builds from the
// size of the area, and for them the caption is ignored.
enum class Glyph { Text, Play, Back, Pause, Stop, PrevFile, NextFile, PrevFrame, NextFrame, Close, Minimise,
                   Maximise, Menu, Minus, Plus, Lock, Unlock };

// The order is the order of the frames in a strip: ButtonStrip counts from Normal to Disabled and
// multiplies the value by the frame width, so moving a value moves its picture. The enum is
// unscoped to allow that arithmetic.
enum State { Normal, Hover, Pressed, Disabled };

// Fills the whole box, with the tip in the middle of its right or left edge and the flat side
// opposite. Pen and brush are left to the caller that paints the path.
QPainterPath Triangle(QRectF box, bool right) {
    QPainterPath path;
    if (right) {
        path.moveTo(box.left(), box.top());
        path.lineTo(box.right(), box.center().y());
        path.lineTo(box.left(), box.bottom());
    } else {
        path.moveTo(box.right(), box.top());
        path.lineTo(box.left(), box.center().y());
        path.lineTo(box.right(), box.bottom());
    }
    path.closeSubpath();
    return path;
}

// Draws inside a centred square whose side is 42 % of the area's shorter side, so a glyph keeps
// its proportions on wide buttons. Pen, brush and, for text, the font stay changed on the painter
// afterwards.
void DrawGlyph(QPainter& p, QRectF area, Glyph glyph, const QString& text, QColor colour) {
    const qreal s = std::min(area.width(), area.height()) * 0.42;
    const QRectF box(area.center().x() - s / 2, area.center().y() - s / 2, s, s);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // Stroke thickness shared by the shapes. A 40 x 40 button gives s = 16.8 and a bar of 3.36;
    // once s drops under 10 the floor of 2 pixels keeps the strokes visible.
    const qreal bar = std::max<qreal>(2.0, s / 5);
    switch (glyph) {
    case Glyph::Play: p.drawPath(Triangle(box, true)); break;
    case Glyph::Back: p.drawPath(Triangle(box, false)); break;
    case Glyph::Pause:
        p.drawRect(QRectF(box.left(), box.top(), bar * 1.3, s));
        p.drawRect(QRectF(box.right() - bar * 1.3, box.top(), bar * 1.3, s));
        break;
    case Glyph::Stop: p.drawRect(box.adjusted(s * 0.08, s * 0.08, -s * 0.08, -s * 0.08)); break;
    case Glyph::PrevFile:
    case Glyph::NextFile: {
        const bool right = glyph == Glyph::NextFile;
        // Two triangles of (s - bar) / 2 and one bar add up to exactly s: 6.72 + 6.72 + 3.36 on a
        // 40 x 40 button. For the previous file the triangles start one bar further right, which
        // leaves the left edge to the bar.
        const QRectF half(box.left() + (right ? 0 : bar), box.top(), (s - bar) / 2, s);
        p.drawPath(Triangle(half, right));
        p.drawPath(Triangle(half.translated(half.width(), 0), right));
        p.drawRect(QRectF(right ? box.right() - bar : box.left(), box.top(), bar, s));
        break;
    }
    case Glyph::PrevFrame:
    case Glyph::NextFrame: {
        const bool right = glyph == Glyph::NextFrame;
        // The triangle gives up one and a half bars of width: one for the bar itself and half for
        // the gap that separates the two.
        p.drawPath(Triangle(QRectF(box.left() + (right ? 0 : bar * 1.5), box.top(), s - bar * 1.5, s), right));
        p.drawRect(QRectF(right ? box.right() - bar : box.left(), box.top(), bar, s));
        break;
    }
    case Glyph::Close:
    case Glyph::Plus:
    case Glyph::Minus:
    case Glyph::Minimise: {
        // These glyphs are stroked, not filled, so the pen replaces the NoPen set above. The round
        // caps reach half a bar beyond the box at the line ends.
        QPen pen(colour, bar, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        if (glyph == Glyph::Close) {
            p.drawLine(box.topLeft(), box.bottomRight());
            p.drawLine(box.topRight(), box.bottomLeft());
        } else if (glyph == Glyph::Minimise) {
            p.drawLine(QPointF(box.left(), box.bottom()), box.bottomRight());
        } else {
            p.drawLine(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
            if (glyph == Glyph::Plus) p.drawLine(QPointF(box.center().x(), box.top()), QPointF(box.center().x(), box.bottom()));
        }
        break;
    }
    case Glyph::Maximise:
        p.setPen(QPen(colour, bar / 1.5));
        // The brush still holds the glyph colour here; without clearing it the outline would come
        // out as a solid square.
        p.setBrush(Qt::NoBrush);
        p.drawRect(box);
        break;
    case Glyph::Menu:
        // The tops lie at 0, (s - bar) / 2 and s - bar, so the first bar touches the top of the
        // box and the last one ends on its bottom.
        for (int i = 0; i < 3; ++i) p.drawRect(QRectF(box.left(), box.top() + i * (s - bar) / 2, s, bar));
        break;
    case Glyph::Lock:
    case Glyph::Unlock: {
        const QRectF body(box.left(), box.center().y(), s, s / 2);
        p.drawRoundedRect(body, 2, 2);
        p.setPen(QPen(colour, bar / 1.5));
        p.setBrush(Qt::NoBrush);
        // Only the upper half of this ellipse is drawn, so the ends of the shackle lie at 0.45 s,
        // just above the body that starts at 0.5 s.
        const QRectF shackle(box.left() + s * 0.2, box.top(), s * 0.6, s * 0.9);
        // Qt counts arc angles in sixteenths of a degree, so 180 * 16 is a half circle. The open
        // lock is the same arc moved a quarter of the box to the right.
        p.drawArc(shackle.translated(glyph == Glyph::Unlock ? s * 0.25 : 0, 0), 0, 180 * 16);
        break;
    }
    case Glyph::Text: {
        QFont font("DejaVu Sans");
        font.setBold(true);
        // The smaller of a height limit and a width limit wins, with 7 pixels as the floor. On 80
        // x 50, "Play" is held by the height at 15, while "G-sensor" with its 8 characters is held
        // by the width: 80 / 5.96 gives 13. The + 1 keeps the divisor above zero for an empty
        // caption.
        font.setPixelSize(std::max(7, static_cast<int>(std::min(area.height() * 0.3, area.width() / (text.size() * 0.62 + 1)))));
        p.setFont(font);
        p.setPen(colour);
        p.drawText(area, Qt::AlignCenter, text);
        break;
    }
    }
}

// One button frame: a rounded, lit face with the glyph on top.
void DrawButtonFrame(QPainter& p, QRectF face, State state, Glyph glyph, const QString& text) {
    // ButtonStrip repeats this 0.18 for the mask frame. Change both together, or the mask cuts the
    // corners along a different curve from the one painted here.
    const qreal radius = std::min(face.width(), face.height()) * 0.18;
    QLinearGradient fill(face.topLeft(), face.bottomLeft());
    QColor edge = kEdge;
    QColor ink = kText;
    // Edge and ink start with the values of the normal state, so a case sets only what differs:
    // Disabled keeps the plain edge and dims the glyph alone.
    switch (state) {
    case Normal: fill.setColorAt(0, skincolours::kButton); fill.setColorAt(1, skincolours::kPanel); break;
    case Hover:
        fill.setColorAt(0, QColor(0x3e, 0x46, 0x50));
        fill.setColorAt(1, QColor(0x2a, 0x30, 0x37));
        edge = kAccent;
        ink = Qt::white;
        break;
    case Pressed:
        // The gradient runs from dark to light here, the reverse of the hover state, which makes
        // the face look pushed in.
        fill.setColorAt(0, QColor(0x1a, 0x4f, 0x96));
        fill.setColorAt(1, QColor(0x23, 0x6c, 0xc8));
        edge = kAccent.lighter(130);
        ink = Qt::white;
        break;
    case Disabled:
        fill.setColorAt(0, QColor(0x1e, 0x21, 0x25));
        fill.setColorAt(1, QColor(0x1e, 0x21, 0x25));
        ink = kDim;
        break;
    }
    p.setPen(QPen(edge, 1));
    p.setBrush(fill);
    // The half-pixel inset puts the one-pixel outline on pixel centres and inside the face.
    // Without it half of the stroke would fall outside, into the neighbouring frame of the strip.
    p.drawRoundedRect(face.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    // The pressed glyph moves one pixel right and down while the face stays where it is.
    DrawGlyph(p, state == Pressed ? face.translated(1, 1) : face, glyph, text, ink);
}

// Paints the four states from left to right and, for a masked strip, the mask as a fifth frame: 80
// x 50 without a mask gives 320 x 50, 37 x 37 with one gives 185 x 37. With lit set, the disabled
// frame gets the pressed look and the other frames stay as usual.
QImage ButtonStrip(int width, int height, bool masked, Glyph glyph, const QString& text, bool lit = false) {
    // Outside its rounded face a strip without a mask is transparent, so that the panel's own gradient shows in
    // the corners wherever the button sits.
    QImage strip(width * (masked ? 5 : 4), height, masked ? QImage::Format_RGB32 : QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, so the fill has to come before painting. RGB32 has no
    // alpha, hence the solid colour around the faces of a masked strip, whose corners are left to
    // the mask frame.
    strip.fill(masked ? kInk : QColor(Qt::transparent));
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    for (int state = Normal; state <= Disabled; ++state) {
        const State drawn = lit && state == Disabled ? Pressed : static_cast<State>(state);
        DrawButtonFrame(p, QRectF(width * state, 0, width, height), drawn, glyph, text);
    }
    if (masked) {  // black where the button shows, white where the window below does
        // Smoothing would leave grey pixels along the curve, which are neither of the two mask
        // values.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(QRect(width * 4, 0, width, height), Qt::white);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        const qreal radius = std::min(width, height) * 0.18;
        p.drawRoundedRect(QRectF(width * 4, 0, width, height), radius, radius);
    }
    return strip;
}

// The frames differ in groove and line colour alone; the thumb is a separate image made by Thumb.
// The frame layout is the one of ButtonStrip, with the mask last.
QImage TrackStrip(int width, int height, bool masked) {
    QImage strip(width * (masked ? 5 : 4), height, QImage::Format_RGB32);
    strip.fill(kInk);
    QPainter p(&strip);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor grooves[4] = {QColor(0x0b, 0x0d, 0x10), QColor(0x0e, 0x12, 0x18), QColor(0x10, 0x22, 0x3a),
                               QColor(0x18, 0x1a, 0x1d)};
    const QColor lines[4] = {kEdge, kAccent, kAccent.lighter(120), kDim};
    for (int state = 0; state < 4; ++state) {
        // The groove takes 35 % of the height, but at least 3 pixels: 4.9 for a height of 14, 9.1
        // for 26. It is centred vertically, and the 2 pixels left free at both ends keep the
        // outline out of the next frame.
        const qreal groove = std::max(3.0, height * 0.35);
        const QRectF bar(width * state + 2, (height - groove) / 2, width - 4, groove);
        p.setPen(QPen(lines[state], 1));
        p.setBrush(grooves[state]);
        p.drawRoundedRect(bar, groove / 2, groove / 2);
    }
    if (masked) {
        // The mask is black all over, so the full rectangle of the track shows, including the
        // ground around the groove.
        p.fillRect(QRect(width * 4, 0, width, height), Qt::black);
    }
    return strip;
}

// A single picture without state frames. A negative side puts the accent line at the left edge, a
// positive one at the right edge, and 0 leaves it out.
QImage Thumb(int width, int height, int side) {
    QImage thumb(width, height, QImage::Format_RGB32);
    thumb.fill(kInk);
    QPainter p(&thumb);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, width, 0);
    fill.setColorAt(0, QColor(0xe8, 0xec, 0xf0));
    fill.setColorAt(1, QColor(0x9a, 0xa3, 0xad));
    p.setPen(QPen(kAccent, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, width - 1, height - 1), width / 3.0, width / 3.0);
    if (side != 0) {  // range thumbs point at the range they bound
        p.setPen(QPen(kAccent, 2));
        const qreal x = side < 0 ? 2 : width - 2;
        p.drawLine(QPointF(x, 3), QPointF(x, height - 3));
    }
    return thumb;
}

// A panel background: a dark gradient, a thin edge and optional inset areas.
QImage Background(int width, int height, const std::vector<QRect>& insets = {}, const QString& title = {}) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, height);
    fill.setColorAt(0, QColor(0x26, 0x2b, 0x32));
    fill.setColorAt(1, kInk);
    // This covers the whole image, which is why the new QImage needs no fill before it.
    p.fillRect(image.rect(), fill);
    p.setPen(QPen(kEdge, 2));
    p.setBrush(Qt::NoBrush);
    // A pen of 2 centred on a rectangle inset by 1 covers exactly the two outermost pixels; on the
    // image's own edge half of it would be clipped.
    p.drawRect(QRectF(1, 1, width - 2, height - 2));
    for (const QRect& inset : insets) {
        p.setPen(QPen(kEdge, 1));
        p.setBrush(QColor(0x0c, 0x0e, 0x11));
        // The area is painted 4 pixels larger on every side than the rectangle given, so a rim
        // stays visible around a control that fills that rectangle. QRect(532, 23, 1364, 506) is
        // painted from (528, 19) at 1372 x 514.
        p.drawRoundedRect(QRectF(inset).adjusted(-4, -4, 4, 4), 6, 6);
    }
    if (!title.isEmpty()) {
        QFont font("DejaVu Sans");
        // A height of 1080 gives 27 pixels; a height of 302 would give 7, so the floor of 10
        // applies.
        font.setPixelSize(std::max(10, height / 40));
        font.setBold(true);
        p.setFont(font);
        p.setPen(kDim);
        // The title sits in a band twice its font size high along the bottom, and the band ends 16
        // pixels before the right edge.
        p.drawText(QRect(0, height - font.pixelSize() * 2, width - 16, font.pixelSize() * 2),
                   Qt::AlignRight | Qt::AlignVCenter, title);
    }
    return image;
}

// The grid is counted from the top left corner, not from the middle, so the brighter centre line
// need not meet a grid line: at a height of 284 it lies at 142, next to the one at 140. It is
// drawn last to stay on top.
QImage GraphPaper(int width, int height) {
    QImage image = Background(width, height);
    QPainter p(&image);
    p.setPen(QPen(QColor(0x2c, 0x33, 0x3b), 1));
    for (int x = 0; x < width; x += 20) p.drawLine(x, 0, x, height);
    for (int y = 0; y < height; y += 20) p.drawLine(0, y, width, y);
    p.setPen(QPen(kEdge, 1));
    p.drawLine(0, height / 2, width, height / 2);
    return image;
}

QImage CompassDial(int width, int height) {
    QImage image = Background(width, height);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Centred where the compass panel turns its needle, above the position text at the bottom.
    const QPointF centre(113, 117);
    // Centre and radius are fixed pixels and do not follow width and height. The dial covers x 33
    // to 193 and y 37 to 197, which is centred across a width of 226; another size needs new
    // values here.
    const qreal r = 80;
    p.setPen(QPen(kEdge, 3));
    p.setBrush(QColor(0x0c, 0x0e, 0x11));
    p.drawEllipse(centre, r, r);
    QFont font("DejaVu Sans");
    font.setPixelSize(16);
    font.setBold(true);
    p.setFont(font);
    const char* marks[] = {"N", "E", "S", "W"};
    for (int i = 0; i < 4; ++i) {
        // The angle runs clockwise from the top, hence the sine for x and the subtracted cosine
        // for y, which grows downwards. For i = 1 the mark "E" lands at (177, 117), 64 pixels
        // right of the centre.
        const qreal a = i * M_PI / 2;
        const QPointF at(centre.x() + std::sin(a) * (r - 16), centre.y() - std::cos(a) * (r - 16));
        p.setPen(i == 0 ? QColor(0xff, 0x55, 0x44) : kText);
        p.drawText(QRectF(at.x() - 10, at.y() - 10, 20, 20), Qt::AlignCenter, marks[i]);
    }
    return image;
}

// Two triangles share their base at half the height, the red one pointing up like the red "N" of
// the dial. At 9 x 77 the base lies at 38.5. The black ground also darkens the smoothed edges.
QImage Needle(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QPainterPath north;
    north.moveTo(width / 2.0, 0);
    north.lineTo(width, height / 2.0);
    north.lineTo(0, height / 2.0);
    north.closeSubpath();
    p.setBrush(QColor(0xff, 0x55, 0x44));
    p.drawPath(north);
    QPainterPath south;
    south.moveTo(0, height / 2.0);
    south.lineTo(width, height / 2.0);
    south.lineTo(width / 2.0, height);
    south.closeSubpath();
    p.setBrush(kText);
    p.drawPath(south);
    return image;
}

// The lit and the unlit picture differ in colour alone; their segments have to keep the same
// geometry to line up when one replaces part of the other.
QImage VolumeBar(int width, int height, bool lit) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(kInk);
    QPainter p(&image);
    const int segments = 27;
    // A segment is 4 pixels narrower than its step, so the width must exceed 108 for 27 segments
    // to show. A width of 744 gives a step of about 27.6.
    const qreal step = static_cast<qreal>(width) / segments;
    for (int i = 0; i < segments; ++i) {
        // Heights grow evenly from about a third of the picture to all of it: with a height of 60,
        // the first segment is 19.6 high and the last one 60.
        const qreal h = height * (0.3 + 0.7 * (i + 1) / segments);
        // The hue falls from 120, green, to 16, a reddish orange, at i = 26. With more than 31
        // segments it would drop below zero and no longer give a valid colour.
        const QColor on = QColor::fromHsv(120 - i * 4, 200, 230);
        p.fillRect(QRectF(i * step + 2, height - h, step - 4, h), lit ? on : QColor(0x2a, 0x2f, 0x36));
    }
    return image;
}

// The storage endurance gauge: a track, and the same track lit.
QImage EnduranceGauge(int width, int height, bool lit) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(kInk);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, width, 0);
    // Unlit, both stops have the same colour, so the gradient turns into a flat track; lit, it
    // runs from red on the left to green on the right. The shape is the same in both cases.
    fill.setColorAt(0, lit ? QColor(0xff, 0x55, 0x44) : QColor(0x2a, 0x2f, 0x36));
    fill.setColorAt(1, lit ? QColor(0x44, 0xd0, 0x66) : QColor(0x2a, 0x2f, 0x36));
    p.setPen(QPen(kEdge, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(1.5, 5.5, width - 3, height - 11), 4, 4);
    return image;
}

QImage CardPicture(int width, int height) {
    QImage image = Background(width, height);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The card's height comes from the picture's width, so its proportions hold in a tall picture:
    // 99 x 307 gives a card of 59.4 x 79.2 whose top lies at 92.1.
    const QRectF card(width * 0.2, height * 0.3, width * 0.6, width * 0.8);
    QPainterPath outline;
    // The outline starts below the top left corner and cuts it off at a quarter of the card's
    // width, the notch of an SD card.
    outline.moveTo(card.left(), card.top() + card.width() * 0.25);
    outline.lineTo(card.left() + card.width() * 0.25, card.top());
    outline.lineTo(card.right(), card.top());
    outline.lineTo(card.right(), card.bottom());
    outline.lineTo(card.left(), card.bottom());
    outline.closeSubpath();
    p.setPen(QPen(kAccent, 2));
    p.setBrush(QColor(0x12, 0x2a, 0x48));
    p.drawPath(outline);
    return image;
}

// The lean angle page's picture: a motorcycle seen from behind, leaning away from the upright by the critical angle
// that the arc marks.
QImage LeanAnglePicture(int width, int height) {
    QImage image = Background(width, height);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The point where the tyre meets the ground. The upright, the arc and the later rotation all
    // start from it, so moving it moves the whole drawing.
    const QPointF contact(width * 0.42, height * 0.86);
    const qreal length = height * 0.7;
    // Used for both the arc and the rotation of the bike, which keeps the marked angle equal to
    // the drawn one.
    const qreal lean = 35;
    p.setPen(QPen(kEdge, 2));
    p.drawLine(QPointF(width * 0.08, contact.y()), QPointF(width * 0.92, contact.y()));
    p.setPen(QPen(kDim, 1, Qt::DashLine));
    p.drawLine(contact, contact - QPointF(0, length));
    // The angle between the upright and the bike, marked near the ground.
    p.setPen(QPen(kAccent, 2));
    const qreal radius = length * 0.3;
    // Qt counts arc angles anticlockwise from three o'clock, so 90 is the upright and the negative
    // span goes clockwise to the right, the side the bike leans to.
    p.drawArc(QRectF(contact.x() - radius, contact.y() - radius, 2 * radius, 2 * radius), 90 * 16, -lean * 16);
    // The bike from behind along its leaning axis: tyre, mudguard and lamp, the rider's back and helmet.
    p.translate(contact);
    // A positive angle turns clockwise on the screen. Translating first makes the contact point
    // the pivot; from here on coordinates are the bike's own, with negative y going up its axis,
    // so anything meant to stay upright has to be drawn earlier.
    p.rotate(lean);
    p.setPen(QPen(kText, 2));
    p.setBrush(QColor(0x0c, 0x0e, 0x11));
    // Heights along the axis scale with length while widths are fixed pixels. The parts go from
    // the ground up, and the later mudguard covers the top of the tyre.
    p.drawRoundedRect(QRectF(-7, -length * 0.36, 14, length * 0.36), 6, 6);
    p.setBrush(QColor(0x12, 0x2a, 0x48));
    p.drawRoundedRect(QRectF(-16, -length * 0.44, 32, length * 0.12), 4, 4);
    p.setBrush(QColor(0xe0, 0x40, 0x30));
    p.drawRect(QRectF(-5, -length * 0.41, 10, 5));
    p.setBrush(QColor(0x12, 0x2a, 0x48));
    p.drawRoundedRect(QRectF(-13, -length * 0.8, 26, length * 0.36), 9, 9);
    p.drawEllipse(QPointF(0, -length * 0.9), length * 0.09, length * 0.09);
    return image;
}

// The program's icon: the player's initials on a lit face.
QImage ProgramIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, size);
    fill.setColorAt(0, kAccent.lighter(120));
    fill.setColorAt(1, QColor(0x1a, 0x4f, 0x96));
    p.setPen(QPen(kInk, 2));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size * 0.2, size * 0.2);
    // The area is 10 % taller than the icon, which moves the centre of the text down: to 35.2
    // instead of 32 at a size of 64.
    DrawGlyph(p, QRectF(0, 0, size, size * 1.1), Glyph::Text, QStringLiteral("V2"), Qt::white);
    return image;
}

// Pairs the number that becomes the file name with a function that paints the picture, so nothing
// is drawn until main reaches the entry.
struct Bitmap {
    int id;
    std::function<QImage()> draw;
};

// The lambda copies the pointer, not the characters, and reads them when the strip is drawn. The
// caption must therefore live until then, as a string literal does.
std::function<QImage()> Button(int w, int h, Glyph glyph, const char* text = "", bool masked = false) {
    return [=] { return ButtonStrip(w, h, masked, glyph, QString::fromUtf8(text)); };
}

// A text button shown disabled to mark a state that is on.
std::function<QImage()> Lit(int w, int h, const char* text) {
    return [=] { return ButtonStrip(w, h, false, Glyph::Text, QString::fromUtf8(text), true); };
}

// The same strip as Button makes, with the mask as its fifth frame; the window that loads it has
// to expect that extra frame.
std::function<QImage()> Masked(int w, int h, Glyph glyph, const char* text = "") {
    return Button(w, h, glyph, text, true);
}

// Every bitmap the windows name, at the size of the window or control that shows it. A strip used by two
// windows of different sizes takes the size of the main window's or the playback bar's control.
std::vector<Bitmap> Skin() {
    using G = Glyph;
    // The channel area and the map's home; the record list, hidden at start-up, draws its own background.
    const std::vector<QRect> mainAreas = {QRect(532, 23, 1364, 506), QRect(115, 72, 401, 302)};
    // The id names the file, so of two entries with the same id the later one would overwrite the
    // earlier. The lambdas that use mainAreas hold their own copy, since the local vector is gone
    // when they run.
    return {
        {128, [] { return ProgramIcon(64); }},
        // Main window backgrounds and pictures.
        {2064, [=] { return Background(1920, 1080, mainAreas, "Vantor2 Player"); }},
        {1904, [=] { return Background(1920, 1080, mainAreas); }},
        {2201, [] { return Background(1920, 1080); }},
        {2065, [] { return Background(1920, 1080); }},
        {180, [] { return GraphPaper(510, 284); }},
        {1821, [] { return Background(401, 302, {}, "Map"); }},
        {1819, [] { return Background(320, 180); }},
        {1820, [] { return Background(320, 180); }},
        {2130, [] { return VolumeBar(744, 60, true); }},
        // The format tool's endurance gauge.
        {2219, [] { return EnduranceGauge(76, 27, false); }},
        {2224, [] { return EnduranceGauge(76, 27, true); }},
        {2133, [] { return VolumeBar(744, 60, false); }},
        // Main window buttons and sliders (four frames).
        {181, [] { return TrackStrip(285, 14, false); }},
        {184, [] { return TrackStrip(358, 26, false); }},
        {1574, [] { return TrackStrip(382, 24, false); }},
        {183, [] { return Thumb(12, 22, 0); }},
        {219, [] { return Thumb(10, 14, 0); }},
        {1576, [] { return Thumb(10, 20, -1); }},
        {1577, [] { return Thumb(10, 20, 1); }},
        {150, Button(80, 50, G::Text, "Play")},
        {153, Button(80, 50, G::Text, "Backup")},
        {188, Button(80, 50, G::Text, "Snap")},
        {151, Button(80, 50, G::Text, "Setup")},
        {154, Button(80, 50, G::Text, "Format")},
        {136, Button(80, 40, G::Close)},
        {1777, Button(37, 37, G::Maximise)},
        {135, Button(80, 40, G::Minimise)},
        {2123, Button(80, 50, G::Text, "G-sensor")},
        {1822, Button(80, 50, G::Text, "Compass")},
        {2126, Button(80, 50, G::Text, "Calendar")},
        {2217, Button(39, 37, G::Text, "1")},
        {1745, Button(37, 37, G::Menu)},
        {2153, Button(39, 37, G::Text, "Key")},
        {1835, Button(39, 37, G::Text, "Map")},
        // The picture-in-picture and record browser buttons, in the row above the map area.
        {2260, Button(44, 37, G::Text, "PiP 1")},
        {2261, Button(44, 37, G::Text, "PiP 2")},
        {2262, Button(44, 37, G::Text, "Lists")},
        {2263, Button(44, 37, G::Text, "List")},
        // Playback control bar. The transport and volume buttons of the main window use the same strips; the main
        // window hides those buttons after start-up, so the strips take the bar's size.
        {1702, [] { return Background(424, 343, {QRect(50, 113, 105, 54)}); }},
        {147, Button(40, 40, G::Pause)},
        {145, Button(40, 40, G::Back)},
        {146, Button(40, 40, G::Play)},
        {148, Button(40, 40, G::Stop)},
        {141, Button(40, 40, G::PrevFile)},
        {143, Button(40, 40, G::PrevFrame)},
        {144, Button(40, 40, G::NextFrame)},
        {142, Button(40, 40, G::NextFile)},
        {239, Button(40, 40, G::Minus)},
        {240, Button(40, 40, G::Plus)},
        // The unit indicators and the lit sound states are shown disabled: their disabled frame is the lit one.
        {1712, Lit(64, 21, "km/h")},
        {1711, Lit(64, 21, "mile/h")},
        {1710, Lit(64, 21, "knot")},
        {1760, Button(40, 40, G::Text, "<<")},
        {1759, Button(40, 40, G::Text, ">>")},
        {1735, Button(40, 40, G::Text, "On")},
        {1770, Lit(40, 40, "On")},
        {1736, Button(40, 40, G::Text, "Off")},
        {1771, Lit(40, 40, "Off")},
        {2008, Button(24, 24, G::Text, "M")},
        {1797, Button(47, 47, G::Text, "1")},
        {1799, Button(47, 47, G::Text, "2")},
        {1798, Button(167, 18, G::Text, "")},
        {1806, Button(47, 47, G::Text, "4")},
        {1807, Button(47, 47, G::Text, "9")},
        // Compass, calendar and G-sensor panels (masked, five frames).
        {216, [] { return CompassDial(226, 283); }},
        {140, [] { return Needle(9, 77); }},
        {1764, Masked(50, 50, G::Lock)},
        {1765, Masked(50, 50, G::Unlock)},
        {1782, Masked(37, 37, G::Close)},
        {1785, [] { return Background(405, 340, {QRect(100, 20, 190, 195), QRect(24, 231, 354, 98)}); }},
        {1898, [] { return Background(520, 300, {QRect(10, 64, 500, 226)}); }},
        {1578, [] { return TrackStrip(359, 22, true); }},
        {1825, [] { return TrackStrip(347, 20, true); }},
        {1827, [] { return Thumb(10, 18, 0); }},
        // Tool panel buttons (masked, five frames).
        {1761, Masked(100, 80, G::Text, "G-sensor")},
        {1549, Masked(100, 80, G::Text, "Map")},
        {1781, Masked(100, 80, G::Text, "Compass")},
        // I/O panel and the settings dialog's pictures.
        {1540, [] { return Background(580, 140); }},
        {190, [] { return CardPicture(99, 307); }},
        {2142, [] { return LeanAnglePicture(201, 151); }},
    };
}

}  // namespace

int main(int argc, char* argv[]) {
    // Must exist before any text is painted, as Qt's fonts depend on it. It also takes Qt's own
    // options out of argc and argv, so the argument count is checked after it.
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // mkpath creates missing parent folders as well; a folder that already exists is used as it
    // is, and files of the same name in it are replaced.
    if (!folder.exists() && !QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    for (const Bitmap& bitmap : Skin()) {
        const QString path = folder.filePath(QString("%1.png").arg(bitmap.id));
        // The .png suffix selects the format. The first picture that cannot be written ends the
        // run with 1, and those saved before it stay in the folder.
        if (!bitmap.draw().save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
