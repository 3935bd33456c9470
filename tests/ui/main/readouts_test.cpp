// The speed read-outs and the compass panel: what each shows for the map window's current fix.
#include <gtest/gtest.h>

#include <QPainter>
#include <functional>

#include "tests/ui/main/main_window_fixture.h"
#include "ui/main/compass_panel.h"
#include "ui/main/main_dlg.h"

namespace {

using mainwindowtest::MainWindowTest;

// One conversion: a speed and the unit setting go in, the padded text and the control id of the
// matching unit label come out. For example, 10 knots * 1.852 = 18.52, which rounds to 19 and gets
// one leading blank.
struct SpeedCase {
    double knots;
    int unitSetting;
    const char* text;
    int unitId;
};

TEST(SpeedReadoutTest, ConvertsKnotsToTheChosenUnitAndRoundsToAWholeNumberInThreeCharacters) {
    const SpeedCase cases[] = {
        {10, 0, " 19", 1712},     // 18.52 km/h
        {10, 1, " 12", 1711},     // 11.51 mph
        {10, 2, " 10", 1710},     // knots as they are
        {1000, 0, "1852", 1712},  // the width is a minimum
        {10, 3, " 19", 1712},     // any other setting is km/h
        {10, -1, " 19", 1712},
        {0, 0, "  0", 1712},
    };
    for (const SpeedCase& c : cases) {
        EXPECT_EQ(SpeedReadoutOf(c.knots, c.unitSetting), (SpeedReadout{QString::fromLatin1(c.text), c.unitId}))
            << c.knots << " knots, setting " << c.unitSetting;
    }
}

// The whole part is padded to two characters and six decimals follow, so -0.5 gives " 0.500000"
// and the second letter, while 151.25 simply grows wider. Zero counts as positive and takes the
// first letter.
TEST(CompassPositionTextTest, PrintsTheNumberWithoutItsSignAndTheHemisphere) {
    EXPECT_EQ(CompassPositionText(-0.5, 'N', 'S'), QStringLiteral(" 0.500000 S"));
    EXPECT_EQ(CompassPositionText(-33.5, 'N', 'S'), QStringLiteral("33.500000 S"));
    EXPECT_EQ(CompassPositionText(151.25, 'E', 'W'), QStringLiteral("151.250000 E"));
    EXPECT_EQ(CompassPositionText(-151.25, 'E', 'W'), QStringLiteral("151.250000 W"));
    EXPECT_EQ(CompassPositionText(0, 'N', 'S'), QStringLiteral(" 0.000000 N"));
    EXPECT_EQ(CompassPositionText(0, 'E', 'W'), QStringLiteral(" 0.000000 E"));
}

class ReadoutsTest : public MainWindowTest {
protected:
    // The unit labels of the control bar that its painting leaves shown.
    std::vector<int> ShownUnitLabels(CMainDlg& window) {
        (void)qttest::Render(window.videoCtrlPanel.Widget());
        // Comparing the whole list with a single id also proves that the other two labels are
        // hidden.
        std::vector<int> shown;
        for (int id : {VideoCtrlPanel::kKmhIndicator, VideoCtrlPanel::kKnotsIndicator,
                       VideoCtrlPanel::kMilesIndicator}) {
            if (window.videoCtrlPanel.Button(id).IsVisible()) shown.push_back(id);
        }
        return shown;
    }
};

TEST_F(ReadoutsTest, SpeedGoesToBothDisplaysInTheUnitOfTheSettingsFile) {
    WriteConfig("[Config]\r\nSetEDR_Speed=1\r\n");
    CMainDlg& window = Start();
    // The fix is set directly, so no telemetry is needed; DrawSpeedReadout takes the speed from
    // here.
    window.mapWindow.fix.speedKnots = 10;
    window.DrawSpeedReadout();
    EXPECT_EQ(window.speedDisplay.GetText(), QStringLiteral(" 12"));
    EXPECT_EQ(window.videoCtrlPanel.speedDisplay.GetText(), QStringLiteral(" 12"));
    EXPECT_EQ(window.videoCtrlPanel.speedUnitIndicator, 1711);
    EXPECT_EQ(ShownUnitLabels(window), std::vector<int>{VideoCtrlPanel::kMilesIndicator});

    // The settings command changes the unit and redraws.
    window.SetSpeedUnit(2);
    // The fix is still 10 knots, so the new text comes from the unit alone.
    window.DrawSpeedReadout();
    EXPECT_EQ(window.videoCtrlPanel.speedDisplay.GetText(), QStringLiteral(" 10"));
    EXPECT_EQ(ShownUnitLabels(window), std::vector<int>{VideoCtrlPanel::kKnotsIndicator});
}

TEST_F(ReadoutsTest, AnUnknownUnitSettingShowsKilometresPerHour) {
    WriteConfig("[Config]\r\nSetEDR_Speed=3\r\n");
    CMainDlg& window = Start();
    window.mapWindow.fix.speedKnots = 1000;
    // Goes through the overlay's redraw instead of DrawSpeedReadout, which must therefore refresh
    // the speed as well.
    window.RedrawOverlay();
    EXPECT_EQ(window.videoCtrlPanel.speedDisplay.GetText(), QStringLiteral("1852"));
    EXPECT_EQ(ShownUnitLabels(window), std::vector<int>{VideoCtrlPanel::kKmhIndicator});
}

// Nothing here calls the read-out directly, so the text can only come from painting. With no unit
// written by the test, 10 knots must come out in km/h.
TEST_F(ReadoutsTest, PaintingTheWindowShowsTheCurrentSpeed) {
    CMainDlg& window = Start();
    window.mapWindow.fix.speedKnots = 10;
    (void)qttest::Render(window.Widget());
    EXPECT_EQ(window.videoCtrlPanel.speedDisplay.GetText(), QStringLiteral(" 19"));
}

TEST_F(ReadoutsTest, PaintingTheWindowDoesNotKeepItRepainting) {
    // The speed displays draw over the window, so each repaint of one repaints the window, whose painting
    // redraws the read-outs: only a changed text may repaint them.
    CMainDlg& window = Start();
    window.OnCompassButton();
    qttest::PaintCounter counter(window.Widget());
    window.Invalidate();
    // False means that the full second passed with no more than 10 paints; an endless repaint
    // would exceed that and end the wait early.
    EXPECT_FALSE(qttest::ProcessUntil([&] { return counter.paints > 10; }, 1000)) << counter.paints << " paints";
    // Without at least one paint the upper limit would hold even if the invalidation had done
    // nothing.
    EXPECT_GE(counter.paints, 1);
}

// The timer and the telemetry refresh the open panels several times a second, playing or paused: only a panel
// whose picture changed is repainted.
TEST_F(ReadoutsTest, RefreshingThePanelsRepaintsOnlyThoseWhoseValueChanged) {
    CMainDlg& window = Start();
    window.OnCompassButton();
    window.OnGsensorButton();
    ASSERT_TRUE(window.compassPanel.IsVisible());
    ASSERT_TRUE(window.gsensorPanel.IsVisible());
    window.gsensorStrip.SetRange(1000, GsensorBar::kMaxWindowSeconds);  // longer than the strip has columns
    struct Case {
        const char* change;
        std::function<void()> apply;
        bool compassRepaints;
        bool gsensorRepaints;
    };
    // The rows share one window and build on each other: a changed heading stays changed for the
    // rows after it. The last row shows that a change is painted once and then settles.
    const Case cases[] = {
        {"nothing", [] {}, false, false},
        {"the heading", [&] { window.mapWindow.fix.heading = 90; }, true, false},
        {"the position", [&] { window.mapWindow.fix.latitude = -33.5; }, true, false},
        {"a sample",
         [&] {
             // The sample lies 1900 seconds after the strip's start at 1000. Only the G-sensor
             // panel draws it, so the compass must stay still.
             window.gsensorStrip.AddSample(100, -20, 30, 2900);
             window.gsensorStrip.Recompute(2900);
         },
         false, true},
        {"nothing again", [] {}, false, false},
    };
    // Brings both panels up to the current values, so that the first row starts from a settled
    // picture.
    window.RefreshPanels();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        // The condition is never met, so this just runs events for 100 ms and lets outstanding
        // paints arrive before the counters are attached.
        qttest::ProcessUntil([] { return false; }, 100);
        qttest::PaintCounter compass(window.compassPanel.Widget());
        qttest::PaintCounter gsensor(window.gsensorPanel.Widget());
        c.apply();
        // Repeated refreshes with the same value imitate the timer; for an unchanged panel none of
        // the three may cause a paint.
        for (int tick = 0; tick < 3; ++tick) {
            window.RefreshPanels();
            qttest::ProcessUntil([] { return false; }, 50);
        }
        // Only whether a panel painted is compared, since one change may arrive as more than one
        // paint event.
        EXPECT_EQ(compass.paints > 0, c.compassRepaints) << compass.paints << " paints";
        EXPECT_EQ(gsensor.paints > 0, c.gsensorRepaints) << gsensor.paints << " paints";
    }
}

