#include "ui/config/page_card.h"

#include "platform/core/card_entry.h"

std::filesystem::path CardSettingFolder(const SettingsOwner& host) {
    const std::filesystem::path root = host.CardRoot();
    if (root.empty()) return {};
    return platform::CardEntry(root, "setting").value_or(std::filesystem::path());
}

std::filesystem::path CardSettingFile(const SettingsOwner& host, const std::string& name) {
    const std::filesystem::path folder = CardSettingFolder(host);
    if (folder.empty()) return {};
    return platform::CardEntry(folder, name).value_or(std::filesystem::path());
}
