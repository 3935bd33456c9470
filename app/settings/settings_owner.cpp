#include "app/settings/settings_owner.h"

#include "app/app_environment.h"

bool SettingsOwner::CardStillHolds(const std::filesystem::path& folder,
                                   const std::optional<platform::VolumeId>& opened) {
    if (!opened || platform::VolumeOf(folder) == opened) return true;
    ShowMessage(ProgramFolder.TranslateText("The card is no longer there: it was removed or unmounted."));
    return false;
}
