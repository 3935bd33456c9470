/*
 * Runs the main window's playback password check against a key database written into a temporary
 * card folder. A test points the started window at that folder and arms a ModalAnswer before
 * calling CheckPlaybackPassword, because the prompt has to be answered while that call is still
 * running. The outcome is then read from the returned verdict, the flags in the window's card
 * state, the number of prompts answered and the messages caught by the fake prompts.
 */
#include "tests/ui/main/main_window_fixture.h"
#include "tests/ui/main/password_prompt.h"

namespace mainwindowtest {
namespace {

class PasswordTest : public MainWindowTest {
protected:
    PasswordTest() { platform::SetPrompts(&prompts_); }

    // The card folder is still empty here; accounts written later are found because the check
    // reads the database on each call.
    CMainDlg& StartOnCard() {
        CMainDlg& window = Start({"no-scan"});
        window.SetCardRoot(card_.path().string() + "/");
        return window;
    }

    qttest::FakePrompts prompts_;
    testsupport::TempFolder card_;
};

TEST_F(PasswordTest, TypedAccountUnlocksOnlyWhenNameAndPasswordOfOneAccountMatchExactly) {
    // Index 0 and index 1 of both arrays form one account each. "ann" with "pw1" is refused
    // although both texts are stored, and the empty pair is refused although it equals the unused
    // account 0. The 17-character name must fail too, so typed text may not be cut to the 16
    // stored characters before comparing.
    struct Case {
        const char* what;
        std::array<std::string, 2> names, passwords;
        QString typedName, typedPassword;
        bool unlocks;
    } cases[] = {
        {"account 1 alone", {"", "bob"}, {"", "pw1"}, "bob", "pw1", true},
        {"empty pair", {"", "bob"}, {"", "pw1"}, "", "", false},
        {"account 0", {"ann", "bob"}, {"pw0", "pw1"}, "ann", "pw0", true},
        {"name of 0, password of 1", {"ann", "bob"}, {"pw0", "pw1"}, "ann", "pw1", false},
        {"other letter case", {"ann", ""}, {"pw0", ""}, "Ann", "pw0", false},
        {"16 stored characters", {"ABCDEFGHIJKLMNOP", ""}, {"0123456789abcdef", ""}, "ABCDEFGHIJKLMNOP",
         "0123456789abcdef", true},
        {"17 typed characters", {"ABCDEFGHIJKLMNOP", ""}, {"0123456789abcdef", ""}, "ABCDEFGHIJKLMNOPQ",
         "0123456789abcdef", false},
        {"no password", {"ann", ""}, {"", ""}, "ann", "", false},
    };
    CMainDlg& window = StartOnCard();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAccounts(card_.path(), c.names, c.passwords);
        // One recorder serves all rows, so an earlier refusal would otherwise spoil the count of
        // one message below.
        prompts_.shown.clear();
        qttest::ModalAnswer answer(TypeIntoPrompt(c.typedName, c.typedPassword));
        EXPECT_EQ(window.CheckPlaybackPassword(), c.unlocks);
        EXPECT_EQ(answer.answered(), 1);
        // The first row leaves the flag at 1, so the refused second row also proves that a failed
        // check takes the unlock back.
        EXPECT_EQ(MainDlgTestAccess::Card(window).cardUnlocked, c.unlocks ? 1 : 0);
        EXPECT_FALSE(window.NoAccounts());
        // The typed texts reach the source dialog whether they were accepted or not.
        EXPECT_EQ(window.diskDlg.typedUserName, c.typedName);
        EXPECT_EQ(window.diskDlg.typedPassword, c.typedPassword);
        if (c.unlocks) {
            EXPECT_TRUE(prompts_.shown.empty());
        } else {
            ASSERT_EQ(prompts_.shown.size(), 1u);
            EXPECT_EQ(prompts_.shown[0].text, "Password Protected! Please input right password...");
        }
    }
}

TEST_F(PasswordTest, CancelRefusesWithoutAMessage) {
    CMainDlg& window = StartOnCard();
    WriteAccounts(card_.path(), {"ann", ""}, {"pw0", ""});
    // The typed pair is the right one, so only the Cancel button can cause the refusal.
    qttest::ModalAnswer answer(TypeIntoPrompt("ann", "pw0", false));
    EXPECT_FALSE(window.CheckPlaybackPassword());
    EXPECT_EQ(answer.answered(), 1);
    EXPECT_FALSE(window.CardUnlocked());
    EXPECT_TRUE(prompts_.shown.empty());
}

TEST_F(PasswordTest, PlayingIsAllowedWithoutAskingWhenNoAccountProtectsTheCard) {
    CMainDlg& window = StartOnCard();
    qttest::ModalAnswer answer(TypeIntoPrompt("ann", "pw0"));

    // Set beforehand to show that the check clears it: playing is then allowed by the missing
    // accounts, not by an unlocked card.
    MainDlgTestAccess::Card(window).cardUnlocked = 1;
    EXPECT_TRUE(window.CheckPlaybackPassword());  // no key database at all
    EXPECT_FALSE(window.CardUnlocked());
    EXPECT_TRUE(window.NoAccounts());

    WriteAccounts(card_.path(), {"", ""}, {"", ""});
    EXPECT_TRUE(window.CheckPlaybackPassword());
    EXPECT_TRUE(window.NoAccounts());

    MainDlgTestAccess::Card(window).cardRoot.clear();  // no card open: nothing is changed
    // Both flags are set opposite to what the previous check left, so any write to them would
    // show.
    MainDlgTestAccess::Card(window).cardUnlocked = 1;
    MainDlgTestAccess::Card(window).noAccounts = 0;
    EXPECT_TRUE(window.CheckPlaybackPassword());
    EXPECT_TRUE(window.CardUnlocked());
    EXPECT_FALSE(window.NoAccounts());

    // A prompt opened late through the event loop would still be counted.
    qttest::ProcessPending();
    EXPECT_EQ(answer.answered(), 0);
    EXPECT_TRUE(prompts_.shown.empty());
}

TEST_F(PasswordTest, AccountsAreReadFromTheSettingFolderWhateverTheLetterCaseOfItsName) {
    CMainDlg& window = StartOnCard();
    std::filesystem::create_directories(card_ / "SETTING");
    // WriteAccounts creates lower-case names only, so the database is built aside and moved to its
    // upper-case place.
    WriteAccounts(card_ / "tmp", {"ann", ""}, {"pw0", ""});
    std::filesystem::rename(card_ / "tmp" / "setting" / "vantor.ini", card_ / "SETTING" / "VANTOR.INI");
    qttest::ModalAnswer answer(TypeIntoPrompt("ann", "pw0"));
    EXPECT_TRUE(window.CheckPlaybackPassword());
    EXPECT_EQ(answer.answered(), 1);
    EXPECT_TRUE(window.CardUnlocked());
    EXPECT_STREQ(MainDlgTestAccess::Card(window).accountNames[0].data(), "ann");
    EXPECT_STREQ(MainDlgTestAccess::Card(window).accountPasswords[0].data(), "pw0");
}

}  // namespace
}  // namespace mainwindowtest
