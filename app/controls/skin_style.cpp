/*
 * Supplies the dark dialog palette and the section title style. DialogPalette builds a new palette
 * on each call, ApplyDialogSkin puts it on a window, and StyleSectionTitle works on a CLabel
 * alone, without the palette.
 */
#include "app/controls/skin_style.h"

#include <QWidget>

#include "app/controls/label.h"

namespace skin {

namespace {

// The skin bitmaps' own colours.
const QColor kWindow(0x1e, 0x21, 0x25);
const QColor kField(0x0c, 0x0e, 0x11);
const QColor kButton(0x2a, 0x30, 0x37);
const QColor kEdge(0x3a, 0x40, 0x48);
const QColor kText(0xd8, 0xdd, 0xe3);
const QColor kDimText(0x6e, 0x74, 0x7c);
const QColor kSelection(0x1a, 0x4f, 0x96);

}  // namespace

QPalette DialogPalette() {
    // Starts with no role marked as set, so roles not named below still resolve from the parent or
    // the application.
    QPalette palette;
    palette.setColor(QPalette::Window, kWindow);
    palette.setColor(QPalette::WindowText, kText);
    palette.setColor(QPalette::Base, kField);
    palette.setColor(QPalette::AlternateBase, kWindow);
    palette.setColor(QPalette::Text, kText);
    palette.setColor(QPalette::PlaceholderText, kDimText);
    palette.setColor(QPalette::Button, kButton);
    palette.setColor(QPalette::ButtonText, kText);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Light, kEdge.lighter(140));
    palette.setColor(QPalette::Midlight, kEdge);
    palette.setColor(QPalette::Mid, kEdge.darker(120));
    palette.setColor(QPalette::Dark, kField);
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Highlight, kSelection);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, kButton);
    palette.setColor(QPalette::ToolTipText, kText);
    // Setting a role without a group covers the disabled group too, so this loop has to stay after
    // those calls.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, kDimText);
    }
    // A disabled field takes the window colour and so blends into the dialog's ground.
    palette.setColor(QPalette::Disabled, QPalette::Base, kWindow);
    return palette;
}

void ApplyDialogSkin(QWidget* window) {
    if (!window) return;
    window->setPalette(DialogPalette());
    // Without this a window placed inside another would not paint its own background colour.
    window->setAutoFillBackground(true);
}

void StyleSectionTitle(CLabel& label) {
    label.SetFontName("Arial").SetFontSize(13).SetTextColor(Qt::white).SetTransparent(1).SetFontBold(1);
}

}  // namespace skin
