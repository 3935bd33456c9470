// The beep and voice page (resource 106): for each of the recorder's 17 events a beep and a voice prompt switched
// on or off, six trigger values and the prompt volume, kept in the card's "setting/BeepVoice.cfg". The voice
// switches of the trigger events and the row of the software update stand in the template unseen; their states
// are shown into and read back from their hidden boxes, so a save keeps them.
#pragma once

#include <array>
#include <map>

#include "app/controls/label.h"
#include "app/settings/side_files.h"
#include "ui/config/config_host.h"
#include "ui/config/subtab_dialog.h"

class CConfigDlg2 : public CSubtabDialog {
public:
    static constexpr int kTemplateId = 106;
    static constexpr int kValueLists = 6;
    static constexpr int kVolumeSlider = 1221;
    // The value list of the "Handle Trigger" row: tenths of a g shown, 1/256 g stored.
    static constexpr int kGForceValue = 2;

    CConfigDlg2(int templateId, platform::Window* parent, ConfigHost& host);

    bool OnInitDialog() override;
    bool LoadSettings() override;
    bool SaveSettings() override;
    // Shows the page's record, whatever the argument.
    void RecordToControls(SettingsRecord* record) override;
    void ControlsToRecord() override;
    void EnableControls(bool on);

    platform::Button& Switch(int index) { return switches_.at(static_cast<size_t>(index)); }
    platform::ComboBox& ValueList(int index) { return valueLists_.at(static_cast<size_t>(index)); }
    platform::SliderCtrl volume;

private:
    ConfigHost& owner_;
    void FillValueLists();

    std::array<platform::Button, kBeepVoiceEvents * 2> switches_;
    std::array<platform::ComboBox, kValueLists> valueLists_;
    std::map<int, CLabel> sectionTitles_;
};
