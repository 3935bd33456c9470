/*
 * Checks how an engine speed is turned into text and where the panel paints its two lines. The
 * painting test grabs the hidden panel as an image and looks for pure green inside each line's
 * rectangle, before and after setting the text.
 */
#include <QImage>

#include "tests/ui/main/main_window_fixture.h"

namespace mainwindowtest {
namespace {

TEST(EngineSpeedText, ShowsFourDigitsRoundedAndLongerSpeedsWhole) {
    // Four digits are a minimum width: 812.6 rounds to 813 and gains a zero, while 12345 keeps all
    // five.
    const std::pair<double, const char*> cases[] = {
        {0.0, "0000 RPM"}, {812.6, "0813 RPM"}, {12345.0, "12345 RPM"}, {7.4, "0007 RPM"}};
    for (const auto& [rpm, text] : cases) EXPECT_EQ(IOdlg::EngineSpeedText(rpm), text) << rpm;
}

// Whether any pixel of the rectangle is the panel's pure green.
bool HasGreen(const QImage& image, const QRect& rect) {
    // QRect's bottom and right are the last row and column inside it, hence the inclusive
    // comparisons.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if ((image.pixel(x, y) & RGB_MASK) == 0x00FF00u) return true;
        }
    }
    return false;
}

class IoPanelTest : public MainWindowTest {};

TEST_F(IoPanelTest, StartsHiddenAndFramelessAndWritesItsTwoLinesInGreen) {
    CMainDlg& main = Start({"-F"});
    IOdlg& panel = main.ioPanel;
    ASSERT_TRUE(panel.IsCreated());
    EXPECT_FALSE(panel.IsVisible());
    EXPECT_TRUE(panel.Widget()->isWindow());
    EXPECT_TRUE(panel.Widget()->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(panel.Widget()->windowTitle(), "IO Dlg");

    const QRect textLine(38, 70, 504, 30);
    const QRect engineSpeed(38, 100, 504, 30);
    QImage shown = panel.Widget()->grab().toImage();
    EXPECT_FALSE(HasGreen(shown, textLine)) << "nothing feeds the text line yet";
    EXPECT_TRUE(HasGreen(shown, engineSpeed));

    panel.textLine = QStringLiteral("Brake");
    shown = panel.Widget()->grab().toImage();
    EXPECT_TRUE(HasGreen(shown, textLine));
    // Rows 0 to 69, above both lines, must stay free of green.
    EXPECT_FALSE(HasGreen(shown, QRect(0, 0, shown.width(), 70)));
}

}  // namespace
}  // namespace mainwindowtest
