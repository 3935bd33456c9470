/*
 * Checks the dialog window itself: background painting, the window region, dragging by the
 * background, and calls on controls that have no window. The region is rebuilt on a resize and
 * stays empty without a background, so the region test sets the background first and resizes
 * afterwards.
 */
#include "tests/app_controls/skin_fixture.h"

namespace skintest {
namespace {

class SkinDialogTest : public SkinFixture {
protected:
    void SetUp() override {
        SkinFixture::SetUp();
        ASSERT_TRUE(dialog_.Create());
        dialog_.Show(true);
    }
    SkinDialog dialog_;
};

TEST_F(SkinDialogTest, PaintsItsBackgroundUnscaledInTheTopLeftCorner) {
    EXPECT_EQ(dialog_.SetBackground(kBackground), 1);
    EXPECT_EQ(dialog_.BackgroundWidth(), 40);
    EXPECT_EQ(dialog_.BackgroundHeight(), 30);
    const QImage shot = qttest::Render(dialog_.Widget());
    // The 40 x 30 picture has a magenta mark at (33, 22) on cyan, which shows both place and
    // scale.
    EXPECT_EQ(shot.pixel(33, 22), qRgb(255, 0, 255));
    EXPECT_EQ(shot.pixel(35, 20), QColor(Qt::cyan).rgb());
    EXPECT_EQ(shot.pixel(39, 29), QColor(Qt::cyan).rgb());
    // Column 40 and row 30 are the first ones outside the picture.
    EXPECT_EQ(shot.pixel(40, 20), QColor(Qt::black).rgb());
    EXPECT_EQ(shot.pixel(35, 30), QColor(Qt::black).rgb());
}

TEST_F(SkinDialogTest, StretchedBackgroundCoversTheWholeClientArea) {
    dialog_.SetBackground(kBackground);
    dialog_.stretchBackground = true;
    dialog_.Widget()->resize(80, 60);
    const QImage shot = qttest::Render(dialog_.Widget());
    // At twice the size the mark covers (66, 44) to (67, 45), and (33, 22) now shows plain cyan.
    EXPECT_EQ(shot.pixel(67, 45), qRgb(255, 0, 255));
    EXPECT_EQ(shot.pixel(79, 59), QColor(Qt::cyan).rgb());
    EXPECT_EQ(shot.pixel(33, 22), QColor(Qt::cyan).rgb());
}

TEST_F(SkinDialogTest, EachResizeRebuildsTheRegionTenPixelsBeyondTheClientArea) {
    dialog_.Widget()->resize(300, 200);
    EXPECT_TRUE(dialog_.Region().isEmpty());  // no background, no region

    dialog_.SetBackground(kBackground);
    // Qt sends no resize event for an unchanged size, so the width switches between 300 and 310 to
    // force a rebuild.
    dialog_.Widget()->resize(310, 200);
    EXPECT_EQ(dialog_.Region(), QRegion(0, 0, 320, 210));

    dialog_.cornerWidth = 30;
    dialog_.cornerHeight = 30;
    dialog_.Widget()->resize(300, 200);
    // Rounding cuts off the corner point but leaves the middle of the top edge and the overall
    // bounds.
    EXPECT_FALSE(dialog_.Region().contains(QPoint(0, 0)));
    EXPECT_TRUE(dialog_.Region().contains(QPoint(150, 0)));
    EXPECT_EQ(dialog_.Region().boundingRect(), QRect(0, 0, 310, 210));

    dialog_.SetBackground(424242);  // unknown id: no background, default erase
    EXPECT_EQ(dialog_.BackgroundWidth(), 0);
}

TEST_F(SkinDialogTest, PressOnTheBackgroundDragsTheWindowUnlessTurnedOff) {
    QWidget* widget = dialog_.Widget();
    widget->move(100, 100);
    qttest::Press(widget, {250, 120});
    qttest::DragTo(widget, {280, 140});
    qttest::Release(widget, {280, 140});
    // The pointer moved by (30, 20), which takes the window from (100, 100) to (130, 120).
    EXPECT_EQ(widget->pos(), QPoint(130, 120));

    dialog_.draggable = 0;
    qttest::Press(widget, {250, 120});
    qttest::DragTo(widget, {280, 140});
    qttest::Release(widget, {280, 140});
    EXPECT_EQ(widget->pos(), QPoint(130, 120));
}

TEST_F(SkinDialogTest, NeverCreatedSkinControlsIgnoreEveryCall) {
    SkinDialog never;
    EXPECT_EQ(never.SetBackground(kBackground), 1);
    never.push.SetSkin(kStrip);
    never.push.SetCheck(true);
    never.slider.SetRange(0, 10);
    never.slider.SetPos(5);
    never.range.SetRange(0, 10);
    never.label.SetText("x").SetBkColor(Qt::red).FlashText(1).SetLink(1, 0);
    EXPECT_FALSE(never.push.GetCheck());
    // The slider keeps its position even without a window, whereas flashing starts no timer.
    EXPECT_EQ(never.slider.GetPos(), 5);
    EXPECT_EQ(never.label.TimerInterval(CLabel::kFlashTimer), std::nullopt);
    EXPECT_TRUE(never.TakePosted().empty());
}

}  // namespace
}  // namespace skintest
