/*
 * Checks the bitmap slider's position handling, its messages to the dialog and its drawing with
 * two pictures. The fixture binds the slider as control 8 and collects its position messages in
 * dialog_.posted, which lets a test tell user moves, which post, from setter calls, which do not.
 */
#include "app/controls/bitmap_slider.h"

#include <QKeyEvent>

#include "tests/app_controls/skin_fixture.h"

namespace skintest {
namespace {

class BitmapSliderTest : public SkinFixture {
protected:
    void SetUp() override {
        SkinFixture::SetUp();
        qttest::WriteBitmap(folder_.path(), kNormal, Solid(100, 10, Qt::blue));
        qttest::WriteBitmap(folder_.path(), kActive, Solid(100, 10, Qt::red));
        dialog_.Bind(8, slider_);
        dialog_.HandleMessage(WM_BITMAP_SLIDER_POS, [this](uintptr_t id, intptr_t position) {
            dialog_.posted.push_back({WM_BITMAP_SLIDER_POS, id, position});
            return intptr_t{0};
        });
        ASSERT_TRUE(dialog_.Create());
        dialog_.Show(true);
        // 200 pixels for a range of 20 make 10 pixels a step; the mouse points in the tests rely
        // on this.
        slider_.Move(QRect(0, 0, 200, 20));
        slider_.SetRange(0, 20);
        ASSERT_TRUE(slider_.SetBitmapChannel(kNormal, kActive));
    }
    static constexpr int kNormal = 50101;
    static constexpr int kActive = 50102;
    SkinDialog dialog_;
    CBitmapSlider slider_;
};

TEST_F(BitmapSliderTest, SettersKeepWithinTheRangeReachTheChainedSliderAndPostNothing) {
    CBitmapSlider chained;
    slider_.chained = &chained;
    slider_.SetRange(0, 27);
    slider_.SetPos(40);
    EXPECT_EQ(slider_.GetPos(), 27);
    EXPECT_EQ(chained.GetPos(), 27);
    EXPECT_EQ(chained.GetRangeMax(), 27);
    slider_.SetPos(-5);
    EXPECT_EQ(slider_.GetPos(), 0);
    EXPECT_TRUE(dialog_.TakePosted().empty());
    // The chained slider is a local that dies before the fixture's slider, so the raw pointer is
    // cleared first.
    slider_.chained = nullptr;
}

TEST_F(BitmapSliderTest, UserMovesPostTheControlIdAndTheNewPositionOnce) {
    QWidget* widget = slider_.Widget();
    qttest::Press(widget, {100, 10});
    // 101 * 20 / 200 is 10.1, which is still position 10.
    qttest::DragTo(widget, {101, 10});  // same position: nothing more
    qttest::DragTo(widget, {150, 10});
    qttest::DragTo(widget, {500, 10});  // beyond the end: the maximum
    // Page Down lowers the position here, from 20 to 10.
    QKeyEvent pageDown(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QApplication::sendEvent(widget, &pageDown);
    EXPECT_EQ(dialog_.TakePosted(), (std::vector<Posted>{{WM_BITMAP_SLIDER_POS, 8, 10},
                                                         {WM_BITMAP_SLIDER_POS, 8, 15},
                                                         {WM_BITMAP_SLIDER_POS, 8, 20},
                                                         {WM_BITMAP_SLIDER_POS, 8, 10}}));
}

TEST_F(BitmapSliderTest, DrawsTheActivePictureUpToThePosition) {
    dialog_.posted.clear();
    // 5 of 20 puts the border at x = 50, between the samples at 48 and 52. Blue at x = 190 shows
    // that the 100-pixel picture spans the whole control.
    slider_.SetPos(5);  // a quarter of the way
    const QImage shot = qttest::Render(slider_.Widget());
    EXPECT_EQ(shot.pixel(10, 10), QColor(Qt::red).rgb());
    EXPECT_EQ(shot.pixel(48, 10), QColor(Qt::red).rgb());
    EXPECT_EQ(shot.pixel(52, 10), QColor(Qt::blue).rgb());
    EXPECT_EQ(shot.pixel(190, 10), QColor(Qt::blue).rgb());
}

}  // namespace
}  // namespace skintest
