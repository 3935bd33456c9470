// What a settings record needs of the window that owns it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/settings/card_files.h"
#include "platform/core/card_folder.h"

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

    // The open card as it was when it was opened. A settings window notes it as it reads the card's settings and
    // writes with that note only, whichever card the owner has opened since.
    platform::CardFolder Card() const { return {CardRoot(), CardVolume()}; }

    // A noted card opened for one load or save. A card pulled with its folder left behind, or another volume
    // mounted in its place, is not opened: the user is told the card is no longer there (CardGoneTold() counts
    // it), and the answer is nullopt, as it is, untold, for a card without a root or one whose root could be read
    // neither when it was noted nor now.
    std::optional<platform::OpenCardFolder> OpenCard(const platform::CardFolder& card);

    // Writes the files that `files` names below the root it is given (the noted card reached through OpenCard)
    // with cardfiles::WriteAllOrNothing; a save whose card no longer lies at its root once the files are written is
    // put back and fails, as the card that took it is gone. True when saved.
    bool SaveOnCard(const platform::CardFolder& card, const cardfiles::CardFiles& files);

    // How many times the user was told that a card is no longer there: a window that reports a failed save says no
    // more when this grew during the save.
    int CardGoneTold() const { return cardGoneTold_; }

private:
    int cardGoneTold_ = 0;
};
