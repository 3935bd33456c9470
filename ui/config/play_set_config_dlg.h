// The player page (resource 122): the player's own settings in Config.ini - the language of the next start, the
// reader's delay, the UI mode and the map page - saved with the page's own Save button. The running player changes
// none of them; the confirmation asks for a restart where one is needed.
#pragma once

#include <QString>

#include "ui/config/config_host.h"
#include "ui/config/subtab_dialog.h"

class CPlaySetConfigDlg : public CSubtabDialog {
public:
    static constexpr int kTemplateId = 122;
    enum Control {
        kDelayLabel = 2335, kDelayEdit = 2333, kSetButton = 2334, kLanguageGroup = 2227, kLanguageList = 1177,
        kUiModeLabel = 1178, kUiModeList = 1179, kMapTypeLabel = 2347, kMapTypeList = 2348, kSaveButton = 1,
        kCancelButton = 2,
    };

    CPlaySetConfigDlg(int templateId, platform::Window* parent, ConfigHost& host);

    bool OnInitDialog() override;
    void OnDelayEdit();
    // Writes the three settings and sets the language of the next start; says whether it worked, and when a
    // change needs a restart.
    void OnSave();

    QString delayText;
    int asyncDelay = 0;
    int uiMode = 0;
    int languageChoice = -1;  // the chosen item of the language list; -1 while unchanged
    int mapType = 0;          // 0 "OpenStreet Map", 1 "Google Map"

    platform::Edit delayEdit;
    platform::ComboBox languageList, uiModeList, mapTypeList;
};
