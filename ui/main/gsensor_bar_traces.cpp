/*
 * Paints the three traces and the printed values from the column points, and can describe the same
 * picture as data without painting it. Draw joins neighbouring columns up to the drawn count, then
 * prints the values of the column just before the cursor. ShownPicture applies the same limits, so
 * whatever new state Draw comes to depend on belongs in the picture too.
 */
#include <QFont>
#include <QPen>
#include <algorithm>
#include <array>

#include "ui/main/gsensor_bar.h"

namespace {

// Holds a pointer to the member to read, so one loop serves x, y and z.
struct Axis {
    int GsensorBar::ColumnPoint::*offset;
    QColor trace;
    QColor value;
    QPoint valueAt;
    const char* format;
};

const std::array<Axis, 3> kAxes = {{
    {&GsensorBar::ColumnPoint::x, QColor(255, 0, 0), QColor(255, 0, 0), QPoint(60, 5), "X:%.4f "},
    {&GsensorBar::ColumnPoint::y, QColor(0, 255, 0), QColor(0, 255, 0), QPoint(160, 5), "Y:%.4f "},
    {&GsensorBar::ColumnPoint::z, QColor(0, 64, 255), QColor(0, 0, 255), QPoint(260, 5), "Z:%.4f "},
}};

// The printed values are the offsets in pixels over this many pixels per g.
constexpr double kPixelsPerValue = 27.0;
// A cell 24 pixels high, as the values were designed for, holds an Arial face of about 21 pixels.
constexpr int kValueFontPixels = 21;

bool HasValue(const GsensorBar::ColumnPoint& point) { return point.tag != -1; }

}  // namespace

void GsensorBar::Draw(QPainter& painter) {
    // A sample later than the window can push the count past the last column; without this cut the
    // loop would read beyond the column points.
    drawnCount = std::min(drawnCount, columns);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    const int originX = left + kLeftMargin + xOffset;
    const int originY = midLine + kTopMargin;
    for (const Axis& axis : kAxes) {
        painter.setPen(QPen(axis.trace, 1));
        for (int i = 1; i < drawnCount; ++i) {
            const ColumnPoint& from = columnPoints[static_cast<size_t>(i - 1)];
            const ColumnPoint& to = columnPoints[static_cast<size_t>(i)];
            // A column without a value breaks the line on both sides instead of pulling it to
            // stale offsets.
            if (!HasValue(from) || !HasValue(to)) continue;
            // Pixel rows grow downwards, so the offset is subtracted and positive samples rise
            // above the middle line.
            painter.drawLine(originX + i - 1, originY - from.*axis.offset, originX + i, originY - to.*axis.offset);
        }
    }

    if (const int cursor = ShownCursorColumn(); cursor > 0) {
        // Recompute fills the columns below the cursor, so the latest value is one column to its
        // left.
        const ColumnPoint& shown = columnPoints[static_cast<size_t>(cursor - 1)];
        // Three zero offsets print nothing; a column point never filled looks the same.
        if (shown.x != 0 || shown.y != 0 || shown.z != 0) {
            // Without Arial, a face as narrow keeps the three values apart at their fixed places.
            QFont font;
            font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                              QStringLiteral("DejaVu Sans Condensed")});
            font.setPixelSize(kValueFontPixels);
            font.setWeight(QFont::ExtraBold);
            painter.setFont(font);
            for (const Axis& axis : kAxes) {
                painter.setPen(axis.value);
                // An x offset of 54 pixels prints as "X:2.0000 ".
                const QString text = QString::asprintf(axis.format, shown.*axis.offset / kPixelsPerValue);
                painter.drawText(QRect(axis.valueAt, QSize(200, kValueFontPixels + 8)), Qt::AlignLeft | Qt::AlignTop,
                                 text);
            }
        }
    }
    painter.restore();
}

GsensorBar::Picture GsensorBar::ShownPicture() const {
    Picture picture;
    picture.originX = left + kLeftMargin + xOffset;
    picture.midLine = midLine;
    picture.drawnCount = std::min(drawnCount, columns);
    picture.cursorColumn = ShownCursorColumn();
    // Negative counts become 0 and the vector's size is the upper limit, so the copy works before
    // SetBounds too.
    const size_t shownPoints =
        std::min(static_cast<size_t>(std::max({picture.drawnCount, picture.cursorColumn, 0})), columnPoints.size());
    picture.points.assign(columnPoints.begin(), columnPoints.begin() + static_cast<std::ptrdiff_t>(shownPoints));
    return picture;
}

// The result is 0 or from 1 to the column count, which keeps cursor - 1 a valid index in Draw.
// After ClearDrawnCount the values vanish until the cursor moves again.
int GsensorBar::ShownCursorColumn() const {
    const bool inStrip =
        std::min(drawnCount, columns) > 0 && currentColumn > 0 && currentColumn <= columns && midLine > 0;
    return inStrip ? currentColumn : 0;
}
