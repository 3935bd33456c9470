// The backup browser (resource 233); created hidden with the main window and never shown.
#pragma once

#include "platform/qt/dialog.h"

class FilePad : public platform::Dialog {
public:
    static constexpr int kTemplateId = 233;
    explicit FilePad(platform::Window* parent) : Dialog(kTemplateId, parent) {}
};
