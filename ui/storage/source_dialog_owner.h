// What the source and backup dialog needs of the window that owns it.
#pragma once

#include <string>
#include <vector>

#include "ui/storage/core/record_list_entry.h"

namespace engine {
class CQlpCtrl;
}

class SourceDialogOwner {
public:
    virtual ~SourceDialogOwner() = default;

    // The engine whose source the dialog lists; null until the owner has made it.
    virtual engine::CQlpCtrl* SourceEngine() = 0;
    // The owner's record list, kept in step with the dialog's recording list.
    virtual std::vector<RecordListEntry>& RecordList() = 0;
    virtual int TimeZoneSeconds() const = 0;
    // The drive being opened: its root text, and the disk number once it is known (-1: none, or a backup file).
    virtual void SetCardRoot(const std::string& root) = 0;
    virtual void SetDiskNumber(int diskNumber) = 0;
    // The drive path last opened; emptied when a backup file is opened.
    virtual void SetSourcePath(const std::string& path) = 0;
    virtual void StopPlayback() = 0;
    // Makes recording n the selected one in every view; -1 selects none.
    virtual bool SelectRecord(int n) = 0;
};
