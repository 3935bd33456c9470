// Not written yet: the strip's data and drawing. The operations below do nothing, so that the windows that
// call them build and run.
#include "ui/main/gsensor_bar.h"

bool GsensorBar::SetRange(int32_t, int32_t) { return false; }
int GsensorBar::AddSample(int, int, int, int32_t) { return 0; }
void GsensorBar::Recompute(int32_t) {}
void GsensorBar::SetCursorTime(int32_t) {}
void GsensorBar::ResetCursor() {}
void GsensorBar::ClearDrawnCount() {}
void GsensorBar::Draw(QPainter&) {}
