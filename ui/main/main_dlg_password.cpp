/*
 * Checks a typed name and password against the two accounts kept on the card. The accounts are
 * read into fixed 32-byte texts, and the user is prompted only when one of these is filled in. The
 * result is returned and also left in card.cardUnlocked and card.noAccounts.
 */
#include <algorithm>
#include <optional>

#include "app/controls/translate.h"
#include "platform/core/card_entry.h"
#include "app/settings/key_database.h"
#include "platform/core/locale_text.h"
#include "platform/qt/user_prompts.h"
#include "ui/config/confirm_dlg.h"
#include "ui/main/main_dlg.h"

namespace {

// A stored account text as the user would type it; none when it is no text of the locale's character set.
std::optional<QString> TypedForm(const std::array<char, 32>& stored) {
    // A text without a zero ends at the array's end, so all 32 bytes are taken.
    const std::string bytes(stored.data(), std::find(stored.begin(), stored.end(), '\0'));
    const std::optional<std::string> text = platform::LocaleTextToUtf8(bytes);
    if (!text) return std::nullopt;
    return QString::fromStdString(*text);
}

// An empty optional equals no QString, so a stored text that can't be decoded matches nothing
// typed.
bool Matches(const QString& typed, const std::array<char, 32>& stored) { return TypedForm(stored) == typed; }

bool IsEmpty(const std::array<char, 32>& text) { return text[0] == '\0'; }

// Keeps at most 31 bytes, so a zero always ends the text: of 40 bytes the first 31 stay.
void StoreText(const std::string& bytes, std::array<char, 32>& text) {
    text.fill('\0');
    const std::string value = TextUpToZero(bytes);
    std::copy_n(value.begin(), std::min(value.size(), text.size() - 1), text.begin());
}

}  // namespace

// True doesn't imply cardUnlocked: without readable or filled-in accounts it stays false and
// noAccounts stays true. With no card root, both flags keep their earlier values.
bool CMainDlg::CheckPlaybackPassword() {
    if (card.cardRoot.empty()) return true;
    card.cardUnlocked = false;
    card.noAccounts = true;
    diskDlg.typedUserName.clear();
    diskDlg.typedPassword.clear();
    if (!ReadCardAccounts()) return true;
    // A name or a password alone is enough to bring up the prompt.
    const bool anyAccount = std::any_of(card.accountNames.begin(), card.accountNames.end(), [](auto& t) { return !IsEmpty(t); }) ||
                            std::any_of(card.accountPasswords.begin(), card.accountPasswords.end(),
                                        [](auto& t) { return !IsEmpty(t); });
    if (!anyAccount) return true;
    card.noAccounts = false;

    CConfirmDlg prompt(this, skin.icon);
    if (prompt.DoModal() != platform::kIdOk) return false;
    diskDlg.typedUserName = prompt.userName;
    diskDlg.typedPassword = prompt.password;
    // Name and password must match within the same account; a mix of the two accounts fails.
    for (size_t account = 0; account < card.accountNames.size(); ++account) {
        // An account without a password is never opened, whatever its name.
        if (!IsEmpty(card.accountPasswords[account]) && Matches(prompt.userName, card.accountNames[account]) &&
            Matches(prompt.password, card.accountPasswords[account])) {
            card.cardUnlocked = true;
            return true;
        }
    }
    platform::ShowMessageBox(Widget(), TranslateText("Password Protected! Please input right password..."), {},
                             platform::mb::kOk);
    return false;
}

bool CMainDlg::ReadCardAccounts() {
    const std::optional<std::filesystem::path> folder = platform::CardEntry(card.cardRoot, "setting");
    const std::optional<std::filesystem::path> path = folder ? platform::CardEntry(*folder, "vantor.ini") : std::nullopt;
    KeyDatabase db;
    // These failures leave the account arrays as they were, and nothing is open yet that needs
    // closing.
    if (!path || OpenKeyDatabase(db, *path) == 0) return false;
    for (int account = 0; account < 2; ++account) {
        std::string bytes;
        // A failed read gives an empty text: the template default of both keys.
        ReadKeyText(db, VtPlayerUsername, account, bytes);
        StoreText(bytes, card.accountNames[static_cast<size_t>(account)]);
        ReadKeyText(db, VtPlayerPassword, account, bytes);
        StoreText(bytes, card.accountPasswords[static_cast<size_t>(account)]);
    }
    CloseKeyDatabase(db);
    return true;
}
