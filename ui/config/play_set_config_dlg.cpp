/*
 * Edits the player's own settings from Config.ini, apart from the settings record and the card.
 * Opening the page reads the values into members and controls, the change handlers keep the
 * members in step with the controls, and saving writes the members back without asking the
 * controls again. The language goes another way: its choice stays an item number until a save
 * turns it into a language row for the next start.
 */
#include "ui/config/play_set_config_dlg.h"

#include <string>

#include "app/app_environment.h"
#include "app/controls/translate.h"
#include "platform/qt/user_prompts.h"
#include "ui/config/base_config_values.h"
#include "ui/config/page_lists.h"

namespace {

const PageCaption kCaptions[] = {{2227, "Language Setting"}, {2335, "Async Time(ms)"}, {1178, "UI Mode"},
                             {2347, "Map Type"}, {1, "Save"}};

}  // namespace

CPlaySetConfigDlg::CPlaySetConfigDlg(int templateId, platform::Window* parent, ConfigHost& host)
    : CSubtabDialog(templateId, parent) {
    (void)host;  // the page edits only the player's own settings
    Bind(kDelayEdit, delayEdit);
    Bind(kLanguageList, languageList);
    Bind(kUiModeList, uiModeList);
    Bind(kMapTypeList, mapTypeList);
    HandleNotify(kDelayEdit, platform::notify::kEditChange, [this] { OnDelayEdit(); });
    HandleNotify(kLanguageList, platform::notify::kSelChange, [this] { languageChoice = languageList.GetCurSel(); });
    HandleNotify(kUiModeList, platform::notify::kSelChange, [this] { uiMode = uiModeList.GetCurSel(); });
    HandleNotify(kMapTypeList, platform::notify::kSelChange, [this] { mapType = mapTypeList.GetCurSel(); });
    HandleCommand(kSaveButton, [this] { OnSave(); });
    HandleCommand(kSetButton, [] {});
    HandleCommand(kCancelButton, [] {});
}

bool CPlaySetConfigDlg::OnInitDialog() {
    CSubtabDialog::OnInitDialog();
    SetCaptions(kCaptions);
    Item(kSetButton).Show(false);
    Item(kCancelButton).Show(false);
    // The player names no UI modes to choose from: the list stays empty and hidden, and the mode is saved as read.
    Item(kUiModeLabel).Show(false);
    uiModeList.Show(false);
    mapTypeList.AddString("OpenStreet Map");
    mapTypeList.AddString("Google Map");
    // The lists are filled before the stored values are selected further down, since a selection
    // needs its items to exist.
    FillLanguageList(languageList);
    asyncDelay = ReadConfigInt("Config", "AsyncDelayTime", 0);
    uiMode = ReadConfigInt("Config", "UIMode", 0);
    mapType = ReadConfigInt("Config", "UsedMapType", 0);
    delayText = QString::number(asyncDelay);
    delayEdit.SetText(delayText);
    mapTypeList.SetCurSel(mapType);
    // With no items in this list the stored mode lives on in uiMode alone, and that member is what
    // a save writes back.
    uiModeList.SetCurSel(uiMode);
    return true;
}

void CPlaySetConfigDlg::OnDelayEdit() {
    delayText = delayEdit.Text();
    asyncDelay = LeadingInteger(delayText.toStdString());
}

void CPlaySetConfigDlg::OnSave() {
    std::string message = "Saved PlaySetting Successfully!";
    // The comparison has to come before the writes: afterwards the file would hold the new values
    // and no difference would be found. A changed delay alone does not bring up the restart hint.
    if (languageChoice != -1 || ReadConfigInt("Config", "UIMode", 0) != uiMode ||
        ReadConfigInt("Config", "UsedMapType", 0) != mapType) {
        message += "\n After change player environment settings, please restart program!";
    }
    bool written = WriteConfigString("AsyncDelayTime", std::to_string(asyncDelay));
    // The call stands left of && so that it runs even when an earlier write failed; one failure
    // still makes the whole result false.
    written = WriteConfigString("UIMode", std::to_string(uiMode)) && written;
    written = WriteConfigString("UsedMapType", std::to_string(mapType)) && written;
    if (!written) {
        platform::ShowMessageBox(Widget(), TranslateText("Save PlaySetting Failed!"), {},
                                 platform::mb::kOk | platform::mb::kIconStop);
        return;
    }
    if (languageChoice != -1) {
        // Reached only when the three writes succeeded. The item number is turned into its
        // language row through the item data, because the list leaves out languages that are not
        // present.
        ProgramFolder.pendingLanguageIndex = static_cast<int>(languageList.GetItemData(languageChoice));
    }
    platform::ShowMessageBox(Widget(), TranslateText(message.c_str()), {}, platform::mb::kOk);
}
