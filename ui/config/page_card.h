// Where the settings pages find the open card's setting files.
#pragma once

#include <filesystem>
#include <string>

#include "app/settings/settings_owner.h"

// The open card's "setting" folder, spelled as on the card (it need not exist yet); empty while no card is open, so
// that no page reads or writes the working folder instead.
std::filesystem::path CardSettingFolder(const SettingsOwner& host);

// The entry `name` of that folder; empty while no card is open or when the entry would lead off the card.
std::filesystem::path CardSettingFile(const SettingsOwner& host, const std::string& name);
