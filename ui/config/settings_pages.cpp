#include "ui/config/settings_pages.h"

#include "ui/config/base_config_dlg.h"

namespace {

template <typename Page>
std::unique_ptr<CSubtabDialog> MakePage(int templateId, platform::Window* parent, ConfigHost& host) {
    return std::make_unique<Page>(templateId, parent, host);
}

const SettingsPageRow kPages[] = {
    {"Base Configuration", BaseConfigDlg::kTemplateId, nullptr, &MakePage<BaseConfigDlg>},
};

}  // namespace

std::span<const SettingsPageRow> SettingsPages() { return kPages; }
