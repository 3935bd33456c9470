// The gallery renders each window of the player into a PNG that shows something.
#include <gtest/gtest.h>

#include <QImage>
#include <QSet>
#include <filesystem>

#include "tests/support/temp_folder.h"
#include "tests/tools/tool_process.h"

namespace {

namespace fs = std::filesystem;

// Distinct colours of an image, counted up to a limit.
int DistinctColours(const QImage& image, int limit) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < limit; y += 3) {
        for (int x = 0; x < image.width() && colours.size() < limit; x += 3) colours.insert(image.pixel(x, y));
    }
    return static_cast<int>(colours.size());
}

TEST(UiGallery, WritesEveryWindowAsAPictureThatIsNotBlank) {
    testsupport::TempFolder folder;
    const fs::path output = folder / "gallery";
    const toolstest::ToolRun run = toolstest::RunTool(UI_GALLERY_PATH, {output.string()}, folder.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;

    struct Expected {
        const char* name;
        QSize size;
    };
    for (const Expected& expected : {Expected{"main-window", {1934, 1094}}, Expected{"main-window-restored", {1024, 768}},
                                     Expected{"control-bar", {424, 343}}, Expected{"control-bar-muted", {424, 343}},
                                     Expected{"main-window-playing", {1934, 1094}}}) {
        EXPECT_TRUE(fs::exists(output / (std::string(expected.name) + ".png"))) << expected.name;
        EXPECT_EQ(QImage(QString::fromStdString((output / (std::string(expected.name) + ".png")).string())).size(),
                  expected.size)
            << expected.name;
    }
    int pictures = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator(output)) {
        ++pictures;
        const QImage image(QString::fromStdString(entry.path().string()));
        ASSERT_FALSE(image.isNull()) << entry.path();
        EXPECT_GE(DistinctColours(image, 16), 16) << entry.path() << " looks blank";
    }
    EXPECT_GE(pictures, 5);
}

}  // namespace
