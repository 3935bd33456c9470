/*
 * Configures skinned buttons from table rows: the checked cast skips rows naming other control
 * types, and each match is moved, skinned and optionally given a tooltip.
 */
#include "app/controls/skin_rows.h"

#include "app/controls/translate.h"
#include "app/controls/vx_skin_button.h"

void LayOutSkinRows(platform::Dialog& dialog, std::span<const SkinRow> rows) {
    for (const SkinRow& row : rows) {
        auto* control = dynamic_cast<CVxSkinButton*>(&dialog.Item(row.control));
        if (!control) continue;
        control->Move(row.rect);
        control->SetSkin(row.bitmap, 0, 0, 0, row.masked ? 1 : 0);
        if (row.tooltip) control->SetToolTip(TranslateText(row.tooltip));
    }
}
