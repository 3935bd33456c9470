/*
 * Checks the camera page's path from the card's CameraSetting.cfg to its sliders and edits and
 * back to the file on Save. The file is written before the dialog opens, because the page reads it
 * then.
 */
#include "ui/config/camera_dlg.h"

#include <QSlider>

#include "platform/core/profile_file.h"
#include "tests/ui/config/config_dialog_fixture.h"

namespace {

using configtest::ConfigDialogTest;
using Page = CCameraDlg;

class CameraPageTest : public ConfigDialogTest {
protected:
    Page& OpenOnCard(const std::string& fileText) {
        WriteConfig("[Config]\r\nCamera_Configuration=1\r\n");
        root_ = InsertCard("sdb", "card");
        // An empty text leaves the card without the file.
        if (!fileText.empty()) configtest::WriteBytes(File(), fileText);
        host_.unlocked = true;
        Open(root_);
        return PageOf<Page>();
    }
    std::filesystem::path File() const { return root_ + "setting/CameraSetting.cfg"; }
    // The edit for a slider has the slider's id plus 8.
    QString EditText(Page& page, int index) { return page.Item(Page::kFirstSlider + index + 8).Text(); }

    std::string root_;
};

TEST_F(CameraPageTest, ValuesBeyondTheRangeShowAsReadAndSaveAsTheSliderStandsWithTheirSign) {
    Page& page = OpenOnCard("[CameraSetting]\r\nbrightness=35\r\ncontrast=-7\r\n");
    // In slider order: 35 stops the slider at 20, but the edit still shows 35 until the slider
    // moves.
    struct Shown {
        int position;
        const char* text;
    } shown[] = {{20, "35"}, {-7, "-7"}, {0, "0"}, {0, "0"}};
    for (int i = 0; i < Page::kSliderCount; ++i) {
        EXPECT_EQ(page.Slider(i).GetPos(), shown[i].position) << i;
        EXPECT_EQ(EditText(page, i), shown[i].text) << i;
    }
    Control<QSlider>(page, Page::kFirstSlider + 2)->setValue(-20);
    EXPECT_EQ(EditText(page, 2), "-20");

    SaveOn(page);
    // The slider's position is saved and not the edit's text, so brightness becomes 20.
    const char* saved[][2] = {{"brightness", "20"}, {"contrast", "-7"}, {"saturation", "-20"}, {"sharpness", "0"}};
    for (const auto& [key, value] : saved) {
        EXPECT_EQ(platform::profile::ReadString(File(), "CameraSetting", key, "missing"), value) << key;
    }
    EXPECT_TRUE(ShownMessages().empty());  // saving confirms nothing
}

TEST_F(CameraPageTest, AFileThatCannotBeWrittenFailsTheSave) {
    Page& page = OpenOnCard({});
    // A folder in the file's place makes the write fail.
    std::filesystem::create_directories(File());
    SaveOn(page);
    EXPECT_EQ(ShownMessages(), std::vector<QString>{"Save Disk Configuration Failed"});
}

}  // namespace
