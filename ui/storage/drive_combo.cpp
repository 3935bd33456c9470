/*
 * Ties drop-down items to drive entries by storing each entry's index as item data, so the choice
 * is found by index, not by its text. The entries must be the same vector that filled the list.
 */
#include "ui/storage/drive_combo.h"

void ShowDriveEntries(platform::ComboBox& list, const std::vector<platform::DriveEntry>& entries) {
    list.ResetContent();
    for (size_t i = 0; i < entries.size(); ++i) {
        const int item = list.AddString(QString::fromStdString(entries[i].rootText));
        list.SetItemData(item, static_cast<intptr_t>(i));
    }
}

const platform::DriveEntry* ChosenDriveEntry(const platform::ComboBox& list,
                                             const std::vector<platform::DriveEntry>& entries) {
    const int item = list.GetCurSel();
    if (item < 0) return nullptr;
    const intptr_t index = list.GetItemData(item);
    return index >= 0 && static_cast<size_t>(index) < entries.size() ? &entries[static_cast<size_t>(index)] : nullptr;
}

QString DriveLabelLine(const platform::DriveEntry* entry) {
    // Closing slashes are cut but a lone "/" stays: label CARD at "/media/card/" reads "CARD
    // (/media/card)".
    std::string mountPoint = entry ? entry->rootText : std::string();
    while (mountPoint.size() > 1 && mountPoint.ends_with('/')) mountPoint.pop_back();
    const std::string label = entry ? entry->label : std::string();
    return QString::fromStdString(label + " (" + mountPoint + ")");
}
