// A skinned window's buttons and sliders laid out from a table: each row places one control, gives it its bitmap
// strip and its tooltip.
#pragma once

#include <QRect>
#include <span>

#include "platform/qt/dialog.h"

struct SkinRow {
    int control;
    QRect rect;  // in the window's client pixels
    int bitmap;  // the strip of four frames (five when masked)
    const char* tooltip = nullptr;  // English, shown translated; null: none
    bool masked = false;            // the strip's fifth frame is its transparency mask
};

// Lays out each row on the skinned control the dialog bound to its id; a row whose control is no skinned control
// of the dialog is passed over.
void LayOutSkinRows(platform::Dialog& dialog, std::span<const SkinRow> rows);
