/*
 * Tests how snapshot files are named, when a snapshot is taken and what it leaves of the playback
 * state. The naming functions are checked by themselves. SnapshotTest calls the window's
 * OnSnapShot and looks at the requests left with the engine, the folder opened through the
 * prompts, and the pause and speed afterwards. SnapshotPlaybackTest lets a recording play and
 * reads back the pictures written to shots_.
 */
#include <QImageReader>
#include <QUrl>

#include "tests/ui/main/transport_fixture.h"

namespace transporttest {
namespace {

TEST(SnapshotNames, FolderNeedsASlashAndTheBaseEndsInTheTicksMilliseconds) {
    const std::pair<const char*, const char*> folders[] = {
        {"/shots", "/shots/"}, {"/shots/", "/shots/"}, {"/a/b/c", "/a/b/c/"}, {"shots", ""}, {"", ""}};
    for (const auto& [text, folder] : folders) EXPECT_EQ(SnapshotFolder(text), folder) << text;

    // The name carries local time, so the zone is fixed first. Of the tick count only the
    // remainder by 1000 is used, without padding: 123042 gives 42.
    testsupport::ScopedEnv zone("TZ", "UTC0");
    const time_t may1At123456 = 1'714'566'896;
    EXPECT_EQ(SnapshotBasePath("/shots/", may1At123456, 123'042), "/shots/img-2024-05-01_12-34-56_42_Ch");
    EXPECT_EQ(SnapshotBasePath("/shots/", may1At123456, 999), "/shots/img-2024-05-01_12-34-56_999_Ch");
}

class SnapshotTest : public TransportTest {
protected:
    void SetUp() override {
        TransportTest::SetUp();
        // The window must exist before its folder box can be filled. Only the path is chosen here
        // and no folder is made, so a test can see that OnSnapShot makes it. The first channel is
        // shown because a hidden one stops the snapshot.
        shots_ = folder_.path() / "shots";
        SetFolderText(QString::fromStdString(shots_.string()));
        window().channelWindows[0].Show(true);
    }
    void SetFolderText(const QString& text) { window().diskDlg.Item(CDiskDlg::kSnapshotPathEdit).SetText(text); }
    bool Requested() {
        return engine().SnapshotAsked(0) && engine().SnapshotAsked(1);
    }

    std::filesystem::path shots_;
};

TEST_F(SnapshotTest, PausedPlaybackStaysPausedAtItsSpeedAndTheFolderOpens) {
    // The window and the engine each keep a pause flag; both are set so that they agree before the
    // snapshot.
    MainDlgTestAccess::Play(window()).paused = 1;
    EngineStateAccess::SetPausedFlag(engine(), true);
    MainDlgTestAccess::Play(window()).speedIndex = 5;
    window().OnSnapShot();
    EXPECT_TRUE(Requested());
    EXPECT_TRUE(std::filesystem::is_directory(shots_));
    EXPECT_TRUE(window().IsPaused());
    EXPECT_TRUE(engine().IsPaused());
    EXPECT_EQ(MainDlgTestAccess::Play(window()).speedIndex, 5);
    ASSERT_EQ(prompts_.opened.size(), 1u);
    // The folder is opened as a file URL, and its path ends in the slash that the text in the box
    // did not have.
    EXPECT_EQ(QUrl(prompts_.opened[0]).toLocalFile().toStdString(), shots_.string() + "/");
    EXPECT_EQ(MainDlgTestAccess::Play(window()).snapshotBusy, 0);
}

TEST_F(SnapshotTest, PlaybackGoesOnAfterwardsInItsDirectionAndSpeed) {
    window().OnBackwardPlay();
    window().OnSnapShot();
    EXPECT_TRUE(Requested());
    EXPECT_FALSE(window().IsPaused());
    EXPECT_EQ(MainDlgTestAccess::Play(window()).speedIndex, -1);
    EXPECT_EQ(engine().PlayRate(), -1.0);

    // Speed index 5 is rate 4.0 in the engine, as index -1 is rate -1.0 above.
    window().SetPlaySpeed(5);
    window().OnSnapShot();
    EXPECT_FALSE(window().IsPaused());
    EXPECT_FALSE(engine().IsPaused());
    EXPECT_EQ(engine().PlayRate(), 4.0);
}

TEST_F(SnapshotTest, NothingIsSavedWithoutASlashAHiddenChannelOrWhileBusy) {
    // A refused snapshot must leave playback as it was, so pause and rate are checked too. Each
    // obstacle is removed before the next is set up, so that a single one is tested at a time.
    const auto expectNothing = [&](const char* why) {
        window().OnSnapShot();
        EXPECT_FALSE(Requested()) << why;
        EXPECT_TRUE(prompts_.opened.empty()) << why;
        EXPECT_FALSE(window().IsPaused()) << why;
        EXPECT_EQ(engine().PlayRate(), 1.0) << why;
    };
    SetFolderText("shots");
    expectNothing("no slash");
    SetFolderText(QString::fromStdString(shots_.string()));
    window().channelWindows[0].Show(false);
    expectNothing("first channel hidden");
    window().channelWindows[0].Show(true);
    MainDlgTestAccess::Play(window()).snapshotBusy = 1;
    expectNothing("a snapshot under way");
}

// The snapshots of a recording playing for real, checked with the ffmpeg tools.
class SnapshotPlaybackTest : public SnapshotTest {
protected:
    void SetUp() override {
        // Both changes come before the base SetUp so that it runs with them. Ticks that move only
        // by hand would not suit a recording that really plays.
        ticks_.reset();
        recordingSeconds_ = 10;
        SnapshotTest::SetUp();
    }

    std::filesystem::path FileEndingIn(const std::string& ending) {
        // With an error code, a folder that is not there yet gives an empty walk instead of an
        // exception, so callers can poll. Files of size 0 are passed over because a file can exist
        // before its first bytes are written.
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(shots_, error)) {
            const std::string name = entry.path().filename().string();
            if (name.size() > ending.size() && name.ends_with(ending) && entry.file_size() > 0) return entry.path();
        }
        return {};
    }
};

TEST_F(SnapshotPlaybackTest, EachChannelsPictureIsSavedAsPngData) {
    ASSERT_TRUE(engine().StartPlayback(window().records[0].record, 0));
    // Both channels must have shown a frame before the snapshot, so that each has a picture to
    // save.
    ASSERT_TRUE(qttest::ProcessUntil(
        [&] { return engine().FramesShown(0) > 0 && engine().FramesShown(1) > 0; }, 30'000));
    window().OnSnapShot();
    // The video threads write the files while the test looks: each is whole once it reads as a picture.
    const auto written = [&](const char* ending) {
        const std::filesystem::path file = FileEndingIn(ending);
        if (file.empty()) return false;
        QImageReader reader(QString::fromStdString(file.string()));
        reader.setDecideFormatFromContent(true);
        return !reader.read().isNull();
    };
    ASSERT_TRUE(qttest::ProcessUntil([&] { return written("_Cam1.bmp") && written("_Cam2.bmp"); }, 30'000))
        << "the two snapshots were not there as pictures within 30 s";
    for (const char* ending : {"_Cam1.bmp", "_Cam2.bmp"}) {
        const std::filesystem::path file = FileEndingIn(ending);
        EXPECT_EQ(file.filename().string().rfind("img-", 0), 0u) << file;
        // The name ends in .bmp; what decides the format is the content.
        QImageReader reader(QString::fromStdString(file.string()));
        reader.setDecideFormatFromContent(true);
        EXPECT_EQ(reader.format(), "png") << file;
    }
}

}  // namespace
}  // namespace transporttest
