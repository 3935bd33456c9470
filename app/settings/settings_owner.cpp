#include "app/settings/settings_owner.h"

#include "app/app_environment.h"

std::optional<platform::OpenCardFolder> SettingsOwner::OpenCard(const platform::CardFolder& card) {
    if (card.Empty()) return std::nullopt;
    std::optional<platform::OpenCardFolder> opened = platform::OpenCardFolder::Open(card);
    // A root that could not be read as it was noted had no volume to go: it fails as any folder that cannot be
    // opened, untold.
    if (!opened && card.Volume()) {
        ++cardGoneTold_;
        // A card put back is another mount: only a new load notes it, and nothing saves before that.
        ShowMessage(ProgramFolder.TranslateText(
            "The card is no longer there: it was removed or unmounted. To go on, load the settings from the card "
            "again: pick its drive again in Setup's drive list, or open Setup again."));
    }
    return opened;
}

bool SettingsOwner::SaveOnCard(const platform::CardFolder& card, const cardfiles::CardFiles& files) {
    const std::optional<platform::OpenCardFolder> opened = OpenCard(card);
    if (!opened) return false;
    const std::optional<std::vector<cardfiles::FileWrite>> named = files(opened->Path());
    return named && cardfiles::WriteAllOrNothing(*named, [&opened] { return opened->StillAtRoot(); });
}
