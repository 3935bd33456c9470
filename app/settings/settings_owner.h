// What a settings record needs of the window that owns it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/core/volume_identity.h"

class SettingsOwner {
public:
    virtual ~SettingsOwner() = default;

    // The root folder of the open card's volume.
    virtual std::filesystem::path CardRoot() const = 0;
    // The volume that held CardRoot() when the card was opened (platform::VolumeOf then).
    virtual std::optional<platform::VolumeId> CardVolume() const = 0;

    // Shows an already translated text in an OK message box.
    virtual void ShowMessage(const std::string& text) = 0;

    // Reads the card headers of the card's disk so that the card geometry is known to the sector access that
    // follows a load or save; the answer is not used.
    virtual void ReadCardHeaders(const std::filesystem::path& cardRoot) { (void)cardRoot; }

    // Whether anything may be written to `folder` of a card whose volume was `opened` when the card was opened:
    // only while that same mount still holds it. A card pulled with its folder left behind, or another volume
    // mounted in its place, takes nothing: the user is told the card is no longer there, and the answer is false.
    // A folder that could not be read as the card was opened (a disk without a mounted volume) has no volume to
    // keep to: true, and what is written there fares as it would anywhere.
    bool CardStillHolds(const std::filesystem::path& folder, const std::optional<platform::VolumeId>& opened);
    // CardStillHolds for the open card's root.
    bool CardStillThere() { return CardStillHolds(CardRoot(), CardVolume()); }
};
