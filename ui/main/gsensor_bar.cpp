#include "ui/main/gsensor_bar.h"

#include <algorithm>

void GsensorBar::SetBounds(int newLeft, int newTop, int newRight, int newBottom, int newXOffset) {
    if (chained) chained->SetBounds(newLeft, newTop, newRight, newBottom, 0);
    left = newLeft;
    top = newTop;
    right = newRight;
    bottom = newBottom;
    xOffset = newXOffset;
    columns = right - left - kValueColumnsWidth;
    midLine = (top + bottom) / 2;
    unit = (bottom - top) / 10;
    columnPoints.assign(static_cast<size_t>(std::max(columns, 0)), ColumnPoint{});
}
