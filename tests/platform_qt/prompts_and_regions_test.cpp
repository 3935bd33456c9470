/*
 * Checks message boxes and link opening against a fake that records what would be shown or opened,
 * then the regions that cut a window to rounded corners or to the pixels off a key colour. Only
 * the prompt tests need the fake, which is installed before each of them and removed after it.
 */
#include <vector>

#include "platform/qt/regions.h"
#include "platform/qt/user_prompts.h"
#include "platform/qt/window_constants.h"
#include "tests/platform_qt/qt_test_support.h"

namespace {

class PromptsTest : public ::testing::Test {
protected:
    void SetUp() override { platform::SetPrompts(&prompts_); }
    // The fake is a member of the fixture and dies with it, so the pointer to it must be withdrawn
    // first.
    void TearDown() override { platform::SetPrompts(nullptr); }
    qttest::FakePrompts prompts_;
};

TEST_F(PromptsTest, MessageBoxWithoutCaptionTakesTheApplicationTitle) {
    platform::SetApplicationTitle("Vantor2 Player");
    using namespace platform::mb;
    // The fake answers Cancel to every box, so this result shows that the answer is handed back to
    // the caller.
    EXPECT_EQ(platform::ShowMessageBox(nullptr, "Disk full", "", kOkCancel | kIconExclamation), platform::kIdCancel);
    platform::ShowMessageBox(nullptr, "Other", "Checker", kOk);
    ASSERT_EQ(prompts_.shown.size(), 2u);
    EXPECT_EQ(prompts_.shown[0].caption, "Vantor2 Player");
    EXPECT_EQ(prompts_.shown[0].flags, kOkCancel | kIconExclamation);
    EXPECT_EQ(prompts_.shown[1].caption, "Checker");
}

TEST_F(PromptsTest, OpensOnlyWebAndMailAddresses) {
    struct Case {
        const char* address;
        bool opens;
    };
    // The scheme decides, in capitals or not. Paths, other schemes and an empty address are
    // refused.
    const Case cases[] = {
        {"http://example.org/map", true},     {"HTTPS://example.org", true},
        {"mailto:support@example.org", true}, {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},            {"javascript:alert(1)", false},
        {"ftp://example.org", false},         {"", false},
        {"C:\\Windows\\notepad.exe", false},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so that the count below is 0 or 1 for this address alone.
        prompts_.opened.clear();
        EXPECT_EQ(platform::OpenLink(c.address), c.opens) << c.address;
        EXPECT_EQ(prompts_.opened.size(), c.opens ? 1u : 0u) << c.address;
    }
}

TEST(Regions, RoundedRectangleCutsItsCornersOnlyWhenAsked) {
    EXPECT_EQ(platform::RoundedRectRegion(0, 0, 110, 60, 0, 0), QRegion(0, 0, 110, 60));
    const QRegion rounded = platform::RoundedRectRegion(0, 0, 110, 60, 20, 20);
    EXPECT_FALSE(rounded.contains(QPoint(0, 0)));
    // The region covers x from 0 to 109 and y from 0 to 59, so this is its last corner pixel.
    EXPECT_FALSE(rounded.contains(QPoint(109, 59)));
    EXPECT_TRUE(rounded.contains(QPoint(55, 30)));
    // The middle of the top edge lies between the two rounded corners and must stay.
    EXPECT_TRUE(rounded.contains(QPoint(55, 0)));
    EXPECT_EQ(rounded.boundingRect(), QRect(0, 0, 110, 60));
}

TEST(Regions, ColourKeyLeavesOutThePixelsOfTheKey) {
    QImage image(4, 2, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    image.setPixel(1, 0, qRgb(10, 20, 30));
    image.setPixel(2, 1, qRgb(10, 20, 30));
    const QRegion region = platform::ColourKeyRegion(image, Qt::magenta);
    // One pixel in each row differs from the key, and those two are all that is left.
    EXPECT_EQ(region, QRegion(1, 0, 1, 1) + QRegion(2, 1, 1, 1));
}

}  // namespace
