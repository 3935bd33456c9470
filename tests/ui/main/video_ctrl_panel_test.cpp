/*
 * Exercises the playback control bar in two settings. The first fixture gives the bar a fake owner
 * that counts calls and records values, so a test acts on the bar and then reads both what reached
 * the owner and what the bar shows. The second takes the bar inside a real main window, where the
 * same actions have to end in the engine, the window's own sliders and the source list. Volume,
 * speed and the mark range are held on both sides, and several tests check that the two stay in
 * step.
 */
#include <QAbstractButton>
#include <QImage>
#include <QPainter>

#include "engine/audio/audio_ctx.h"
#include "tests/ui/main/fake_panel_owners.h"
#include "tests/ui/main/transport_fixture.h"

namespace transporttest {
namespace {

// The control bar on its own, its owner a stand-in.
class ControlBarTest : public mainwindowtest::MainWindowTest {
protected:
    // The bar is built here and not in a constructor because ASSERT_TRUE needs a function that
    // returns void. If Create() fails, the test body is skipped.
    void SetUp() override {
        bar_.emplace(nullptr, owner_);
        ASSERT_TRUE(bar_->Create());
    }
    VideoCtrlPanel& bar() { return *bar_; }
    bool Shown(int id) { return bar().Button(id).IsVisible(); }
    // A click on the button itself, as the user makes it.
    void Click(int id) { static_cast<QAbstractButton*>(bar().Button(id).Widget())->click(); }

