/*
 * Draws a text as segment characters. Paint gives each character an equal cell from CharacterCell
 * and a bit mask from SegmentsOf, and DrawCharacter strokes each segment in the lit or unlit
 * colour. The mask links the parts: bit i stands for stroke i, so the Segment bits, the digit
 * table and the stroke order must change together.
 */
#include "app/controls/digi_static.h"

#include <QPainter>
#include <algorithm>
#include <array>
#include <utility>

namespace {

class DigiWidget final : public QWidget {
public:
    DigiWidget(CDigiStatic* owner, QWidget* parent) : QWidget(parent), owner_(owner) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        owner_->Paint(painter);
    }

private:
    CDigiStatic* owner_;
};

using S = CDigiStatic;
// Both halves are set together because the seven-segment style draws its middle bar twice, once
// for each bit, and the second stroke covers the first.
constexpr uint16_t kG = S::kG1 | S::kG2;
// Segments of the digits 0 to 9.
constexpr std::array<uint16_t, 10> kDigits = {
    S::kA | S::kB | S::kC | S::kD | S::kE | S::kF,
    S::kB | S::kC,
    S::kA | S::kB | kG | S::kE | S::kD,
    S::kA | S::kB | kG | S::kC | S::kD,
    S::kF | kG | S::kB | S::kC,
    S::kA | S::kF | kG | S::kC | S::kD,
    S::kA | S::kF | kG | S::kE | S::kD | S::kC,
    S::kA | S::kB | S::kC,
    S::kA | S::kB | S::kC | S::kD | S::kE | S::kF | kG,
    S::kA | S::kB | S::kC | S::kD | S::kF | kG,
};

// A fourteen-segment character is as high as 1.8 of its width.
constexpr double kCellAspect = 1.8;

}  // namespace

void CDigiStatic::SetColor(QColor off, QColor on) {
    offColour_ = off;
    onColour_ = on;
    Invalidate();
}

void CDigiStatic::SetText(const QString& text) {
    text_ = text;
    Invalidate();
}

void CDigiStatic::SetTransparent(bool transparent) {
    transparent_ = transparent;
    Invalidate();
}

void CDigiStatic::ModifyDigiStyle(unsigned remove, unsigned add) {
    // Bits are removed before others are added, so a bit named in both ends up set.
    style_ = (style_ & ~remove) | add;
    Invalidate();
}

uint16_t CDigiStatic::SegmentsOf(QChar character, bool fourteenSegments) {
    // isDigit also accepts digits of other scripts; the upper limit keeps these out of the
    // ten-entry table.
    if (character.isDigit() && character.unicode() <= '9') return kDigits[character.unicode() - '0'];
    if (character == u'-') return kG;
    if (!fourteenSegments) return 0;
    if (character == u'X' || character == u'x') return kH | kJ | kK | kM;
    if (character == u'/') return kJ | kK;
    return 0;
}

QRectF CDigiStatic::CharacterCell(int index, QSize client) const {
    // Empty text counts as one character, which avoids a division by zero.
    const int count = std::max<int>(1, text_.size());
    if (!(style_ & kStyleKeepProportion)) {
        const double width = static_cast<double>(client.width()) / count;
        return QRectF(index * width, 0, width, client.height());
    }
    // The tighter of height and width sets the size. Four characters in 300 by 90 get cells 50
    // wide and 90 high, from min(90 / 1.8, 300 / 4), and start at x = 50 to stay centred.
    const double width = std::min(client.height() / kCellAspect, static_cast<double>(client.width()) / count);
    const double height = width * kCellAspect;
    const QPointF origin((client.width() - width * count) / 2, (client.height() - height) / 2);
    return QRectF(origin.x() + index * width, origin.y(), width, height);
}

QWidget* CDigiStatic::CreateControlWidget(const platform::ControlTemplate& control, QWidget* parent) {
    auto* widget = new DigiWidget(this, parent);
    // A text set before the widget existed wins over the template's caption.
    if (text_.isEmpty()) text_ = control.caption;
    return widget;
}

void CDigiStatic::Paint(QPainter& painter) {
    const QSize client = ClientRect().size();
    if (!transparent_) painter.fillRect(QRect(QPoint(0, 0), client), Qt::black);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool fourteen = style_ & kStyleFourteenSegments;
    for (int i = 0; i < text_.size(); ++i) {
        DrawCharacter(painter, CharacterCell(i, client), SegmentsOf(text_[i], fourteen));
    }
}

void CDigiStatic::DrawCharacter(QPainter& painter, const QRectF& cell, uint16_t lit) const {
    // Strokes between the corners of an inner box, with a gap at each joint so that the segments read apart.
    const double stroke = std::max(1.5, std::min(cell.width(), cell.height()) * 0.11);
    // A cell of 50 by 90 has a stroke of 5.5, so the box runs from 7 to 43 across and from 5.5 to
    // 84.5 down.
    const QRectF box = cell.adjusted(cell.width() * 0.14, stroke, -cell.width() * 0.14, -stroke);
    const double gap = stroke * 0.7;
    const double l = box.left(), r = box.right(), t = box.top(), b = box.bottom();
    const double cx = box.center().x(), cy = box.center().y();
    // In bit order: a to f, then the two halves of the middle bar.
    const std::pair<QPointF, QPointF> outer[] = {
        {{l + gap, t}, {r - gap, t}},   {{r, t + gap}, {r, cy - gap}},  {{r, cy + gap}, {r, b - gap}},
        {{l + gap, b}, {r - gap, b}},   {{l, cy + gap}, {l, b - gap}},  {{l, t + gap}, {l, cy - gap}},
        {{l + gap, cy}, {cx - gap / 2, cy}}, {{cx + gap / 2, cy}, {r - gap, cy}},
    };
    const bool fourteen = style_ & kStyleFourteenSegments;
    std::pair<QPointF, QPointF> strokes[14];
    int count = 0;
    for (const auto& segment : outer) strokes[count++] = segment;
    if (!fourteen) {
        // Seven segments: the middle bar is one stroke.
        strokes[6] = {{l + gap, cy}, {r - gap, cy}};
        strokes[7] = strokes[6];
    } else {
        const double dx = gap * 1.2, dy = gap * 1.2;
        // Bits 8 to 13, h to m: the three upper inner strokes from left to right, then the three
        // lower ones.
        strokes[count++] = {{l + dx, t + dy}, {cx - dx, cy - dy}};
        strokes[count++] = {{cx, t + gap}, {cx, cy - gap}};
        strokes[count++] = {{r - dx, t + dy}, {cx + dx, cy - dy}};
        strokes[count++] = {{l + dx, b - dy}, {cx - dx, cy + dy}};
        strokes[count++] = {{cx, cy + gap}, {cx, b - gap}};
        strokes[count++] = {{r - dx, b - dy}, {cx + dx, cy + dy}};
    }
    for (int i = 0; i < count; ++i) {
        painter.setPen(QPen(lit & (1u << i) ? onColour_ : offColour_, stroke, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(strokes[i].first, strokes[i].second);
    }
}
