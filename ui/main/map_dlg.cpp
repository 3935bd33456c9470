/*
 * Only plain fields are reset; clearCount alone keeps growing across calls.
 */
#include "ui/main/map_dlg.h"

void CMapDlg::ClearPaths() {
    ++clearCount;
    positionOffsets = {};
    barValues = {};
    floating = false;
}
