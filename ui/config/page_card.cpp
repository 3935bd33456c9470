/*
 * Steps from a card's root to its "setting" folder and on to an entry in it, returning an empty
 * path as soon as one step fails, and packs the write of one such file into a save that runs
 * later.
 */
#include "ui/config/page_card.h"

#include "platform/core/card_entry.h"

std::filesystem::path CardSettingFolder(const std::filesystem::path& root) {
    if (root.empty()) return {};
    return platform::CardEntry(root, "setting").value_or(std::filesystem::path());
}

std::filesystem::path CardSettingFile(const std::filesystem::path& root, const std::string& name) {
    const std::filesystem::path folder = CardSettingFolder(root);
    if (folder.empty()) return {};
    return platform::CardEntry(folder, name).value_or(std::filesystem::path());
}

cardfiles::CardFiles SettingFileSave(
    const std::string& name,
    std::function<bool(const std::filesystem::path& folder, const std::filesystem::path& file)> write) {
    return [name, write = std::move(write)](
               const std::filesystem::path& root) -> std::optional<std::vector<cardfiles::FileWrite>> {
        // Runs only when the save is given a card's root, so the folder is made there and not when
        // the page builds the save; without a folder no write is listed.
        const std::optional<std::filesystem::path> folder = cardfiles::EnsureFolder(root, "setting");
        if (!folder) return std::nullopt;
        return std::vector<cardfiles::FileWrite>{
            {platform::CardEntry(*folder, name),
             [write, folder = *folder](const std::filesystem::path& file) { return write(folder, file); }}};
    };
}
