// The password confirmation dialog (resource 204): asks for a user name and a password before a card protected by
// player accounts is played, backed up or configured. It checks nothing itself; after OK the caller compares the
// two texts with the card's accounts.
#pragma once

#include <QIcon>
#include <QString>

#include "platform/qt/dialog.h"
#include "platform/qt/standard_controls.h"

class CConfirmDlg : public platform::Dialog {
public:
    static constexpr int kTemplateId = 204;
    static constexpr int kMaxChars = 31;
    enum Control { kUserNameEdit = 1092, kPasswordEdit = 1094, kUserNameLabel = 1135, kPasswordLabel = 1136,
                   kForgetButton = 1102 };

    // icon: the main window's, shown by the dialog too.
    CConfirmDlg(platform::Window* parent, QIcon icon);

    bool OnInitDialog() override;
    void OnOK() override;

    QString userName;
    QString password;
    bool forgetRequested = false;  // the Forget Password button stays hidden

private:
    QIcon icon_;
    platform::Edit userNameEdit_;
    platform::Edit passwordEdit_;
};
