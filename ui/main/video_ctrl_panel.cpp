// Not written yet: the control bar itself. The operation below does nothing, so that the windows that call it
// build and run.
#include "ui/main/video_ctrl_panel.h"

void VideoCtrlPanel::OnPanelsRight() {}
