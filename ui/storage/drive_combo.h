// Drive lists shown in drop-down lists: each item shows an entry's root text and keeps the entry's index as its
// item data.
#pragma once

#include <vector>

#include "platform/core/drives.h"
#include "platform/qt/standard_controls.h"

void ShowDriveEntries(platform::ComboBox& list, const std::vector<platform::DriveEntry>& entries);
// "label (mount point)" of an entry, " ()" for none.
QString DriveLabelLine(const platform::DriveEntry* entry);
// The entry of the list's chosen item; null when nothing is chosen.
const platform::DriveEntry* ChosenDriveEntry(const platform::ComboBox& list,
                                             const std::vector<platform::DriveEntry>& entries);
