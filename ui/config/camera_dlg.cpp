/*
 * Shows the four camera values on sliders and writes them back to the card. LoadSettings remembers
 * the card, merges its file into the record and shows the result; SaveSettings collects the slider
 * positions and saves to that remembered card, so loading has to come first. While a slider moves,
 * OnHScroll keeps the numbers beside the sliders up to date.
 */
#include "ui/config/camera_dlg.h"

#include "app/controls/skin_style.h"
#include "app/settings/side_files.h"
#include "ui/config/page_card.h"

namespace {

constexpr int kLowest = -20;
constexpr int kHighest = 20;

// The camera values in slider order.
std::array<int*, CCameraDlg::kSliderCount> Values(CameraSettings& camera) {
    // This order must match the slider ids counted up from kFirstSlider, since loading and storing
    // both pair them by index.
    return {&camera.brightness, &camera.contrast, &camera.saturation, &camera.sharpness};
}

}  // namespace

CCameraDlg::CCameraDlg(int templateId, platform::Window* parent, ConfigHost& host)
    : CSubtabDialog(templateId, parent), owner_(host) {
    Bind(kTitle, title_);
    for (int i = 0; i < kSliderCount; ++i) {
        Bind(kFirstSlider + i, Slider(i));
        HandleNotify(kFirstSlider + i, platform::notify::kSliderMoved, [this] { OnHScroll(); });
    }
}

bool CCameraDlg::OnInitDialog() {
    CSubtabDialog::OnInitDialog();
    skin::StyleSectionTitle(title_);
    for (int i = 0; i < kSliderCount; ++i) {
        Slider(i).SetRange(kLowest, kHighest);
        Slider(i).SetTicFreq(1);
        ShowSlider(i, 0);
    }
    return true;
}

void CCameraDlg::ShowSlider(int index, int value) {
    Slider(index).SetPos(value);
    Item(kFirstSlider + index + kValueEditOffset).SetText(QString::number(value));
}

void CCameraDlg::OnHScroll() {
    // One handler serves all the sliders, so it refreshes every number without asking which slider
    // moved.
    for (int i = 0; i < kSliderCount; ++i) ShowSlider(i, Slider(i).GetPos());
}

bool CCameraDlg::LoadSettings() {
    if (!settings) return false;
    // Without a card, or without the file or a key, the record's values stay.
    card_ = owner_.Card();
    if (const std::filesystem::path file = CardSettingFile(card_.Root(), kCameraFileName); !file.empty()) {
        ReadCameraFile(settings->camera, file);
    }
    const std::array<int*, kSliderCount> values = Values(settings->camera);
    for (int i = 0; i < kSliderCount; ++i) ShowSlider(i, *values[i]);
    return true;
}

void CCameraDlg::ControlsToRecord() {
    if (!settings) return;
    const std::array<int*, kSliderCount> values = Values(settings->camera);
    // Takes the slider's position, not the number in the edit: a value of 35 from the file shows
    // as 35 but is stored as 20, the end of the range.
    for (int i = 0; i < kSliderCount; ++i) *values[i] = Slider(i).GetPos();
}

bool CCameraDlg::SaveSettings() {
    if (!settings) return false;
    ControlsToRecord();
    return owner_.SaveOnCard(
        card_, SettingFileSave(kCameraFileName, [this](const auto&, const std::filesystem::path& file) {
            return WriteCameraFile(settings->camera, file);
        }));
}
