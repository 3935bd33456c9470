// The card format and restore tool (resource 202). Not written yet: what the main window hands it.
#pragma once

#include "platform/qt/dialog.h"

class CFormatDlg : public platform::Dialog {
public:
    static constexpr int kTemplateId = 202;
    explicit CFormatDlg(platform::Window* parent) : Dialog(kTemplateId, parent) {}

    // The main window's disk number, copied at every device change while the tool is open; the tool fixes its
    // own target when formatting starts.
    int diskNumber = -1;
};