class CompassPanelTest : public MainWindowTest {
protected:
    // Valid only after Start(), which creates the window that owns the panel.
    CompassPanel& Panel() { return window_->compassPanel; }
    // Whether the needle covers the point at that distance from its centre in the direction of the heading
    // given in screen degrees (0 up, 90 right).
    static bool NeedleAt(const QImage& image, QPoint centre, double degrees, int distance) {
        const double radians = qDegreesToRadians(degrees);
        // Screen y grows downwards, hence the minus before the cosine. At 90 degrees and distance
        // 50 the point is 50 pixels right of the centre; at 180 degrees and distance 30 it is 30
        // pixels below.
        const QPoint at = centre + QPoint(qRound(std::sin(radians) * distance), -qRound(std::cos(radians) * distance));
        return image.pixelColor(at) != kGround;
    }
    QImage DrawNeedleAt(double heading) {
        window_->mapWindow.fix.heading = heading;
        // As large as the panel, so needleCentre can be used in the image without any shift.
        QImage image(Panel().Rect().size(), QImage::Format_RGB32);
        image.fill(kGround);
        QPainter painter(&image);
        Panel().DrawNeedle(painter);
        return image;
    }
    // Every pixel that differs from this colour counts as needle. Black would not do as the
    // ground, because it would hide a needle background that failed to be keyed out.
    static constexpr QColor kGround{0, 0, 255};
};

