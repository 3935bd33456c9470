/*
 * Runs the main window's Wi-Fi command with a card mounted, first locked and then unlocked.
 * Locked, it ends in a prompt, which a fake records; unlocked, it opens a modal dialog, which a
 * prepared answer inspects and closes. The pointer wifiDlg is set while the dialog is open and
 * null again afterwards.
 */
#include <QComboBox>
#include <QPushButton>

#include "tests/ui/main/card_drive_fixture.h"
#include "ui/config/wifi_config_dlg.h"

namespace mainwindowtest {
namespace {

class WiFiCommandTest : public CardDriveTest {
protected:
    WiFiCommandTest() {
        MountCard(80 * kMiB);
        platform::SetPrompts(&prompts_);
    }

    qttest::FakePrompts prompts_;
};

TEST_F(WiFiCommandTest, ALockedCardIsRefusedAndAnUnlockedOneOpensTheDialogOnTheDrives) {
    CMainDlg& window = StartBesideTheTree();
    window.SendCommand(CMainDlg::kWiFi);
    ASSERT_EQ(prompts_.shown.size(), 1u);
    EXPECT_EQ(prompts_.shown[0].text, "Password Protected!");

    MainDlgTestAccess::Card(window).cardUnlocked = 1;
    QStringList drives;
    bool heardOfArrivals = false;
    // Prepared before the command is sent, because the modal dialog holds SendCommand until it is
    // closed. The lambda only collects what it sees, and the checks follow once the dialog has
    // gone.
    qttest::ModalAnswer answer([&](QWidget* dialog) {
        const auto* list = dialog->findChild<QComboBox*>("1869");
        for (int item = 0; list && item < list->count(); ++item) drives << list->itemText(item);
        CWiFiConfigDlg* wifi = MainDlgTestAccess::Card(window).wifiDlg;
        heardOfArrivals = wifi && wifi->Widget() == dialog;
        dialog->findChild<QPushButton*>("2")->click();
    });
    window.SendCommand(CMainDlg::kWiFi);
    EXPECT_EQ(answer.answered(), 1);
    EXPECT_EQ(drives, QStringList{QString::fromStdString(CardRootText())});
    EXPECT_TRUE(heardOfArrivals);
    EXPECT_EQ(MainDlgTestAccess::Card(window).wifiDlg, nullptr);
}

}  // namespace
}  // namespace mainwindowtest
