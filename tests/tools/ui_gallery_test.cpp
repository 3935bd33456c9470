// The gallery renders each window of the player into a PNG that shows something.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/distinct_colours.h"
#include "tests/support/temp_folder.h"
#include "tests/tools/tool_process.h"

namespace {

namespace fs = std::filesystem;

// Runs the gallery once into a folder of its own; all the checks after that only read what the run
// left there.
TEST(UiGallery, WritesEveryWindowAsAPictureThatIsNotBlank) {
    testsupport::TempFolder folder;
    const fs::path output = folder / "gallery";
    const toolstest::ToolRun run = toolstest::RunTool(UI_GALLERY_PATH, {output.string()}, folder.path());
    // Fatal, because the folder listings further down throw when their folder is missing.
    ASSERT_EQ(run.exitCode, 0) << run.err;

    struct Expected {
        const char* name;
        QSize size;
    };
    // These windows have a fixed size in pixels, so the picture must match it exactly.
    for (const Expected& expected : {Expected{"main-window", {1934, 1094}}, Expected{"main-window-restored", {1024, 768}},
                                     Expected{"control-bar", {424, 343}}, Expected{"control-bar-muted", {424, 343}},
                                     Expected{"main-window-playing", {1934, 1094}},
                                     Expected{"channel-full-screen", {1920, 1080}},
                                     Expected{"month-calendar", {226, 136}}}) {
        EXPECT_TRUE(fs::exists(output / (std::string(expected.name) + ".png"))) << expected.name;
        // A picture that is missing or cannot be decoded loads as a null image of size 0 x 0, so
        // it fails this check as well.
        EXPECT_EQ(QImage(QString::fromStdString((output / (std::string(expected.name) + ".png")).string())).size(),
                  expected.size)
            << expected.name;
    }
    // Dialogs take their size from the font's dialog units.
    for (const char* dialog : {"source-dialog", "source-dialog-backup", "source-dialog-export", "file-manager",
                               "password-dialog", "version-panel", "format-tool", "settings-base",
                               "settings-lean-angle", "settings-camera", "settings-beep-voice", "settings-mobileye",
                               "settings-player", "settings-3g", "settings-wifi", "wifi-dialog", "map-key",
                               "map-window"})
        EXPECT_TRUE(fs::exists(output / (std::string(dialog) + ".png"))) << dialog;
    // The card folders the format tool and the settings dialog were shown on stay beside the pictures.
    for (const char* file : {"format-tool-card/setting/vantor.ini", "format-tool-card/car_set/vantor.ini",
                             "format-tool-card/setting/sensor.gse", "format-tool-card/setting/User_DST.dst",
                             "settings-card/setting/vantor.ini", "settings-card/car_set/vantor.ini"})
        EXPECT_TRUE(fs::is_regular_file(output / file)) << file;
    // The export and the folder backup shown wrote their files beside the pictures.
    const auto namesIn = [](const fs::path& folder) {
        // A directory listing comes in no set order, so the checks on these names do not depend on
        // one.
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
        return names;
    };
    // One clip with the ending is enough, and other files may lie beside it; an empty folder
    // fails, as any_of finds nothing.
    const std::vector<std::string> clips = namesIn(output / "source-dialog-export");
    EXPECT_TRUE(std::any_of(clips.begin(), clips.end(), [](const std::string& n) { return n.ends_with("-Cam1.mp4"); }));
    // Here every name has to fit, unlike the clips above.
    for (const std::string& backup : namesIn(output / "file-manager" / "Empty"))
        EXPECT_TRUE(backup.starts_with("Empty_") && backup.ends_with(".sd")) << backup;
    // The loop above passes when it has nothing to look at, so the folder is checked for content
    // separately.
    EXPECT_FALSE(namesIn(output / "file-manager" / "Empty").empty());
    // Where the web engine cannot start the map stays empty, and the gallery says so.
    const bool emptyMap = run.err.find("map-window: empty: ") != std::string::npos;
    // Counts the pictures found by listing the folder, so one that the lists above do not name is
    // checked for blankness too.
    int pictures = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(output)) {
        // Passes over the folders that stand beside the pictures, such as `file-manager` next to
        // `file-manager.png`. The listing does not go down into them.
        if (entry.path().extension() != ".png") continue;
        ++pictures;
        // Comes after the count, so an empty map still counts as a picture and is only spared the
        // colour check.
        if (emptyMap && entry.path().stem() == "map-window") continue;
        const QImage image(QString::fromStdString(entry.path().string()));
        // Fatal, so that colours are never counted on a picture that did not load.
        ASSERT_FALSE(image.isNull()) << entry.path();
        EXPECT_GE(testsupport::DistinctColours(image, 16), 16) << entry.path() << " looks blank";
    }
    // With no picture at all the loop would report nothing; this lower bound makes that a failure.
    EXPECT_GE(pictures, 14);
}

}  // namespace