    // Declared before bar_, which is built on it, so that the owner is destroyed after the bar.
    paneltest::FakeControlBarOwner owner_;
    std::optional<VideoCtrlPanel> bar_;
};

TEST_F(ControlBarTest, LaysOutItsControlsAndHidesTheOnesNobodyReaches) {
    ASSERT_TRUE(bar().IsCreated());
    EXPECT_EQ(bar().Rect(), QRect(102, 400, 424, 343));
    EXPECT_EQ(bar().Button(VideoCtrlPanel::kPause).Rect(), QRect(222, 247, 40, 40));
    EXPECT_EQ(bar().positionSlider.Rect(), QRect(221, 195, 191, 8));
    EXPECT_EQ(bar().volumeSlider.Rect(), QRect(13, 212, 186, 60));
    EXPECT_EQ(bar().volumeSlider.GetRangeMax(), 27);
    EXPECT_EQ(bar().positionSlider.sliderId, 1);
    for (int id : {1102, 2212, 2213, 2214, 1759, 1757, 1768}) EXPECT_FALSE(Shown(id)) << id;
    EXPECT_TRUE(Shown(VideoCtrlPanel::kPlay));
    EXPECT_EQ(bar().playSpeedDisplay.GetText(), "X  1");
    EXPECT_EQ(bar().speedDisplay.GetText(), "  0");
    EXPECT_EQ(bar().Button(VideoCtrlPanel::kStop).Widget()->toolTip(), "Stop");
}

TEST_F(ControlBarTest, SoundOffSilencesAndSoundOnBringsTheLevelBack) {
    // Starts from a level other than 0, so that silencing changes something and the second press
    // has a level to bring back.
    owner_.volumeLevel = 20;
    bar().OnSoundButton();
    EXPECT_EQ(bar().soundOn, 0);
    EXPECT_EQ(owner_.volumeLevel, 0);
    // This value and the one after the sound returns fit a line of 160 a level: level 0 gives
    // -4320, and level 20 gives -4320 + 20 * 160 = -1120.
    EXPECT_EQ(owner_.appliedVolume, -4320);
    EXPECT_TRUE(Shown(VideoCtrlPanel::kSoundOn));
    EXPECT_TRUE(Shown(VideoCtrlPanel::kSoundOffLit));
    EXPECT_FALSE(Shown(VideoCtrlPanel::kSoundOff));
    EXPECT_FALSE(owner_.volumeControlsEnabled);

    // Min, Max and the slider leave the sound off.
    bar().OnVolumeUp();
    bar().OnVolumeDown();
    EXPECT_EQ(owner_.calls.Count("OnVolumeUp") + owner_.calls.Count("OnVolumeDown"), 0);
    // The owner's slider is put at 40 first, so the 0 expected below can come only from the bar
    // writing it back. Ignoring the move to 15 would not be enough.
    owner_.volumeSliderPosition = 40;
    bar().volumeSlider.SetPos(15);
    bar().OnVolumeSliderPos();
    EXPECT_EQ(owner_.volumeLevel, 0);
    EXPECT_EQ(owner_.volumeSliderPosition, 0);

    bar().OnSoundButton();
    EXPECT_EQ(bar().soundOn, 1);
    EXPECT_EQ(owner_.volumeLevel, 20);
    EXPECT_EQ(owner_.appliedVolume, -1120);
    EXPECT_TRUE(Shown(VideoCtrlPanel::kSoundOnLit));
    EXPECT_TRUE(Shown(VideoCtrlPanel::kSoundOff));
    EXPECT_FALSE(Shown(VideoCtrlPanel::kSoundOn));
    EXPECT_TRUE(owner_.volumeControlsEnabled);
    bar().OnVolumeDown();
    EXPECT_EQ(owner_.calls.Count("OnVolumeDown"), 1);
}

TEST_F(ControlBarTest, VolumeSliderSetsTheLevelAndFourPercentAStep) {
    // Level 20 at four percent a step gives 20 * 4 = 80 percent.
    bar().volumeSlider.SetPos(20);
    bar().OnVolumeSliderPos();
    EXPECT_EQ(owner_.volumeLevel, 20);
    EXPECT_EQ(owner_.volumePercent, 80);
}

TEST_F(ControlBarTest, PaintShowsTheUnitThatTheIndicatorsLastDigitNames) {
    // Each unit is tried with a long number and a single digit: 1712 and 2 both give km/h, 1710
    // and 0 knots. Miles comes from 1711 and also from 5, so it is not tied to the digit 1.
    const std::pair<int, int> cases[] = {{1712, VideoCtrlPanel::kKmhIndicator}, {2, VideoCtrlPanel::kKmhIndicator},
                                         {1710, VideoCtrlPanel::kKnotsIndicator}, {0, VideoCtrlPanel::kKnotsIndicator},
                                         {1711, VideoCtrlPanel::kMilesIndicator}, {5, VideoCtrlPanel::kMilesIndicator}};
    QImage canvas(10, 10, QImage::Format_RGB32);
    QPainter painter(&canvas);
    for (const auto& [indicator, shown] : cases) {
        bar().speedUnitIndicator = indicator;
        bar().OnPaint(painter);
        for (int id : {VideoCtrlPanel::kKmhIndicator, VideoCtrlPanel::kKnotsIndicator, VideoCtrlPanel::kMilesIndicator})
            EXPECT_EQ(Shown(id), id == shown) << indicator << " " << id;
    }
}

TEST_F(ControlBarTest, F6ShowsTheVersionPanelAndHidesItAgain) {
    // A true result means the bar took the key. Both presses make the same owner call, so the bar
    // leaves it to the owner whether the panel is to be shown or hidden.
    EXPECT_TRUE(bar().PreTranslateKey(Qt::Key_F6, Qt::NoModifier));
    EXPECT_EQ(owner_.calls.Count("ToggleVersionPanel"), 1);
    EXPECT_TRUE(bar().PreTranslateKey(Qt::Key_F6, Qt::NoModifier));
    EXPECT_EQ(owner_.calls.Count("ToggleVersionPanel"), 2);
    EXPECT_FALSE(bar().PreTranslateKey(Qt::Key_F5, Qt::NoModifier));
}

TEST_F(ControlBarTest, EveryRoutedButtonCallsItsOwnerOnEachClick) {
    const std::pair<int, const char*> routed[] = {
        {VideoCtrlPanel::kPrevFile, "OnPrevFile"},         {VideoCtrlPanel::kPrevFrame, "OnPrevFrame"},
        {VideoCtrlPanel::kBackwardPlay, "OnBackwardPlay"}, {VideoCtrlPanel::kPause, "TogglePause"},
        {VideoCtrlPanel::kStop, "StopPlayback"},           {VideoCtrlPanel::kPlay, "OnPlay"},
        {VideoCtrlPanel::kNextFrame, "OnNextFrame"},       {VideoCtrlPanel::kNextFile, "OnNextFile"},
        {VideoCtrlPanel::kSpeedUp, "SetPlaySpeed"},        {VideoCtrlPanel::kSpeedDown, "SetPlaySpeed"},
        {VideoCtrlPanel::kVolumeUp, "OnVolumeUp"},         {VideoCtrlPanel::kVolumeDown, "OnVolumeDown"},
        {VideoCtrlPanel::kMarkSave, "BackUpPlayingRecording"},
    };
    for (const auto& [id, call] : routed) {
        // Counted as a difference because the fake's counts run on through the loop and both speed
        // buttons end in the same call, SetPlaySpeed.
        const int before = owner_.calls.Count(call);
        Click(id);
        Click(id);
        EXPECT_EQ(owner_.calls.Count(call) - before, 2) << id;
    }
    // The two sound buttons switch the sound over and back.
    const uint8_t soundOn = bar().soundOn;
    Click(VideoCtrlPanel::kSoundOff);
    Click(VideoCtrlPanel::kSoundOn);
    EXPECT_EQ(bar().soundOn, soundOn);
    EXPECT_EQ(owner_.calls.Count("DrawVolumeBar"), 3);  // one at the set-up, one for each click
    // These four buttons are hidden in the bar's layout. QAbstractButton::click() works on a
    // hidden button as long as it is enabled, so their routes to the view modes can still be
    // tested.
    for (const auto& [id, mode] : {std::pair{1102, 6}, std::pair{2212, 1}, std::pair{2213, 2}, std::pair{2214, 3}}) {
        Click(id);
        Click(id);
        EXPECT_EQ(std::count(owner_.viewModes.begin(), owner_.viewModes.end(), mode), 2) << id;
    }
}

TEST_F(ControlBarTest, SlidersHandTheirOwnerTheMarkRangeWithEveryPressAndRelease) {
    // The marks are set on the bar alone, so finding 5 and 50 at the owner shows that the press
    // handed them over. The release has to hand them over again, which makes the count 2.
    bar().markBar.thumbValue = {5, 50};
    bar().OnSliderPress(VideoCtrlPanel::kPositionSlider, 7);
    EXPECT_EQ(owner_.takenMarks, (std::array<int, 2>{5, 50}));
    bar().OnSliderRelease(1, 9);
    EXPECT_EQ(owner_.calls.Count("TakeMarkRange"), 2);
    using Call = paneltest::FakeControlBarOwner::SliderCall;
    EXPECT_EQ(owner_.sliderCalls,
              (std::vector<Call>{{"press", VideoCtrlPanel::kPositionSlider, 7}, {"release", 1, 9}}));
}

// What the main window makes of its control bar's calls.
class ControlBarInTheMainWindowTest : public TransportTest {
protected:
    VideoCtrlPanel& bar() { return window().videoCtrlPanel; }
};

TEST_F(ControlBarInTheMainWindowTest, SpeedButtonsStepFromTheSpeedSetElsewhereAndStopAtTheEnds) {
    // The speed is set through the window and not through the bar's buttons, so each step must
    // start from the window's value. Index 0 is the lower end and 6 the upper one, where a further
    // step changes nothing; from 1 a step up gives 2 in both the bar and the window.
    window().SetPlaySpeed(0);
    bar().OnSpeedDown();
    EXPECT_EQ(bar().speedIndex, 0);
    EXPECT_EQ(bar().playSpeedDisplay.GetText(), "X1/8");
    window().SetPlaySpeed(6);
    bar().OnSpeedUp();
    EXPECT_EQ(bar().speedIndex, 6);
    window().SetPlaySpeed(1);
    bar().OnSpeedUp();
    EXPECT_EQ(bar().speedIndex, 2);
    EXPECT_EQ(window().play.speedIndex, 2);
}

TEST_F(ControlBarInTheMainWindowTest, SoundOffSilencesBothChannelsAndHoldsTheVolumeBarsAtZero) {
    window().sound.volumeLevel = 20;
    bar().OnSoundButton();
    EXPECT_EQ(engine().PlayingVolume(1), engine::kSilentVolume);
    // Both sliders are moved off 0 while the sound is off. The bar's handler has to put both back,
    // or their thumbs would show a level that is not being played.
    window().volumeSlider.SetPos(40);
    bar().volumeSlider.SetPos(15);
    bar().OnVolumeSliderPos();
    EXPECT_EQ(window().volumeSlider.GetPos(), 0);
    EXPECT_EQ(bar().volumeSlider.GetPos(), 0);
}

TEST_F(ControlBarInTheMainWindowTest, SliderPressAndReleaseCopyTheRangeBarKeptWithinItsRange) {
    window().markBar.SetRange(RecordStart(0), RecordStart(0) + 10);
    // Both marks lie outside the window's range of start to start + 10: start - 5 is raised to
    // start, and start + 50 is lowered to start + 10. The corrected values must also come back to
    // the bar, so that the two range bars agree.
    bar().markBar.thumbValue = {RecordStart(0) - 5, RecordStart(0) + 50};
    bar().markBar.activeThumb = 0;
    bar().OnSliderPress(VideoCtrlPanel::kPositionSlider, 0);
    EXPECT_EQ(window().play.sliderDragging, 1);
    EXPECT_EQ(window().markBar.thumbValue[0], RecordStart(0));
    EXPECT_EQ(window().markBar.thumbValue[1], RecordStart(0) + 10);
    EXPECT_EQ(bar().markBar.thumbValue[1], RecordStart(0) + 10);
    EXPECT_EQ(window().markBar.activeThumb, 0);

    window().positionSlider.SetRange(RecordStart(0), RecordStart(0) + 3);
    // Drops what the press may have requested, so the seek found below belongs to the release. The
    // slider range set just above reaches to start + 3 and so has room for the target, start + 2.
    ClearRequests();
    bar().OnSliderRelease(1, RecordStart(0) + 2);
    EXPECT_EQ(engine().PendingSeek().position.seconds, RecordStart(0) + 2);
    EXPECT_EQ(window().play.sliderDragging, 0);
}

TEST_F(ControlBarInTheMainWindowTest, MarkSaveChecksTheRecordingThatWasPlayingBeforeItStopped) {
    ListRecordingsInSourceDialog();
    // Puts playback inside recording 1. Saving the mark also stops playback, so the recording has
    // to be determined before the stop for row 1 to be the one checked.
    ShowPicture(RecordStart(1) + 1);
    bar().OnMarkSave();
    EXPECT_EQ(window().play.isPlaying, 0);
    ExpectOnlyRowChecked(1);
}

TEST_F(ControlBarInTheMainWindowTest, FrameStepButtonsOfTheBarAndTheWindowStepOnEachClick) {
    const auto click = [](CVxSkinButton& button) { static_cast<QAbstractButton*>(button.Widget())->click(); };
    for (CVxSkinButton* button : {&bar().Button(VideoCtrlPanel::kNextFrame), &bar().Button(VideoCtrlPanel::kPrevFrame),
                                  &window().Button(CMainDlg::kNextFrame), &window().Button(CMainDlg::kPrevFrame)}) {
        // Cleared before each click, so that both clicks must set it to 1 themselves. A button
        // that toggled the pause or worked only once would fail on one of the two.
        window().play.paused = 0;
        click(*button);
        EXPECT_EQ(window().play.paused, 1) << button->ControlId();
        window().play.paused = 0;
        click(*button);
        EXPECT_EQ(window().play.paused, 1) << button->ControlId();
    }
}

}  // namespace
}  // namespace transporttest
