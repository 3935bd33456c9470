#include "ui/config/settings_pages.h"

#include "ui/config/base_config_dlg.h"
#include "ui/config/my3g_config_dlg.h"
#include "ui/config/wifi_config_dlg.h"

namespace {

template <typename Page>
std::unique_ptr<CSubtabDialog> MakePage(int templateId, platform::Window* parent, ConfigHost& host) {
    return std::make_unique<Page>(templateId, parent, host);
}

const SettingsPageRow kPages[] = {
    {"Base Configuration", BaseConfigDlg::kTemplateId, nullptr, &MakePage<BaseConfigDlg>},
    {"3G Configuration", CMy3GConfigDlg::kTemplateId, "3G_Configuration", &MakePage<CMy3GConfigDlg>,
     CMy3GConfigDlg::kSaveButton},
    {"WiFi Configuration", CWiFiConfigDlg::kPageTemplateId, "WiFi_Configuration", &MakePage<CWiFiConfigDlg>,
     CWiFiConfigDlg::kSaveButton, false, CreationRecord::Fresh},
};

}  // namespace

std::span<const SettingsPageRow> SettingsPages() { return kPages; }
