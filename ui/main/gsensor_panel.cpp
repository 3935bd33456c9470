// Not written yet: the panel itself. The operation below does nothing, so that the windows that call it build
// and run.
#include "ui/main/gsensor_panel.h"

void GsensorPanel::Toggle(int) {}
