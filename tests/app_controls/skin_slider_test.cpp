/*
 * Sends mouse and focus events to the one-thumb and two-thumb skin sliders and checks the messages
 * they post, their stored state and the pixels they draw. The fixture creates the dialog, lays
 * both sliders out as tracks of 200 x 20 pixels and throws away what was posted meanwhile. From
 * there an event goes to a slider's widget, the slider posts press, drag or release to the dialog,
 * and the dialog's handlers record it until TakePosted fetches it. Messages and repaints need the
 * event queue to run, so a test has to process it before it looks at them.
 */
#include <climits>
#include <string>
#include <utility>

#include "tests/app_controls/skin_fixture.h"

namespace skintest {
namespace {

class SkinSliderTest : public SkinFixture {
protected:
    void SetUp() override {
        // The base has to run first: Create and the bitmap setters below need the resource folder
        // it installs.
        SkinFixture::SetUp();
        ASSERT_TRUE(dialog_.Create());
        dialog_.Show(true);
        CVxSkinSldButton& slider = dialog_.slider;
        // With the 4 pixel thumb a track of 200 leaves 196 pixels of travel. The expected thumbX
        // values are that travel times the fraction, cut to an integer: position 75 of 100 gives
        // 147.
        slider.Move(QRect(0, 40, 200, 20));
        slider.SetSkin(kStrip);
        slider.SetThumbBitmap(kThumb);
        slider.SetSliderId(1);
        slider.SetRange(0, 100);
        CVxSkinSldButton2& range = dialog_.range;
        range.Move(QRect(0, 70, 200, 20));
        range.SetSkin(kStrip);
        range.SetThumbBitmap(0, kThumbWide);
        range.SetThumbBitmap(1, kThumbWide);
        range.SetSliderId(42);
        range.SetRange(0, 1000);
        dialog_.TakePosted();
    }
    SkinDialog dialog_;
};

TEST_F(SkinSliderTest, PressAndReleasePostTheRoundedValueUnderTheCursor) {
    QWidget* widget = dialog_.slider.Widget();
    // The value is x / 200 * 100 + 0.5, cut to an integer: x 1 gives 0.5 + 0.5 = 1, x 101 gives 51
    // and x 199 gives 100.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 1}, {101, 51}, {100, 50}, {199, 100}};
    for (auto [x, value] : cases) {
        qttest::Press(widget, {x, 10});
        qttest::Release(widget, {x, 10});
        const std::vector<Posted> expected = {{WM_SKIN_SLIDER_PRESS, 1, value}, {WM_SKIN_SLIDER_RELEASE, 1, value}};
        EXPECT_EQ(dialog_.TakePosted(), expected) << "x " << x;
        EXPECT_EQ(dialog_.slider.GetPos(), value);
    }
}

TEST_F(SkinSliderTest, DragPastTheEndPostsValuesBeyondTheRangeWhileTheThumbStops) {
    CVxSkinSldButton& slider = dialog_.slider;
    QWidget* widget = slider.Widget();
    qttest::Press(widget, {100, 10});
    // Drag values are not limited to the range: 300 / 200 of 100 is 150.
    qttest::DragTo(widget, {300, 10});
    qttest::DragTo(widget, {300, 12});  // same fraction: nothing new
    qttest::DragTo(widget, {-50, 10});
    // -25 + 0.5 truncates toward zero to -24.
    const std::vector<Posted> expected = {{WM_SKIN_SLIDER_PRESS, 1, 50},
                                          {WM_SKIN_SLIDER_DRAG, 1, 150},
                                          {WM_SKIN_SLIDER_DRAG, 1, -24}};
    EXPECT_EQ(dialog_.TakePosted(), expected);

    // The thumb stops at 200 - 4 = 196 and covers columns 196 to 199, so column 198 is white and
    // column 150 is not.
    qttest::DragTo(widget, {300, 10});
    const QImage shot = qttest::Render(widget);
    EXPECT_EQ(slider.thumbX, 196);
    EXPECT_EQ(shot.pixel(198, 10), QColor(Qt::white).rgb());
    EXPECT_NE(shot.pixel(150, 10), QColor(Qt::white).rgb());
}

// The windows give the focus elsewhere on every slider press; the drag goes on unless the mouse went with the focus.
TEST_F(SkinSliderTest, AHeldThumbFollowsTheCursorWhenTheProgramMovesTheFocusButNotWhenAnotherWindowTakesIt) {
    CVxSkinSldButton& slider = dialog_.slider;
    QWidget* widget = slider.Widget();
    const std::pair<Qt::FocusReason, bool> cases[] = {{Qt::OtherFocusReason, true},
                                                      {Qt::TabFocusReason, true},
                                                      {Qt::PopupFocusReason, false},
                                                      {Qt::ActiveWindowFocusReason, false}};
    for (auto [reason, follows] : cases) {
        SCOPED_TRACE(reason);
        qttest::Press(widget, {20, 10});
        // The event is sent straight to the widget, so the slider sees exactly this reason without
        // a real change of focus.
        QFocusEvent focusOut(QEvent::FocusOut, reason);
        QCoreApplication::sendEvent(widget, &focusOut);
        qttest::DragTo(widget, {150, 10});
        std::vector<Posted> expected = {{WM_SKIN_SLIDER_PRESS, 1, 10}};
        if (follows) expected.push_back({WM_SKIN_SLIDER_DRAG, 1, 75});
        EXPECT_EQ(dialog_.TakePosted(), expected);
        // A thumb that follows stands at 196 * 0.75 = 147. One that was let go stays where the
        // press put it, at 196 * 0.1 = 19.6, cut to 19.
        EXPECT_EQ(slider.thumbX, follows ? 147 : 19);
        qttest::Release(widget, {150, 10});
        // The release is posted with the value under the cursor even when the focus loss had ended
        // the dragging.
        EXPECT_EQ(dialog_.TakePosted(), (std::vector<Posted>{{WM_SKIN_SLIDER_RELEASE, 1, 75}}));
    }
}

// The slider draws over the window below it, so a repaint of it repaints that window, whose painting sets the
// position again: only a thumb that moves is drawn again.
TEST_F(SkinSliderTest, SettingThePositionRepaintsOnlyWhenTheThumbMoves) {
    CVxSkinSldButton& slider = dialog_.slider;
    slider.SetPos(50);
    // Gets the repaint for position 50 out of the way before the counter starts.
    qttest::ProcessPending();
    qttest::PaintCounter counter(slider.Widget());
    // The second number is the running total of paints, not the paints of that step: going to 80
    // makes it 1, setting 80 again leaves it, and going back to 50 makes it 2.
    const std::pair<int, int> cases[] = {{50, 0}, {80, 1}, {80, 1}, {50, 2}, {50, 2}};
    for (auto [position, paints] : cases) {
        slider.SetPos(position);
        qttest::ProcessPending();
        EXPECT_EQ(counter.paints, paints) << "at " << position;
        EXPECT_EQ(slider.GetPos(), position);
    }
}

TEST_F(SkinSliderTest, EmptyRangePutsTheThumbAtTheStart) {
    CVxSkinSldButton& slider = dialog_.slider;
    // With both ends at 5 the fraction would be a division by zero. It has to come out as 0 for
    // any position, here 9 and later 2.
    slider.SetRange(5, 5);
    slider.SetPos(9);
    EXPECT_EQ(slider.fraction, 0.0);
    EXPECT_EQ(slider.thumbX, 0);
    EXPECT_EQ(qttest::Render(slider.Widget()).pixel(2, 10), QColor(Qt::white).rgb());

    slider.SetVertical();
    slider.SetPos(2);
    EXPECT_EQ(slider.thumbY, 0);
    const QImage shot = qttest::Render(slider.Widget());
    EXPECT_EQ(shot.pixel(99, 17), QColor(Qt::white).rgb());  // bottom end
    EXPECT_NE(shot.pixel(99, 3), QColor(Qt::white).rgb());
}

// The times of a damaged card may span every time there is or end before they start: both sliders keep a range
// that ends at or after its start, and a click anywhere posts a value within it.
TEST_F(SkinSliderTest, RangesOfWildTimesStayInOrder) {
    struct Case {
        int from;
        int to;
        int minimum;
        int maximum;
    };
    // The first span is 4294967295, more than an int holds, so a difference taken in int would
    // overflow. An end before the start is raised to the start: 5 to -5 becomes 5 to 5.
    const Case cases[] = {{INT_MIN, INT_MAX, INT_MIN, INT_MAX}, {INT_MAX, INT_MIN, INT_MAX, INT_MAX}, {5, -5, 5, 5}};
    CVxSkinSldButton& slider = dialog_.slider;
    CVxSkinSldButton2& range = dialog_.range;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        slider.SetRange(c.from, c.to);
        range.SetRange(c.from, c.to);
        EXPECT_EQ(std::pair(slider.minimum, slider.maximum), std::pair(c.minimum, c.maximum));
        EXPECT_EQ(std::pair(range.minimum, range.maximum), std::pair(c.minimum, c.maximum));
        // Setting the range puts the thumbs back at its two ends, although the clicks of the case
        // before may have moved them.
        EXPECT_EQ(range.thumbValue, (std::array<int, 2>{c.minimum, c.maximum}));
        for (const int x : {0, 100, 199}) {
            for (QWidget* widget : {slider.Widget(), range.Widget()}) {
                qttest::Press(widget, {x, 10});
                qttest::Release(widget, {x, 10});
            }
            const std::vector<Posted> posted = dialog_.TakePosted();
            // A press and a release from each of the two sliders.
            ASSERT_EQ(posted.size(), 4u) << "x " << x;
            for (const Posted& each : posted) {
                EXPECT_GE(each.lParam, c.minimum) << "x " << x;
                EXPECT_LE(each.lParam, c.maximum) << "x " << x;
            }
        }
    }
}

TEST_F(SkinSliderTest, VerticalSliderCountsFromTheBottom) {
    CVxSkinSldButton& slider = dialog_.slider;
    slider.SetVertical();
    slider.SetPos(50);
    EXPECT_EQ(slider.thumbY, 10);
    // Row 5 is 15 of the 20 pixels above the bottom, so the value is 0.75 of 100.
    qttest::Press(slider.Widget(), {100, 5});
    qttest::Release(slider.Widget(), {100, 5});
    const std::vector<Posted> expected = {{WM_SKIN_SLIDER_PRESS, 1, 75}, {WM_SKIN_SLIDER_RELEASE, 1, 75}};
    EXPECT_EQ(dialog_.TakePosted(), expected);
}

TEST_F(SkinSliderTest, SettersReachTheChainedSliderFirst) {
    CVxSkinSldButton panelSlider;  // never created, as a panel that is not open
    dialog_.slider.chained = &panelSlider;
    dialog_.slider.SetSliderId(3);
    dialog_.slider.SetRange(10, 20);
    // The 0 does not switch the vertical layout off: the chained slider is vertical afterwards.
    dialog_.slider.SetVertical(0);
    dialog_.slider.SetPos(15);
    EXPECT_EQ(panelSlider.sliderId, 3);
    EXPECT_EQ(panelSlider.minimum, 10);
    EXPECT_EQ(panelSlider.maximum, 20);
    EXPECT_EQ(panelSlider.vertical, 1);
    EXPECT_EQ(panelSlider.position, 15);
    // (15 - 10) / (20 - 10), so the range has to arrive before the position.
    EXPECT_DOUBLE_EQ(panelSlider.fraction, 0.5);
    // panelSlider is a local and dies before dialog_ does, so the pointer must not be left behind.
    dialog_.slider.chained = nullptr;
}

TEST_F(SkinSliderTest, TwoThumbSliderGivesATieToThumbZero) {
    CVxSkinSldButton2& range = dialog_.range;
    // The fixture asked for id 42, but this slider keeps 5 and posts its messages with it.
    EXPECT_EQ(range.sliderId, 5);
    EXPECT_EQ(range.thumbValue, (std::array<int, 2>{0, 1000}));
    // Drawing keeps thumb 1 half a thumb from the end: drawn at 194, it ends at the track's end.
    EXPECT_EQ(range.thumbX, (std::array<int, 2>{0, 191}));
    // Set by hand to make an exact tie: the thumbs are 6 wide, so their centres are at 3 and 193,
    // and x 98 lies midway.
    range.thumbX[1] = 190;
    qttest::Press(range.Widget(), {98, 10});  // 95 pixels from either thumb
    EXPECT_EQ(range.activeThumb, 0);
    qttest::Release(range.Widget(), {98, 10});
    const std::vector<Posted> expected = {{WM_SKIN_SLIDER_PRESS, 5, 490}, {WM_SKIN_SLIDER_RELEASE, 5, 490}};
    EXPECT_EQ(dialog_.TakePosted(), expected);
    EXPECT_EQ(range.thumbValue, (std::array<int, 2>{490, 1000}));

    // Thumb 1 is nearest now, and 190 / 200 of 1000 is 950. The drag to 400 posts 2000, while the
    // release is limited to the maximum of 1000.
    qttest::Press(range.Widget(), {190, 10});
    qttest::DragTo(range.Widget(), {400, 10});  // a drag is not limited to the track
    qttest::Release(range.Widget(), {400, 10});
    const std::vector<Posted> dragged = {{WM_SKIN_SLIDER_PRESS, 5, 950},
                                         {WM_SKIN_SLIDER_DRAG, 5, 2000},
                                         {WM_SKIN_SLIDER_RELEASE, 5, 1000}};
    EXPECT_EQ(dialog_.TakePosted(), dragged);
}

TEST_F(SkinSliderTest, TwoThumbsNeverCross) {
    CVxSkinSldButton2& range = dialog_.range;
    // 10 of 1000 is about 2 pixels on the 194 pixels of travel, less than the 3 of half a thumb.
    // The thumb set last becomes the active one, and the other one gives way to it.
    range.SetThumbPos(1, 520);
    range.SetThumbPos(0, 510);  // thumb 0 moves within half a thumb of thumb 1
    EXPECT_EQ(range.activeThumb, 0);
    qttest::HoverTo(range.Widget(), {20, 10});
    EXPECT_EQ(range.thumbValue, (std::array<int, 2>{510, 510}));  // thumb 1 pushed along
    EXPECT_EQ(range.thumbX[1], range.thumbX[0] + 3);

    range.SetThumbPos(0, 300);
    range.SetThumbPos(1, 290);  // now thumb 1 is the one that moved: it takes thumb 0 back
    qttest::HoverTo(range.Widget(), {20, 10});
    EXPECT_EQ(range.thumbValue, (std::array<int, 2>{290, 290}));
}

TEST_F(SkinSliderTest, TwoThumbSliderWithAnEmptyRangeIgnoresThumbPositions) {
    CVxSkinSldButton2& range = dialog_.range;
    range.SetRange(7, 7);
    const auto values = range.thumbValue;
    range.SetThumbPos(0, 3);
    // thumbValue holds two elements, so an index of 5 has to be turned away before it is used.
    range.SetThumbPos(5, 3);  // no such thumb
    EXPECT_EQ(range.thumbValue, values);
}

TEST_F(SkinSliderTest, WorkerMovesTheSliderThroughTheUserInterfaceThread) {
    CVxSkinSldButton& slider = dialog_.slider;
    std::thread worker([&] {
        slider.PostTask([&] {
            slider.SetRange(0, 400);
            slider.SetPos(100);
        });
    });
    // Joining only ensures that the task is queued. It runs when ProcessUntil handles this
    // thread's events, which is why the position is polled there.
    worker.join();
    ASSERT_TRUE(qttest::ProcessUntil([&] { return slider.GetPos() == 100; }));
    EXPECT_EQ(slider.thumbX, 49);  // (200 - 4) * 0.25
}

}  // namespace
}  // namespace skintest
