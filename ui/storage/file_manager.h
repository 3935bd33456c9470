// The backup folder manager (resource 1571): the raw backups kept in the backup folder.
#pragma once

#include "platform/qt/dialog.h"

class FileManager : public platform::Dialog {
public:
    static constexpr int kTemplateId = 1571;
    explicit FileManager(platform::Window* parent) : Dialog(kTemplateId, parent) {}
};
