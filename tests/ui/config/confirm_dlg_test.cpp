/*
 * The confirm dialog is run modally here, with a prepared answer that types into its fields and
 * presses a button. The answer has to exist before DoModal is called, because that call returns
 * only after the dialog has closed. Fields and buttons are found by their control ids, used as
 * object names. OK copies the typed texts into userName and password, while Cancel leaves the
 * earlier userName in place.
 */
#include "ui/config/confirm_dlg.h"

#include <QLineEdit>
#include <QPushButton>

#include "tests/platform_qt/qt_test_support.h"

namespace {

void Type(QLineEdit* edit, const QString& text) {
    // Sends key presses one by one, so the field's length limit meets each character as it does
    // when a user types.
    for (QChar typed : text) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(typed));
        QApplication::sendEvent(edit, &key);
    }
}

TEST(ConfirmDialog, AsksForNameAndHiddenPasswordOfAtMost31CharactersEach) {
    CConfirmDlg dialog(nullptr, {});
    QString title;
    // Starts as the opposite of the expected result, so an answer that never looked fails the
    // test; passwordEcho does the same.
    bool forgetShown = true;
    QLineEdit::EchoMode passwordEcho = QLineEdit::Normal;
    qttest::ModalAnswer answer([&](QWidget* window) {
        title = window->windowTitle();
        forgetShown = window->findChild<QPushButton*>("1102")->isVisible();
        auto* name = window->findChild<QLineEdit*>("1092");
        auto* password = window->findChild<QLineEdit*>("1094");
        passwordEcho = password->echoMode();
        Type(name, QString(32, 'n'));
        Type(password, QString(31, 'p'));
        window->findChild<QPushButton*>("1")->click();
    });
    EXPECT_EQ(dialog.DoModal(), platform::kIdOk);
    EXPECT_EQ(answer.answered(), 1);
    EXPECT_EQ(title, "Confirm Password");
    EXPECT_FALSE(forgetShown);
    EXPECT_EQ(passwordEcho, QLineEdit::Password);
    EXPECT_EQ(dialog.userName, QString(31, 'n'));  // the 32nd character is refused
    EXPECT_EQ(dialog.password, QString(31, 'p'));
    EXPECT_EQ(dialog.forgetRequested, 0);
}

TEST(ConfirmDialog, CancelKeepsTheTextsAndEmptyFieldsStillEndWithOk) {
    CConfirmDlg cancelled(nullptr, {});
    cancelled.userName = "kept";
    qttest::ModalAnswer cancel([](QWidget* window) {
        Type(window->findChild<QLineEdit*>("1092"), "other");
        window->findChild<QPushButton*>("2")->click();
    });
    EXPECT_EQ(cancelled.DoModal(), platform::kIdCancel);
    EXPECT_EQ(cancelled.userName, "kept");

    CConfirmDlg empty(nullptr, {});
    qttest::ModalAnswer ok([](QWidget* window) { window->findChild<QPushButton*>("1")->click(); });
    EXPECT_EQ(empty.DoModal(), platform::kIdOk);
    EXPECT_TRUE(empty.userName.isEmpty());
    EXPECT_TRUE(empty.password.isEmpty());
}

}  // namespace
