// Where the settings pages find a card's setting files.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "app/settings/card_files.h"

// The "setting" folder of a card's root, spelled as on the card (it need not exist yet); empty without a root, so
// that no page reads or writes the working folder instead.
std::filesystem::path CardSettingFolder(const std::filesystem::path& root);

// The entry `name` of that folder; empty without a root or when the entry would lead off the card.
std::filesystem::path CardSettingFile(const std::filesystem::path& root, const std::string& name);

// A save of the one file `name` of a card's "setting" folder, the folder made when missing: `write` writes it,
// given the folder and the file as the save reaches the card (SettingsOwner::SaveOnCard).
cardfiles::CardFiles SettingFileSave(
    const std::string& name,
    std::function<bool(const std::filesystem::path& folder, const std::filesystem::path& file)> write);
