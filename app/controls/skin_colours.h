// The colours of the player's dark skin: its bitmaps are drawn in them and its standard-control dialogs take them.
#pragma once

#include <QColor>

namespace skincolours {

inline const QColor kInk(0x15, 0x18, 0x1c);     // the darkest ground: fields, grooves, masks
inline const QColor kEdge(0x3a, 0x40, 0x48);    // frames and lines
inline const QColor kAccent(0x2e, 0x8b, 0xff);  // what is chosen or lit
inline const QColor kText(0xd8, 0xdd, 0xe3);
inline const QColor kDim(0x5a, 0x5f, 0x66);     // what is off or disabled
inline const QColor kButton(0x33, 0x39, 0x41);  // a button's face at its top
inline const QColor kPanel(0x22, 0x26, 0x2c);   // a button's face at its foot, a dialog's ground

}  // namespace skincolours
