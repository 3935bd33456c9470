// The settings dialog open on a card whose volume is mounted at a fixed folder, the volume then unmounted with
// `umount -l` and the folder left behind: every save and command that would write to the card writes nothing, on
// the card's folder or anywhere else, and the user is told why, in one message. A card pulled between two files of
// one save: nothing lands in the folder, and the save is told as failed, never as saved.
#include <QAbstractButton>
#include <QLineEdit>
#include <functional>
#include <span>
#include <utility>

#include "app/settings/card_files.h"

#include "tests/support/small_volume.h"
#include "tests/ui/config/config_dialog_fixture.h"
#include "ui/config/camera_dlg.h"
#include "ui/config/config_dlg2.h"
#include "ui/config/config_dlg3.h"
#include "ui/config/corner_dlg.h"
#include "ui/config/my3g_config_dlg.h"
#include "ui/config/wifi_config_dlg.h"

namespace {

using configtest::ConfigDialogTest;
using settingstest::PathsBelow;
using Net3GPage = CMy3GConfigDlg;

constexpr size_t kVolumeBytes = 1024 * 1024;
constexpr size_t kVolumeFiles = 64;
constexpr const char* kCardGone =
    "The card is no longer there: it was removed or unmounted. To go on, load the settings from the card again: "
    "pick its drive again in Setup's drive list, or open Setup again.";

class PulledCardTest : public ConfigDialogTest {
protected:
    struct Case {
        const char* what;
        std::function<void()> edit;  // before the card is pulled; may be empty
        std::function<void()> act;
        bool betweenFiles = false;  // pulled between two files of the save, else before it
    };

    void Click(platform::Dialog& page, int id) { Control<QAbstractButton>(page, id)->click(); }

    // The 3G page in its password mode with a new password typed twice.
    void TypeNewSystemPassword() {
        Net3GPage& page = PageOf<Net3GPage>();
        Click(page, Net3GPage::kPasswordRadio);
        for (int id : {Net3GPage::kNewPasswordEdit, Net3GPage::kConfirmPasswordEdit})
            Control<QLineEdit>(page, id)->setText("1234");
    }

    // Each case on a reader of its own, its card's folder mounted anew, then pulled before or during `act`.
    void ExpectNothingWrittenAndOneMessage(std::span<const Case> cases) {
        char disk = 'b';
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            const std::string name = std::string("sd") + disk++;
            const std::string root = InsertCard(name, name);
            const bool mounted = testsupport::WithPrivateMounts([&] {
                ASSERT_TRUE(testsupport::MountSmallVolume(root, kVolumeBytes, kVolumeFiles));
                host_.unlocked = true;
                Open(root);
                if (c.edit) c.edit();
                prompts_.shown.clear();
                host_.messages.clear();

                bool pulled = false;
                const auto pull = [&] {
                    if (!std::exchange(pulled, true)) {
                        ASSERT_TRUE(testsupport::UnmountLazily(root));
                    }
                };
                if (c.betweenFiles) {
                    cardfiles::RunBetweenFilesForTests([&](size_t) { pull(); });
                } else {
                    pull();
                }
                c.act();
                cardfiles::RunBetweenFilesForTests({});
                EXPECT_TRUE(pulled);
                // Gone before the save, the card is told of; gone midway, the save failed.
                EXPECT_EQ(host_.messages,
                          c.betweenFiles ? std::vector<std::string>{} : std::vector<std::string>{kCardGone});
                EXPECT_EQ(ShownMessages(), c.betweenFiles ? std::vector<QString>{"Save Disk Configuration Failed"}
                                                          : std::vector<QString>{});
                EXPECT_EQ(prompts_.opened, std::vector<QString>{});
                EXPECT_EQ(PathsBelow(root), std::vector<std::string>{});
                dialog_.reset();
            });
            if (!mounted) GTEST_SKIP() << "a volume cannot be mounted here: mounting needs root";
        }
    }
};

TEST_F(PulledCardTest, NothingIsWrittenToTheFolderACardLeftBehindAndTheUserIsTold) {
    WriteConfig("[Config]\r\n3G_Configuration=1\r\nWiFi_Configuration=1\r\n");
    configtest::WriteBytes(program_ / "vantor2-player", "program");
    const Case cases[] = {
        {"Base page: Audio Off, Mile/h, the dialog's Save",
         [this] {
             Click(BasePage(), BaseConfigDlg::kAudioOffRadio);
             Click(BasePage(), BaseConfigDlg::kMilehRadio);
         },
         [this] { SaveOn(BasePage()); }},
        {"Base page: G-sensor reset", [] {}, [this] { BasePage().SendCommand(BaseConfigDlg::kResetButton); }},
        {"Base page: Copy Me To Storage Card", [] {}, [this] { BasePage().SendCommand(BaseConfigDlg::kCopyButton); }},
        {"3G page: network form, the dialog's Save", [] {}, [this] { SaveOn(PageOf<Net3GPage>()); }},
        {"3G page: password form, the dialog's Save", [this] { TypeNewSystemPassword(); },
         [this] { SaveOn(PageOf<Net3GPage>()); }},
        {"3G page: password form, the page's own Save", [this] { TypeNewSystemPassword(); },
         [this] { PageOf<Net3GPage>().SendCommand(Net3GPage::kSaveButton); }},
        {"Wi-Fi page: the page's own Save",
         [this] { Control<QLineEdit>(PageOf<CWiFiConfigDlg>(), CWiFiConfigDlg::kPasswordEdit)->setText("12345678"); },
         [this] { PageOf<CWiFiConfigDlg>().SendCommand(CWiFiConfigDlg::kSaveButton); }},
        {"Base page: Audio Off, the dialog's Save, between the two databases",
         [this] { Click(BasePage(), BaseConfigDlg::kAudioOffRadio); }, [this] { SaveOn(BasePage()); }, true},
        {"3G page: password form, the page's own Save, between its two files", [this] { TypeNewSystemPassword(); },
         [this] { PageOf<Net3GPage>().SendCommand(Net3GPage::kSaveButton); }, true},
    };
    ExpectNothingWrittenAndOneMessage(cases);
}

// Pages that save their own file of the card, each through the dialog's Save.
TEST_F(PulledCardTest, APageSavingAFileOfItsOwnWritesNothingToTheFolderLeftBehind) {
    WriteConfig(
        "[Config]\r\nCorner_Configuration=1\r\nCamera_Configuration=1\r\nBeepVoice_Configuration=1\r\n"
        "Mobileye_Configuration=1\r\n");
    const Case cases[] = {
        {"Lean Angle page", {}, [this] { SaveOn(PageOf<CCornerDlg>()); }},
        {"Camera page", {}, [this] { SaveOn(PageOf<CCameraDlg>()); }},
        {"BeepVoice page", {}, [this] { SaveOn(PageOf<CConfigDlg2>()); }},
        {"Mobileye page", {}, [this] { SaveOn(PageOf<CConfigDlg3>()); }},
    };
    ExpectNothingWrittenAndOneMessage(cases);
}

}  // namespace
