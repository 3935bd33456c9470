/*
 * Checks the panel's layout, its showing, hiding and locking, its seeking by click and its
 * buttons, without starting a main window. Each test gets a newly created panel tied to a
 * recording owner. The test drives the panel through its methods or real button clicks, then
 * compares the panel's own state with what the owner noted. Whatever the panel asks of its owner,
 * such as the position range or whether playback runs, has to be set before the click.
 */
#include <QAbstractButton>
#include <QImage>

#include "tests/ui/main/fake_panel_owners.h"
#include "tests/ui/main/main_window_fixture.h"
#include "ui/main/gsensor_panel.h"

namespace paneltest {
namespace {

// The panel on its own, its owner a stand-in.
class GsensorPanelTest : public mainwindowtest::MainWindowTest {
protected:
    void SetUp() override {
        panel_.emplace(nullptr, owner_);
        // A fatal failure here keeps the test body from running, so no test works on a panel that
        // was not created.
        ASSERT_TRUE(panel_->Create());
    }
    GsensorPanel& panel() { return *panel_; }
    // An owner that was never told counts as showing its sliders, so true does not prove that a
    // call was made.
    bool ControlBarSlidersShown() { return owner_.controlBarSlidersShown.value_or(true); }

    // Declared before the panel so that it is destroyed after it: the panel was given this owner
    // and must not outlive it.
    FakeControlBarOwner owner_;
    std::optional<GsensorPanel> panel_;
};

TEST_F(GsensorPanelTest, TakesItsBackgroundsSizeAndLaysOutItsControls) {
    ASSERT_TRUE(panel().IsCreated());
    EXPECT_EQ(panel().ClientRect().size(), QSize(520, 300));
    EXPECT_EQ(panel().positionSlider.Rect(), QRect(38, 32, 347, 20));
    EXPECT_EQ(panel().markBar.Rect(), QRect(38, 10, 359, 22));
    EXPECT_EQ(panel().closeButton.Rect(), QRect(450, 10, 25, 25));
    // Its frame shows whole over the panel, with a dark margin at the edges: no arm of the cross runs into the last
    // row or column.
    const QImage close = qttest::Render(panel().Widget()).copy(panel().closeButton.Rect());
    // One index walks both the bottom row and the right column, which works because the button is
    // square, 25 by 25.
    for (int i = 0; i < close.width(); ++i) {
        EXPECT_LT(qGray(close.pixel(i, close.height() - 1)), 128) << "bottom row, column " << i;
        EXPECT_LT(qGray(close.pixel(close.width() - 1, i)), 128) << "right column, row " << i;
    }
    EXPECT_EQ(panel().positionSlider.sliderId, 1);
    EXPECT_EQ(panel().markBar.sliderId, 5);
    for (const platform::Window* hidden : std::initializer_list<const platform::Window*>{
             &panel().markBar, &panel().markSaveButton, &panel().lockedButton, &panel().unlockedButton}) {
        EXPECT_FALSE(hidden->IsVisible()) << hidden->ControlId();
    }
    EXPECT_FALSE(panel().IsVisible());
    // The strip covers the client area: 520 - 177 columns about a mid line of 150.
    EXPECT_EQ(panel().strip.columns, 343);
    // Both follow from the height of 300: half of it is the mid line, a tenth of it the unit.
    EXPECT_EQ(panel().strip.midLine, 150);
    EXPECT_EQ(panel().strip.unit, 30);

    panel().Toggle(-1);
    qttest::ProcessPending();
    // The region leaves out 4 pixels on each side: 520 - 8 is 512 and 300 - 8 is 292.
    EXPECT_EQ(panel().Region(), QRegion(4, 4, 512, 292));
}

TEST_F(GsensorPanelTest, ToggleShowsAndHidesUnlessLocked) {
    struct Step {
        int state;
        bool shown;
    };
    // -1 flips the state, 7 shows the panel and keeps it shown when repeated, and 0 hides it. The
    // visible state becomes 5 even when 7 was passed.
    for (const Step& step : {Step{-1, true}, Step{-1, false}, Step{7, true}, Step{7, true}, Step{0, false}}) {
        panel().Toggle(step.state);
        EXPECT_EQ(panel().IsVisible(), step.shown) << step.state;
        EXPECT_EQ(panel().visibleState, step.shown ? 5 : 0);
        EXPECT_TRUE(ControlBarSlidersShown());
    }

    panel().OnLock();
    EXPECT_TRUE(panel().unlockedButton.IsVisible());
    EXPECT_FALSE(panel().lockedButton.IsVisible());
    // The steps above left the panel hidden, yet once locked it is visible after each of these,
    // including 0. The control bar's sliders stay hidden meanwhile.
    for (int state : {0, -1, -1}) {
        panel().Toggle(state);
        EXPECT_TRUE(panel().IsVisible()) << state;
        EXPECT_FALSE(ControlBarSlidersShown());
    }

    panel().OnUnlock();
    EXPECT_TRUE(panel().lockedButton.IsVisible());
    panel().Toggle(-1);
    EXPECT_FALSE(panel().IsVisible());
    EXPECT_TRUE(ControlBarSlidersShown());
    panel().Toggle(-1);
    panel().OnClose();
    EXPECT_FALSE(panel().IsVisible());
    EXPECT_EQ(panel().visibleState, 0);
}

TEST_F(GsensorPanelTest, AClickOnTheStripSeeksOnlyWhilePlaying) {
    const int32_t start = 1'709'634'030;  // a recorded time
    owner_.positionRange = {start, start + 522};
    // The panel is 520 wide: 522 seconds over (520 + 2) pixels is a second a pixel.
    struct Case {
        int x;
        int32_t time;
    };
    using Call = FakeControlBarOwner::SliderCall;
    // Positions outside the panel are held to the ends of the range: -40 gives the start and 900
    // the end.
    for (const Case& c : {Case{0, start}, Case{261, start + 261}, Case{-40, start}, Case{900, start + 522}}) {
        owner_.playing = true;
        owner_.sliderCalls.clear();
        panel().OnLButtonUp(QPoint(c.x, 100));
        EXPECT_EQ(owner_.sliderCalls, (std::vector<Call>{{"release", 1, c.time}})) << c.x;
    }
    // A recording of a damaged index may span every time there is.
    owner_.positionRange = {INT32_MIN, INT32_MAX};
    // The span is 4294967295, too wide for 32 bits. One pixel of 522 is 8227906 after truncation,
    // and pixel 261 is 2147483647 past INT32_MIN, which is -1.
    for (const Case& c : {Case{1, INT32_MIN + 8'227'906}, Case{261, -1}, Case{900, INT32_MAX}}) {
        owner_.sliderCalls.clear();
        panel().OnLButtonUp(QPoint(c.x, 100));
        EXPECT_EQ(owner_.sliderCalls, (std::vector<Call>{{"release", 1, c.time}})) << c.x;
    }

    owner_.playing = false;
    owner_.sliderCalls.clear();
    panel().OnLButtonUp(QPoint(261, 100));
    EXPECT_TRUE(owner_.sliderCalls.empty());
}

TEST_F(GsensorPanelTest, EveryButtonDoesItsWorkOnEachClick) {
    // Clicks the widget rather than calling the handler, so the button's connection is tested too.
    // The cast is unchecked: the id must belong to a button.
    const auto click = [this](int id) { static_cast<QAbstractButton*>(panel().Item(id).Widget())->click(); };
    click(GsensorPanel::kMarkSave);
    click(GsensorPanel::kMarkSave);
    EXPECT_EQ(owner_.calls.Count("BackUpPlayingRecording"), 2);
    for (int round = 0; round < 2; ++round) {
        click(GsensorPanel::kLocked);
        EXPECT_TRUE(panel().locked);
        click(GsensorPanel::kUnlocked);
        EXPECT_FALSE(panel().locked);
        // Shows the panel again, so that the close click in the second round also has something to
        // hide.
        panel().Toggle(5);
        click(GsensorPanel::kClose);
        EXPECT_FALSE(panel().IsVisible());
    }
}

}  // namespace
}  // namespace paneltest
