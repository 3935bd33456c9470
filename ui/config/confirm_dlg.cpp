/*
 * Two public texts serve as both input and output: the caller may fill them before the dialog
 * opens, and pressing OK replaces them with what the edits hold.
 */
#include "ui/config/confirm_dlg.h"

#include <utility>

#include "app/controls/player_skin.h"
#include "app/controls/translate.h"

CConfirmDlg::CConfirmDlg(platform::Window* parent, QIcon icon) : Dialog(kTemplateId, parent), icon_(std::move(icon)) {
    Bind(kUserNameEdit, userNameEdit_);
    Bind(kPasswordEdit, passwordEdit_);
}

bool CConfirmDlg::OnInitDialog() {
    playerskin::Apply(Widget(), Template() ? Template()->fontPoints : 0);
    userNameEdit_.SetText(userName);
    passwordEdit_.SetText(password);
    userNameEdit_.SetLimitText(kMaxChars);
    passwordEdit_.SetLimitText(kMaxChars);
    if (!icon_.isNull()) Widget()->setWindowIcon(icon_);
    SetText(TranslateText("Confirm Password"));
    Item(platform::kIdOk).SetText(TranslateText("OK"));
    Item(platform::kIdCancel).SetText(TranslateText("Cancel"));
    Item(kUserNameLabel).SetText(TranslateText("UserName"));
    Item(kPasswordLabel).SetText(TranslateText("Password"));
    Item(kForgetButton).Show(false);
    return true;
}

// The texts are taken before the base class handles OK, so the caller finds them filled once the
// dialog has closed.
void CConfirmDlg::OnOK() {
    userName = userNameEdit_.Text();
    password = passwordEdit_.Text();
    Dialog::OnOK();
}
