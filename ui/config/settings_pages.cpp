/*
 * Holds the table from which the settings dialog builds its tabs. The container walks the rows in
 * order, skips those whose switch is zero, and calls each remaining row's create function to get
 * the page.
 */
#include "ui/config/settings_pages.h"

#include "ui/config/base_config_dlg.h"
#include "ui/config/camera_dlg.h"
#include "ui/config/config_dlg2.h"
#include "ui/config/config_dlg3.h"
#include "ui/config/corner_dlg.h"
#include "ui/config/my3g_config_dlg.h"
#include "ui/config/play_set_config_dlg.h"
#include "ui/config/wifi_config_dlg.h"

namespace {

// Gives the differing page constructors one function type, so that a plain pointer fits in the
// table; a page class needs a constructor taking these three arguments.
template <typename Page>
std::unique_ptr<CSubtabDialog> MakePage(int templateId, platform::Window* parent, ConfigHost& host) {
    return std::make_unique<Page>(templateId, parent, host);
}

// Fields left out at a row's end take the defaults of SettingsPageRow. The container remembers a
// single index for hidden buttons, so only one row may set hidesContainerButtons.
const SettingsPageRow kPages[] = {
    {"Base Configuration", BaseConfigDlg::kTemplateId, nullptr, &MakePage<BaseConfigDlg>},
    {"Lean Angle Configuration", CCornerDlg::kTemplateId, "Corner_Configuration", &MakePage<CCornerDlg>},
    {"Camera Configuration", CCameraDlg::kTemplateId, "Camera_Configuration", &MakePage<CCameraDlg>},
    {"BeepVoice Configuration", CConfigDlg2::kTemplateId, "BeepVoice_Configuration", &MakePage<CConfigDlg2>},
    {"Mobileye Configuration", CConfigDlg3::kTemplateId, "Mobileye_Configuration", &MakePage<CConfigDlg3>},
    {"3G Configuration", CMy3GConfigDlg::kTemplateId, "3G_Configuration", &MakePage<CMy3GConfigDlg>,
     CMy3GConfigDlg::kSaveButton},
    {"WiFi Configuration", CWiFiConfigDlg::kPageTemplateId, "WiFi_Configuration", &MakePage<CWiFiConfigDlg>,
     CWiFiConfigDlg::kSaveButton, false, CreationRecord::Fresh},
    {"Player Configuration", CPlaySetConfigDlg::kTemplateId, "PlaySetting_Configuration",
     &MakePage<CPlaySetConfigDlg>, 0, true, CreationRecord::None},
};

}  // namespace

std::span<const SettingsPageRow> SettingsPages() { return kPages; }
