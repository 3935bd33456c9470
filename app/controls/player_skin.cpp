/*
 * Builds a palette from the shared skin colours and a light field colour, builds the matching
 * font, and puts both on a dialog. Nothing is cached: each Apply makes them afresh.
 */
#include "app/controls/player_skin.h"

#include <QWidget>

#include "app/controls/skin_colours.h"

namespace playerskin {
namespace {

using namespace skincolours;

// Lists and edit fields stay light, so that a list's own dark text colour stays readable.
const QColor kField(0xe8, 0xec, 0xf0);

}  // namespace

QPalette Palette() {
    // This constructor derives a full set of roles from the button and window colours; the calls
    // below then replace single roles, so it has to come first.
    QPalette palette(kButton, kPanel);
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
    palette.setColor(QPalette::ToolTipBase, kPanel);
    palette.setColor(QPalette::ToolTipText, kText);
    palette.setColor(QPalette::PlaceholderText, kDim);
    // The calls above set a role for all colour groups, so the disabled colours have to follow
    // them or they would be overwritten.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        palette.setColor(QPalette::Disabled, role, kDim);
    palette.setColor(QPalette::Disabled, QPalette::Base, kField.darker(125));
    return palette;
}

QFont Font(int points) {
    QFont font(QStringLiteral("DejaVu Sans Condensed"));
    // Qt accepts only point sizes above 0, so 0 or a negative size becomes 8.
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
