// The player's dark skin for its dialogs: the colours of the skin bitmaps for backgrounds, texts, fields and
// buttons, and the font of section titles.
#pragma once

#include <QPalette>

class CLabel;
class QWidget;

namespace skin {

// Dark backgrounds with light text; fields a shade darker, the selection in the skin's blue.
QPalette DialogPalette();

// Gives a dialog window the skin's palette. Its controls and the dialogs placed inside it inherit it.
void ApplyDialogSkin(QWidget* window);

// A section title of the settings pages and the source dialog: "Arial", 13 points, white, transparent, bold.
void StyleSectionTitle(CLabel& label);

}  // namespace skin
