// The pages of the settings dialog, in tab order: the one place where a page is added.
#pragma once

#include <memory>
#include <span>

#include "platform/qt/window.h"
#include "ui/config/config_host.h"
#include "ui/config/subtab_dialog.h"

// The record a page edits while its window is created; afterwards every page edits the container's.
enum class CreationRecord {
    Shared,  // the container's record
    Fresh,   // a default record of its own, discarded once the window exists
    None,    // no record
};

struct SettingsPageRow {
    const char* caption;       // English tab caption, translated when shown
    int templateId;            // the dialog resource the page is created from
    const char* configSwitch;  // key of Config.ini section "Config" that must be non-zero; nullptr: always there
    // Builds the page object; the container then creates its window from templateId.
    std::unique_ptr<CSubtabDialog> (*create)(int templateId, platform::Window* parent, ConfigHost& host);
    int ownSaveButton = 0;               // the page's own save button, hidden in the container; 0: none
    bool hidesContainerButtons = false;  // Save and Cancel are hidden while this page is shown
    CreationRecord creationRecord = CreationRecord::Shared;
};

std::span<const SettingsPageRow> SettingsPages();
