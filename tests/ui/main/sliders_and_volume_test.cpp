/*
 * Drives the main window's volume, slider and mark bar handlers directly and checks what reaches
 * the engine, the play state and the widgets. The volume tests compare each channel's stored
 * volume with the one playing, because the two differ at the quiet end of the scales. The slider
 * tests hand a control number and a value to the press, drag or release handler, then look for a
 * seek or a changed field. Where hold-offs matter, the clock is moved by hand through ticks_->now,
 * so a test decides when they end.
 */
#include <QImage>
#include <QPainter>

#include "tests/ui/main/transport_fixture.h"

namespace transporttest {
namespace {

// The first argument of the OnSlider calls. It tells the handler which control moved, so a wrong
// number here would test another control's path.
constexpr int kPositionSlider = 1;
constexpr int kVolumeSlider = 2;
constexpr int kSpeedSlider = 3;
constexpr int kVolumePercent = 4;
constexpr int kMarkBar = 5;

class VolumeTest : public TransportTest {
protected:
    // The volume kept for the next start, which is also what each channel's sound plays at now.
    void ExpectVolume(int32_t stored, int32_t playing) {
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(engine().ChannelVolume(c), stored) << "channel " << c;
            EXPECT_EQ(engine().PlayingVolume(c), playing) << "channel " << c;
        }
    }
};

// Level 27 is full volume and each level below takes off 160: 11 gives (11 - 27) * 160 = -2560. At
// 10 the stored value still follows the scale, -2720, while the channel already plays at silence.
TEST_F(VolumeTest, VolumeButtonsStepByLevelsOf160AndSilenceFromLevel10Down) {
    window().SetVolumeLevel(12);
    window().OnVolumeDown();
    EXPECT_EQ(window().VolumeLevel(), 11);
    ExpectVolume(-2560, -2560);
    EXPECT_EQ(window().volumeBar.GetPos(), 11);
    window().OnVolumeDown();
    ExpectVolume(-2720, engine::kSilentVolume);
    window().SetVolumeLevel(0);
    window().OnVolumeDown();
    EXPECT_EQ(window().VolumeLevel(), 0);
    window().SetVolumeLevel(27);
    window().OnVolumeUp();
    EXPECT_EQ(window().VolumeLevel(), 27);
    ExpectVolume(0, 0);
    EXPECT_EQ(window().volumeBar.GetPos(), 27);
}

TEST_F(VolumeTest, VolumeBarLevelsReachBothChannelsAndARepeatedPositionChangesNothing) {
    for (const auto& [level, stored, playing] :
         {std::tuple{10, -2720, engine::kSilentVolume}, std::tuple{11, -2560, -2560}}) {
        window().volumeBar.SetPos(level);
        window().OnVolumeSlider();
        EXPECT_EQ(window().VolumeLevel(), level);
        ExpectVolume(stored, playing);
    }
    // The engine is set to 0 behind the window's back while the bar stays at 11. If the next call
    // applied the level again, the channels would return to -2560.
    for (int c = 0; c < 2; ++c) engine().SetVolume(c, 0);
    window().OnVolumeSlider();
    ExpectVolume(0, 0);
}

TEST_F(VolumeTest, AClearedChannelSoundBoxSilencesThatChannelWhateverTheBarShows) {
    // Only the bar moves, without OnVolumeSlider, so level 20 takes effect when the box is ticked
    // again: (20 - 27) * 160 = -1120. A cleared box applies level 0 instead: -27 * 160 = -4320.
    window().volumeBar.SetPos(20);
    window().channelAudioChecks[0].SetCheck(false);
    window().OnChannel1Audio();
    EXPECT_EQ(engine().ChannelVolume(0), -4320);
    EXPECT_EQ(engine().PlayingVolume(0), engine::kSilentVolume);
    EXPECT_EQ(engine().ChannelVolume(1), 0) << "the other channel is left alone";
    window().channelAudioChecks[0].SetCheck(true);
    window().OnChannel1Audio();
    EXPECT_EQ(window().VolumeLevel(), 20);
    EXPECT_EQ(engine().ChannelVolume(0), -1120);
    EXPECT_EQ(engine().PlayingVolume(0), -1120);
}

TEST_F(VolumeTest, VolumeSliderStepsAreOneDecibelAndLeaveTheButtonsLevel) {
    window().SetVolumeLevel(20);
    // A step is 100 here, so the stored value is (value - 27) * 100. Only 0 plays silent; 1 is
    // still heard at -2600.
    for (const auto& [value, stored, playing] : {std::tuple{0, -2700, engine::kSilentVolume},
                                                 std::tuple{1, -2600, -2600}, std::tuple{27, 0, 0}}) {
        window().OnSliderRelease(kVolumeSlider, value);
        ExpectVolume(stored, playing);
    }
    EXPECT_EQ(window().VolumeLevel(), 20);
}

TEST_F(VolumeTest, VolumePercentIsQuarterDecibelsBelowAHundred) {
    window().volumeSlider.SetPos(50);
    // (1 - 100) * 25 = -2475. Zero is a case of its own: the same sum would give -2500, but -2700
    // is stored, as at the bottom of the volume slider.
    window().SetVolumePercent(1);
    ExpectVolume(-2475, -2475);
    EXPECT_EQ(window().volumeSlider.GetPos(), 50) << "left alone in between";
    window().SetVolumePercent(0);
    ExpectVolume(-2700, engine::kSilentVolume);
    EXPECT_EQ(window().volumeSlider.GetPos(), 0);
    window().OnSliderRelease(kVolumePercent, 150);
    ExpectVolume(0, 0);
    EXPECT_EQ(window().volumeSlider.GetPos(), 100);
}

TEST_F(TransportTest, VolumeGaugeLightsFromTheBottomUpToTheSlidersLevelWhereTheControlBarLeavesItClear) {
    // Each call paints on a fresh magenta image, so untouched pixels stand out and two positions
    // compare without traces of each other.
    const auto paint = [&](int position) {
        window().verticalVolumeSlider.SetPos(position);
        QImage image(400, 800, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::magenta);
        QPainter painter(&image);
        window().PaintVolumeBar(painter);
        return image;
    };
    // The comparison below proves something only if the control bar is up and overlaps the gauge.
    ASSERT_TRUE(window().videoCtrlPanel.IsVisible());
    ASSERT_TRUE(window().videoCtrlPanel.Rect().intersects(QRect(274, 654, 37, 110)));
    EXPECT_EQ(paint(27).copy(274, 654, 37, 110), paint(0).copy(274, 654, 37, 110)) << "not drawn under the bar";

    window().videoCtrlPanel.Show(false);
    const QImage unlit = paint(0);
    const QImage lit = paint(27);
    const QImage full26 = paint(26);
    const QImage half = paint(13);  // 13 * 110 / 26 = 55 rows lit
    EXPECT_EQ(lit, full26);
    EXPECT_NE(lit.copy(274, 654, 37, 110), unlit.copy(274, 654, 37, 110));
    // The gauge fills from the bottom, so at 13 rows 654 to 708 are unlit and rows 709 to 763 are
    // lit.
    EXPECT_EQ(half.copy(274, 654, 37, 55), unlit.copy(274, 654, 37, 55));
    EXPECT_EQ(half.copy(274, 709, 37, 55), lit.copy(274, 709, 37, 55));
    // Nothing outside the gauge is touched.
    EXPECT_EQ(lit.pixelColor(273, 700), QColor(Qt::magenta));
    EXPECT_EQ(lit.pixelColor(274, 764), QColor(Qt::magenta));
}

TEST_F(TransportTest, PositionReleaseSeeksWithinTheSliderUnlessAHoldOffRuns) {
    window().positionSlider.SetRange(RecordStart(1), RecordStart(1) + 3);
    MainDlgTestAccess::Play(window()).paused = 1;
    MainDlgTestAccess::Play(window()).sliderDragging = 1;
    // Until the hold-off ends the release is dropped whole: no seek, and the drag flag and the
    // pause both stay.
    MainDlgTestAccess::Play(window()).holdOffUntil = ticks_->now + 500;
    window().OnSliderRelease(kPositionSlider, RecordStart(1) + 1);
    EXPECT_FALSE(SeekRaised());
    EXPECT_EQ(MainDlgTestAccess::Play(window()).sliderDragging, 1)
        << "the tick keeps off the slider until the next release";
    EXPECT_TRUE(window().IsPaused());

    // One tick past the end of the hold-off the same handler limits the value, seeks, ends the
    // pause and clears the drag flag.
    ticks_->now += 501;
    window().OnSliderRelease(kPositionSlider, RecordStart(1) + 100);
    EXPECT_EQ(engine().PendingSeek().position.seconds, RecordStart(1) + 3) << "beyond the maximum seeks to the maximum";
    EXPECT_FALSE(window().IsPaused());
    EXPECT_EQ(MainDlgTestAccess::Play(window()).sliderDragging, 0);
    EXPECT_EQ(MainDlgTestAccess::Play(window()).browserRefresh[1], 1);
}

TEST_F(TransportTest, AHoldOffAcrossTheTickWrapStillHoldsAndAStaleOneDoesNot) {
    ticks_->now = UINT32_MAX - 100;
    MainDlgTestAccess::Play(window()).holdOffUntil = ticks_->now + 500;  // wraps round to 399
    EXPECT_TRUE(window().HoldOffActive());
    // The clock has wrapped to 398, one tick before the end; two more make it 400, one past. A
    // plain now < holdOffUntil would already fail at the first check, before the clock wraps.
    ticks_->now += 499;
    EXPECT_TRUE(window().HoldOffActive());
    ticks_->now += 2;
    EXPECT_FALSE(window().HoldOffActive());
    // Never set, late in the tick's cycle.
    MainDlgTestAccess::Play(window()).holdOffUntil = 0;
    // As a signed 32-bit difference, 0 - 3,000,000,000 wraps to +1,294,967,296, which by itself
    // would look like a hold-off still running.
    ticks_->now = 3'000'000'000u;
    EXPECT_FALSE(window().HoldOffActive());
}

TEST_F(TransportTest, SpeedSliderReleaseAtX1SeeksTwoSecondsOn) {
    ShowPicture(RecordStart(0) + 1);
    ClearRequests();
    window().OnSliderRelease(kSpeedSlider, 3);
    EXPECT_EQ(engine().PendingSeek().position.seconds, RecordStart(0) + 3);
    ClearRequests();
    window().OnSliderRelease(kSpeedSlider, 5);
    EXPECT_EQ(MainDlgTestAccess::Play(window()).speedIndex, 5);
    EXPECT_FALSE(SeekRaised());
}

TEST_F(TransportTest, MarkBarReleaseKeepsTheLastThumbInRangeAndSetsItsPicker) {
    MainDlgTestAccess::Card(window()).timeZoneSeconds = 0;
    window().markBar.SetRange(RecordStart(0), RecordStart(0) + 10);
    // The release takes the thumb's own value, not the 0 passed to it, and cuts +50 to the maximum
    // of +10. With a zone offset of 0 the picker gets the same number.
    window().markBar.thumbValue[1] = RecordStart(0) + 50;
    window().markBar.activeThumb = 1;
    window().OnSliderRelease(kMarkBar, 0);
    EXPECT_EQ(window().markBar.thumbValue[1], RecordStart(0) + 10);
    EXPECT_EQ(window().diskDlg.rangeTo, RecordStart(0) + 10);
}

TEST_F(TransportTest, PositionDragShowsTheDateOfTheThumbOnlyWhilePlaying) {
    MainDlgTestAccess::Card(window()).timeZoneSeconds = 0;
    window().positionSlider.SetToolTip("Position");
    window().OnSliderDrag(kPositionSlider, RecordStart(0));
    EXPECT_EQ(window().positionSlider.Widget()->toolTip(), "Position") << "no picture shown yet";
    ShowPicture(RecordStart(0));
    window().OnSliderDrag(kPositionSlider, RecordStart(0));
    EXPECT_EQ(window().positionSlider.Widget()->toolTip(), "2024-03-05 10:20:30");
}

TEST_F(TransportTest, MarkBarPressChecksOnlyThePlayingRecordInTheSourceList) {
    ListRecordingsInSourceDialog();
    // The press passes only 0, so the row to check has to come from the recording being played,
    // here row 2.
    ShowPicture(RecordStart(2) + 1);
    window().OnSliderPress(kMarkBar, 0);
    EXPECT_EQ(MainDlgTestAccess::Play(window()).sliderDragging, 1);
    ExpectOnlyRowChecked(2);
}

}  // namespace
}  // namespace transporttest
