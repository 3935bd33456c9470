// The player's dark look for the dialogs that are made of standard controls (the source dialog, the password
// prompt, the version panel): the skin's colours and face on the dialog and everything in it.
#pragma once

#include <QFont>
#include <QPalette>

class QWidget;

namespace playerskin {

// Dark window and buttons with light text, light fields with dark text (lists keep their own text colour
// readable), the skin's blue for selections.
QPalette Palette();
// The skin's face, condensed as the layouts' narrow dialog face was, at the point size they were made for.
QFont Font(int points);
// Both on the dialog, which hands them on to its controls.
void Apply(QWidget* dialog, int points);

}  // namespace playerskin
