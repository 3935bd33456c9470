#include "app/controls/player_skin.h"

#include <QWidget>

namespace playerskin {
namespace {

// The colours the skin's bitmaps are drawn in.
const QColor kWindow(0x22, 0x26, 0x2c);
const QColor kButton(0x33, 0x39, 0x41);
const QColor kEdge(0x3a, 0x40, 0x48);
const QColor kText(0xd8, 0xdd, 0xe3);
const QColor kDim(0x5a, 0x5f, 0x66);
const QColor kInk(0x15, 0x18, 0x1c);
const QColor kField(0xe8, 0xec, 0xf0);
const QColor kAccent(0x2e, 0x8b, 0xff);

}  // namespace

QPalette Palette() {
    QPalette palette(kButton, kWindow);
    palette.setColor(QPalette::WindowText, kText);
    palette.setColor(QPalette::ButtonText, kText);
    palette.setColor(QPalette::Base, kField);
    palette.setColor(QPalette::AlternateBase, kField.darker(105));
    palette.setColor(QPalette::Text, kInk);
    palette.setColor(QPalette::Highlight, kAccent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Light, kEdge.lighter(130));
    palette.setColor(QPalette::Midlight, kEdge);
    palette.setColor(QPalette::Mid, kEdge.darker(120));
    palette.setColor(QPalette::Dark, kInk);
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::ToolTipBase, kWindow);
    palette.setColor(QPalette::ToolTipText, kText);
    palette.setColor(QPalette::PlaceholderText, kDim);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(QPalette::Disabled, role, kDim);
    palette.setColor(QPalette::Disabled, QPalette::Base, kField.darker(125));
    return palette;
}

QFont Font(int points) {
    QFont font(QStringLiteral("DejaVu Sans Condensed"));
    font.setPointSize(points > 0 ? points : 8);
    return font;
}

void Apply(QWidget* dialog, int points) {
    if (!dialog) return;
    dialog->setPalette(Palette());
    dialog->setAutoFillBackground(true);
    dialog->setFont(Font(points));
}

}  // namespace playerskin
