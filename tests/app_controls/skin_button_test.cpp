/*
 * Checks skinned buttons by the frame they draw and the state they report. The strip has one
 * colour per state, so a single pixel tells which frame was used: red for normal, green for
 * hovering, blue for pushed or checked, grey for disabled. Checking a radio changes that button at
 * once but reaches the others of its group through posted messages, so those tests call
 * ProcessPending before they look at the neighbours.
 */
#include "tests/app_controls/skin_fixture.h"

namespace skintest {
namespace {

// The default point is the middle of a 10 x 8 frame.
QRgb PixelOf(CVxSkinButton& button, QPoint point = {5, 4}) {
    return qttest::Render(button.Widget()).pixel(point);
}

class SkinButtonTest : public SkinFixture {
protected:
    void SetUp() override {
        SkinFixture::SetUp();
        ASSERT_TRUE(dialog_.Create());
        dialog_.Show(true);
        // The radios get no skin here, because one test needs a button that has never had any.
        for (CVxSkinButton* button : {&dialog_.push, &dialog_.check}) {
            button->SetSkin(kStrip);
        }
    }
    SkinDialog dialog_;
};

TEST_F(SkinButtonTest, DrawsTheFrameOfItsState) {
    CVxSkinButton& button = dialog_.push;
    QWidget* widget = button.Widget();
    EXPECT_EQ(PixelOf(button), QColor(Qt::red).rgb());
    qttest::HoverTo(widget, {5, 4});
    EXPECT_TRUE(button.IsHovering());
    EXPECT_EQ(PixelOf(button), QColor(Qt::green).rgb());
    qttest::Press(widget, {5, 4});
    EXPECT_EQ(PixelOf(button), QColor(Qt::blue).rgb());
    qttest::DragTo(widget, {200, 200});  // off the button: no longer pushed
    EXPECT_EQ(PixelOf(button), QColor(Qt::red).rgb());
    // The button still tracks the mouse after it has left, so coming back pushes it again without
    // a new press.
    qttest::DragTo(widget, {5, 4});
    EXPECT_EQ(PixelOf(button), QColor(Qt::blue).rgb());
    qttest::Release(widget, {5, 4});
    EXPECT_FALSE(button.IsTracking());

    dialog_.check.SetCheck(true);
    EXPECT_EQ(PixelOf(dialog_.check), QColor(Qt::blue).rgb());
    // The button is still checked, but the disabled frame takes precedence over the checked one.
    dialog_.check.Enable(false);
    EXPECT_EQ(PixelOf(dialog_.check), QColor(Qt::gray).rgb());
}

TEST_F(SkinButtonTest, StretchedButtonCoversItsWholeSizeWithTheFrame) {
    CVxSkinButton& button = dialog_.push;
    button.Move(QRect(0, 0, 40, 32));
    EXPECT_NE(PixelOf(button, {35, 28}), QColor(Qt::red).rgb()) << "unstretched, the 10 x 8 frame stays in the corner";
    button.SetStretch(true);
    EXPECT_EQ(PixelOf(button, {35, 28}), QColor(Qt::red).rgb());
    EXPECT_EQ(PixelOf(button, {1, 1}), QColor(Qt::red).rgb());
}

TEST_F(SkinButtonTest, FrameSizeComesFromTheStripByIntegerDivision) {
    CVxSkinButton& button = dialog_.radios[0];
    EXPECT_EQ(button.FrameWidth(), 0);  // no skin: only the caption is drawn
    qttest::Render(button.Widget());
    button.SetSkin(kOddStrip);
    EXPECT_EQ(button.FrameWidth(), 10);
    EXPECT_EQ(button.FrameHeight(), 8);
    // With 1 as the last argument the same strip is cut into more frames, so each is 8 pixels wide
    // instead of 10.
    button.SetSkin(kOddStrip, 0, 0, 0, 1);
    EXPECT_EQ(button.FrameWidth(), 8);
    // An unknown id drops the earlier skin too; the old frame size must not linger.
    button.SetSkin(424242);
    EXPECT_EQ(button.FrameWidth(), 0);
}

TEST_F(SkinButtonTest, PushButtonNeverKeepsACheck) {
    // The request is ignored, and the getter, the check message and the drawn frame all have to
    // agree on that.
    dialog_.push.SetCheck(true);
    EXPECT_FALSE(dialog_.push.GetCheck());
    EXPECT_EQ(dialog_.push.Send(platform::kBmGetCheck, 0, 0), 0);
    EXPECT_EQ(PixelOf(dialog_.push), QColor(Qt::red).rgb());
    EXPECT_EQ(dialog_.check.Kind(), CVxSkinButton::kCheckBox);
    EXPECT_EQ(dialog_.radios[0].Kind(), CVxSkinButton::kRadio);
}

TEST_F(SkinButtonTest, CheckBoxTogglesBeforeItsParentHearsTheClick) {
    // The state is recorded inside the handler, because reading it after the click could not show
    // which came first.
    std::vector<bool> checkWhenClicked;
    dialog_.HandleCommand(2, [&] { checkWhenClicked.push_back(dialog_.check.GetCheck()); });
    QWidget* widget = dialog_.check.Widget();
    qttest::Press(widget, {5, 4});
    qttest::Release(widget, {5, 4});
    EXPECT_EQ(checkWhenClicked, std::vector<bool>{true});
    qttest::Press(widget, {5, 4});
    qttest::Release(widget, {300, 4});  // released outside: no change and no click
    EXPECT_TRUE(dialog_.check.GetCheck());
    EXPECT_EQ(checkWhenClicked.size(), 1u);
    EXPECT_EQ(dialog_.check.Send(platform::kBmGetCheck, 0, 0), 1);
}

TEST_F(SkinButtonTest, CheckingARadioClearsTheOthersOfItsGroup) {
    auto& [first, second, third] = dialog_.radios;
    second.SetCheck(true);
    // Delivers what the first check posted, so that the next step sees only the effect of checking
    // the third button.
    qttest::ProcessPending();
    third.SetCheck(true);  // posted: second clears itself only when the message arrives
    EXPECT_TRUE(second.GetCheck());
    qttest::ProcessPending();
    EXPECT_FALSE(second.GetCheck());
    EXPECT_TRUE(third.GetCheck());

    first.SetCheck(false);  // clearing posts nothing
    qttest::ProcessPending();
    EXPECT_TRUE(third.GetCheck());

    // A click by the user has to clear the group just as SetCheck does.
    QWidget* widget = first.Widget();
    qttest::Press(widget, {5, 4});
    qttest::Release(widget, {5, 4});
    qttest::ProcessPending();
    EXPECT_TRUE(first.GetCheck());
    EXPECT_FALSE(third.GetCheck());
    EXPECT_FALSE(dialog_.push.GetCheck());  // the next group is left alone
}

TEST_F(SkinButtonTest, MaskedButtonShowsTheWindowBelowWhereItsMaskIsWhite) {
    dialog_.SetBackground(kBackground);
    dialog_.push.SetSkin(kMaskedStrip, 0, 0, 0, 1);
    // The button lies within the 40 x 30 background, so there is a picture beneath its mask. The
    // sample (32, 21) is point (2, 3) of the button, and (37, 21) is point (7, 3).
    dialog_.push.Move(QRect(30, 18, 10, 8));
    const QImage shot = qttest::Render(dialog_.Widget());
    EXPECT_EQ(shot.pixel(32, 21), QColor(Qt::cyan).rgb());  // white half of the mask
    EXPECT_EQ(shot.pixel(37, 21), QColor(Qt::red).rgb());   // black half
}

}  // namespace
}  // namespace skintest
