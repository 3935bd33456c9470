#include <QAbstractButton>

#include "platform/qt/colour_key_effect.h"
#include "tests/ui/main/fake_panel_owners.h"
#include "tests/ui/main/main_window_fixture.h"
#include "ui/main/ctrl_panel.h"

namespace paneltest {
namespace {

// The panel on its own, its owner a stand-in.
class ToolPanelTest : public mainwindowtest::MainWindowTest {
protected:
    void SetUp() override {
        panel_.emplace(nullptr, owner_);
        ASSERT_TRUE(panel_->Create());
    }
    CCtrlPanel& panel() { return *panel_; }
    // A click on the button itself, as the user makes it.
    void Click(int id) { static_cast<QAbstractButton*>(panel().Button(id).Widget())->click(); }

    FakeToolPanelOwner owner_;
    std::optional<CCtrlPanel> panel_;
};

constexpr int kLayoutOrder[] = {CCtrlPanel::kBackup,   CCtrlPanel::kSnapShot, CCtrlPanel::kConfiguration,
                                CCtrlPanel::kFormat,   CCtrlPanel::kCalendar, CCtrlPanel::kGsensor,
                                CCtrlPanel::kMap,      CCtrlPanel::kCompass,  CCtrlPanel::kMapKey};

TEST(ToolPanelLayout, ButtonStepGrowsWithTheWidthCutTowardZero) {
    const std::pair<int, int> cases[] = {{558, 65}, {1453, 165}, {400, 48}, {1000, 114}, {545, 64}, {2348, 265}};
    for (const auto& [width, step] : cases) EXPECT_EQ(CCtrlPanel::ButtonStep(width), step) << width;
}

TEST_F(ToolPanelTest, SkinsEveryButtonWithItsTooltipAndKeepsPlaybackHidden) {
    ASSERT_TRUE(panel().IsCreated());
    for (int id : kLayoutOrder) {
        EXPECT_GT(panel().Button(id).FrameWidth(), 0) << id;
        EXPECT_TRUE(panel().Button(id).IsVisible()) << id;
    }
    EXPECT_EQ(panel().Button(CCtrlPanel::kCalendar).Widget()->toolTip(), "Calendar Button");
    EXPECT_EQ(panel().Button(CCtrlPanel::kMapKey).Widget()->toolTip(), "Google Map Key");
    // The panel's own strips carry a mask as a fifth frame; the shared ones have four frames.
    EXPECT_EQ(panel().Button(CCtrlPanel::kCompass).FrameWidth(), 100);
    EXPECT_EQ(panel().Button(CCtrlPanel::kBackup).FrameWidth(), 80);
    EXPECT_FALSE(panel().Button(CCtrlPanel::kPlayback).IsVisible());
}

TEST_F(ToolPanelTest, WidthSpacesTheButtonsSideBySideOverlappingOrSpreadOut) {
    // A hidden window hears of its new size only when it is shown.
    panel().Show(true);
    for (int width : {558, 400, 1453}) {
        panel().Move(QRect(0, 0, width, 170));
        qttest::ProcessPending();
        const int step = CCtrlPanel::ButtonStep(width);
        int order = 0;
        for (int id : kLayoutOrder) {
            EXPECT_EQ(panel().Button(id).Rect(), QRect(20 + step * order++, 80, 65, 52)) << width << " " << id;
        }
    }
    panel().Move(QRect(0, 0, 558, 170));
    qttest::ProcessPending();
    EXPECT_EQ(panel().Button(CCtrlPanel::kSnapShot).Rect().left(), panel().Button(CCtrlPanel::kBackup).Rect().right() + 1);
}

TEST_F(ToolPanelTest, ResizeBeforeTheButtonsExistLeavesThemAlone) {
    CCtrlPanel uncreated(nullptr, owner_);
    uncreated.OnSize(0, 558, 170);
    EXPECT_FALSE(uncreated.Button(CCtrlPanel::kBackup).IsCreated());
    EXPECT_EQ(uncreated.Button(CCtrlPanel::kBackup).Rect(), QRect());
}

TEST_F(ToolPanelTest, EveryRoutedButtonCallsItsOwnerOnEachClick) {
    const std::pair<int, const char*> routed[] = {
        {CCtrlPanel::kBackup, "OnBackupButton"},     {CCtrlPanel::kPlayback, "OnPlaybackButton"},
        {CCtrlPanel::kConfiguration, "OnConfiguration"}, {CCtrlPanel::kFormat, "OnFormat"},
        {CCtrlPanel::kSnapShot, "OnSnapShot"},       {CCtrlPanel::kCalendar, "OnCalendarButton"},
        {CCtrlPanel::kGsensor, "OnGsensorButton"},   {CCtrlPanel::kCompass, "OnCompassButton"},
        {CCtrlPanel::kMapKey, "OnMapKeyImport"},
    };
    for (const auto& [id, call] : routed) {
        Click(id);
        Click(id);
        EXPECT_EQ(owner_.calls.Count(call), 2) << id;
    }
    Click(CCtrlPanel::kMap);
    EXPECT_EQ(owner_.calls.Total(), 2 * int(std::size(routed))) << "the map button has no command";
}

TEST_F(ToolPanelTest, BlackOfThePanelShowsTheMainWindowBelow) {
    auto* effect = dynamic_cast<platform::ColourKeyEffect*>(panel().Widget()->graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->Key() & RGB_MASK, 0u);
}

}  // namespace
}  // namespace paneltest
