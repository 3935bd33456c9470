// What the source and backup dialog needs of the window that owns it.
#pragma once

class SourceDialogOwner {
public:
    virtual ~SourceDialogOwner() = default;
};
