#include <QImage>
#include <QPainter>

#include "tests/ui/main/transport_fixture.h"

namespace transporttest {
namespace {

class ControlBarTest : public TransportTest {
protected:
    VideoCtrlPanel& bar() { return window().videoCtrlPanel; }
    bool Shown(int id) { return bar().Button(id).IsVisible(); }
    int32_t StoredVolume() { return engine().volume[0].load(); }
};

TEST_F(ControlBarTest, LaysOutItsControlsAndHidesTheOnesNobodyReaches) {
    ASSERT_TRUE(bar().IsCreated());
    EXPECT_EQ(bar().Rect(), QRect(102, 400, 424, 343));
    EXPECT_EQ(bar().Button(CMainDlg::kPause).Rect(), QRect(222, 247, 40, 40));
    EXPECT_EQ(bar().positionSlider.Rect(), QRect(221, 195, 191, 8));
    EXPECT_EQ(bar().volumeSlider.Rect(), QRect(13, 212, 186, 60));
    EXPECT_EQ(bar().volumeSlider.GetRangeMax(), 27);
    EXPECT_EQ(bar().positionSlider.sliderId, 1);
    for (int id : {1102, 2212, 2213, 2214, 1759, 1757, 1768}) EXPECT_FALSE(Shown(id)) << id;
    EXPECT_TRUE(Shown(CMainDlg::kPlay));
    EXPECT_EQ(bar().playSpeedDisplay.GetText(), "X  1");
    EXPECT_EQ(bar().speedDisplay.GetText(), "  0");
    EXPECT_EQ(bar().Button(CMainDlg::kStop).Widget()->toolTip(), "Stop");
}

TEST_F(ControlBarTest, SoundOffSilencesAndSoundOnBringsTheLevelBack) {
    window().volumeLevel = 20;
    bar().OnSoundButton();
    EXPECT_EQ(bar().soundOn, 0);
    EXPECT_EQ(window().volumeLevel, 0);
    EXPECT_EQ(StoredVolume(), -4320);
    EXPECT_EQ(engine().audioCtx[1]->dsVolume.load(), engine::kSilentVolume);
    EXPECT_TRUE(Shown(VideoCtrlPanel::kSoundOn));
    EXPECT_TRUE(Shown(VideoCtrlPanel::kSoundOffLit));
    EXPECT_FALSE(Shown(VideoCtrlPanel::kSoundOff));
    EXPECT_FALSE(window().volumeSlider.IsEnabled());

    // Min, Max and the slider leave the sound off.
    bar().OnVolumeUp();
    bar().OnVolumeDown();
    EXPECT_EQ(window().volumeLevel, 0);
    window().volumeSlider.SetPos(40);
    bar().volumeSlider.SetPos(15);
    bar().OnVolumeSliderPos();
    EXPECT_EQ(window().volumeLevel, 0);
    EXPECT_EQ(window().volumeSlider.GetPos(), 0);
    EXPECT_EQ(bar().volumeSlider.GetPos(), 0);

    bar().OnSoundButton();
    EXPECT_EQ(bar().soundOn, 1);
    EXPECT_EQ(window().volumeLevel, 20);
    EXPECT_EQ(StoredVolume(), -1120);
    EXPECT_TRUE(Shown(VideoCtrlPanel::kSoundOnLit));
    EXPECT_TRUE(Shown(VideoCtrlPanel::kSoundOff));
    EXPECT_FALSE(Shown(VideoCtrlPanel::kSoundOn));
    EXPECT_TRUE(window().volumeSlider.IsEnabled());
    bar().OnVolumeDown();
    EXPECT_EQ(window().volumeLevel, 19);
}

TEST_F(ControlBarTest, VolumeSliderSetsTheLevelAndFourPercentAStep) {
    bar().volumeSlider.SetPos(20);
    bar().OnVolumeSliderPos();
    EXPECT_EQ(window().volumeLevel, 20);
    EXPECT_EQ(StoredVolume(), (80 - 100) * 25);
}

TEST_F(ControlBarTest, SpeedButtonsStepFromTheSpeedSetElsewhereAndStopAtTheEnds) {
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
    EXPECT_EQ(window().speedIndex, 2);
}

TEST_F(ControlBarTest, PaintShowsTheUnitThatTheIndicatorsLastDigitNames) {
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

TEST_F(ControlBarTest, SliderPressAndReleaseCopyTheRangeBarKeptWithinItsRange) {
    window().markBar.SetRange(RecordStart(0), RecordStart(0) + 10);
    bar().markBar.thumbValue = {RecordStart(0) - 5, RecordStart(0) + 50};
    bar().markBar.activeThumb = 0;
    bar().OnSliderPress(VideoCtrlPanel::kPositionSlider, 0);
    EXPECT_EQ(window().sliderDragging, 1);
    EXPECT_EQ(window().markBar.thumbValue[0], RecordStart(0));
    EXPECT_EQ(window().markBar.thumbValue[1], RecordStart(0) + 10);
    EXPECT_EQ(bar().markBar.thumbValue[1], RecordStart(0) + 10);
    EXPECT_EQ(window().markBar.activeThumb, 0);

    window().positionSlider.SetRange(RecordStart(0), RecordStart(0) + 3);
    ClearRequests();
    bar().OnSliderRelease(1, RecordStart(0) + 2);
    EXPECT_EQ(engine().seekTime.load(), RecordStart(0) + 2);
    EXPECT_EQ(window().sliderDragging, 0);
}

TEST_F(ControlBarTest, F6ShowsTheVersionPanelAndHidesItAgain) {
    EXPECT_TRUE(bar().PreTranslateKey(Qt::Key_F6, Qt::NoModifier));
    EXPECT_EQ(window().versionInfo.shownState, CVersionInfo::kShown);
    EXPECT_TRUE(bar().PreTranslateKey(Qt::Key_F6, Qt::NoModifier));
    EXPECT_EQ(window().versionInfo.shownState, CVersionInfo::kHidden);
    EXPECT_FALSE(bar().PreTranslateKey(Qt::Key_F5, Qt::NoModifier));
}

TEST_F(ControlBarTest, MarkSaveChecksTheRecordingThatWasPlayingBeforeItStopped) {
    ListRecordingsInSourceDialog();
    ShowPicture(RecordStart(1) + 1);
    bar().OnMarkSave();
    EXPECT_EQ(window().isPlaying, 0);
    ExpectOnlyRowChecked(1);
}

}  // namespace
}  // namespace transporttest
