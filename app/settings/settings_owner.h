// What a settings record needs of the window that owns it.
#pragma once

#include <filesystem>
#include <string>

class SettingsOwner {
public:
    virtual ~SettingsOwner() = default;

    // The root folder of the open card's volume.
    virtual std::filesystem::path CardRoot() const = 0;

    // Shows an already translated text in an OK message box.
    virtual void ShowMessage(const std::string& text) = 0;

    // Reads the card headers of the card's disk so that the card geometry is known to the sector access that
    // follows a load or save; the answer is not used.
    virtual void ReadCardHeaders(const std::filesystem::path& cardRoot) { (void)cardRoot; }
};