// shownState is 5 while the panel shows and 0 while it is hidden. The button and the close command
// must keep it in step with the real visibility, or the next toggle would go the wrong way.
TEST_F(CompassPanelTest, TheFirstToggleHidesThePanelAndTheCloseButtonHidesItToo) {
    Start();
    ASSERT_TRUE(Panel().IsCreated());
    EXPECT_EQ(Panel().shownState, 0) << "the start-up toggles it once, right after construction";
    EXPECT_FALSE(Panel().IsVisible());
    window_->OnCompassButton();
    EXPECT_EQ(Panel().shownState, 5);
    EXPECT_TRUE(Panel().IsVisible());
    Panel().SendCommand(CompassPanel::kCloseButton);
    EXPECT_EQ(Panel().shownState, 0);
    EXPECT_FALSE(Panel().IsVisible());
}

TEST_F(CompassPanelTest, TakesTheDialsSizeAndOnlyItsInsetReceivesClicks) {
    Start();
    EXPECT_EQ(Panel().Rect().size(), QSize(226, 283));
    // The region leaves 4 pixels free on each side: 226 - 222 and 283 - 279 are both 4.
    EXPECT_EQ(Panel().Region(), QRegion(platform::RectFromEdges(4, 4, 222, 279)));
    EXPECT_TRUE(Panel().Item(CompassPanel::kCloseButton).IsVisible());
    EXPECT_FALSE(Panel().Item(1762).IsVisible());
    EXPECT_FALSE(Panel().Item(1763).IsVisible());
}

TEST_F(CompassPanelTest, TheNeedlePointsAlongTheHeadingFromItsCentre) {
    Start();
    const QPoint centre = Panel().needleCentre;
    // The four right angles would catch swapped axes or a wrong turning direction; 45 adds a
    // heading between them.
    for (double heading : {0.0, 90.0, 180.0, 270.0, 45.0}) {
        const QImage image = DrawNeedleAt(heading);
        EXPECT_TRUE(NeedleAt(image, centre, heading, 50)) << heading;
        EXPECT_FALSE(NeedleAt(image, centre, heading + 180, 30)) << heading << ": no tail beyond the pivot";
        EXPECT_FALSE(NeedleAt(image, centre, heading + 90, 20)) << heading;
    }
    // The needle's black background is keyed out.
    const QImage up = DrawNeedleAt(0);
    // This point lies just left of the upright needle; a background copied along with it would be
    // black here instead of the ground colour.
    EXPECT_EQ(up.pixelColor(centre + QPoint(-4, -70)), kGround);
}

TEST_F(CompassPanelTest, PaintsThePositionOfTheMapsFixInRedBelowTheDial) {
    Start();
    window_->mapWindow.fix.latitude = -33.5;
    window_->mapWindow.fix.longitude = 151.25;
    const QImage image = qttest::Render(Panel().Widget());
    // Stops at the first clearly red pixel. The limits leave room for smoothed text edges, and the
    // inclusive loops match QRect, whose right() and bottom() are the last pixels inside.
    const auto redIn = [&](QRect area) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 60 && c.blue() < 60) return true;
            }
        }
        return false;
    };
    // The strip is searched in two parts split at x = 112, so text in one part alone is not
    // enough.
    EXPECT_TRUE(redIn(platform::RectFromEdges(13, 250, 112, 272)));
    EXPECT_TRUE(redIn(platform::RectFromEdges(112, 250, 222, 272)));
    // Guards the two checks above against a panel that is red all over.
    EXPECT_FALSE(redIn(platform::RectFromEdges(4, 4, 222, 40))) << "nothing red above the needle's reach";
}

}  // namespace
