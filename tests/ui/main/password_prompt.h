// Answers the playback password prompt (dialog 204) for the user.
#pragma once

#include <QLineEdit>
#include <QPushButton>
#include <array>
#include <filesystem>
#include <functional>
#include <string>

#include "app/settings/key_database.h"
#include "tests/platform_qt/qt_test_support.h"

namespace mainwindowtest {

// Types the two texts into the prompt and presses OK, or Cancel.
inline std::function<void(QWidget*)> TypeIntoPrompt(const QString& name, const QString& password, bool ok = true) {
    return [=](QWidget* prompt) {
        prompt->findChild<QLineEdit*>("1092")->setText(name);
        prompt->findChild<QLineEdit*>("1094")->setText(password);
        prompt->findChild<QPushButton*>(ok ? "1" : "2")->click();
    };
}

// The card's key database holding just these two accounts.
inline void WriteAccounts(const std::filesystem::path& cardRoot, const std::array<std::string, 2>& names,
                          const std::array<std::string, 2>& passwords) {
    std::filesystem::create_directories(cardRoot / "setting");
    KeyDatabase db;
    ASSERT_EQ(CreateKeyDatabase(db, cardRoot / "setting" / "vantor.ini", KeyTemplate()), 1);
    for (int account = 0; account < 2; ++account) {
        ASSERT_TRUE(WriteKeyText(db, VtPlayerUsername, account, names[size_t(account)]));
        ASSERT_TRUE(WriteKeyText(db, VtPlayerPassword, account, passwords[size_t(account)]));
    }
    ASSERT_EQ(CloseKeyDatabase(db), 1);
}

}  // namespace mainwindowtest
