#include <system_error>

#include "app/app_environment.h"
#include "app/controls/translate.h"
#include "app/settings/card_files.h"
#include "platform/core/card_entry.h"
#include "platform/core/file_replace.h"
#include "platform/qt/user_prompts.h"
#include "ui/config/base_config_dlg.h"

namespace {

namespace fs = std::filesystem;

// The folder `name` of the card folder, created when missing; nullopt (with the message shown) when it cannot be.
std::optional<fs::path> CreateCardFolder(QWidget* owner, const fs::path& parent, const std::string& name) {
    const std::optional<fs::path> folder = platform::CardEntry(parent, name);
    std::error_code error;
    if (folder && (fs::create_directory(*folder, error) || fs::is_directory(*folder, error))) return folder;
    const QString shown = QString::fromStdString((parent / name).string() + "/");
    platform::ShowMessageBox(owner, TranslateText("Cannot Create Directory: ") + shown, {}, platform::mb::kOk);
    return std::nullopt;
}

// Copies every file of `from` (not its folders) over the file of the same name in `to`; a file that cannot be
// copied is left out. The file that was there is replaced only by a complete copy.
void CopyFiles(const fs::path& from, const fs::path& to, const std::string& skippedTitle = {}) {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(from, error)) {
        std::error_code typeError;
        if (!entry.is_regular_file(typeError) || entry.path().stem() == skippedTitle) continue;
        if (const std::optional<fs::path> target = platform::CardEntry(to, entry.path().filename().string())) {
            platform::ReplaceFileWithCopy(*target, entry.path());
        }
    }
}

}  // namespace

void BaseConfigDlg::CopyPlayerToCard() {
    const fs::path root = mainDlg.CardRoot();
    if (root.empty() || ProgramFolder.folder.empty() || !mainDlg.CardStillThere()) return;
    const std::optional<fs::path> destination = CreateCardFolder(Widget(), root, "Ostrel");
    if (!destination) return;
    const fs::path program = ProgramFolder.folder;
    CopyFiles(program, *destination, "unins000");
    if (const std::optional<fs::path> language = CreateCardFolder(Widget(), *destination, "Language")) {
        CopyFiles(program / "Language", *language);
    }
    platform::OpenFolder(*destination);
}

void BaseConfigDlg::RequestGsensorReset() {
    const fs::path root = mainDlg.CardRoot();
    if (root.empty() || !mainDlg.CardStillThere()) return;
    const std::optional<fs::path> folder = cardfiles::EnsureFolder(root, "setting");
    const std::optional<fs::path> request = folder ? platform::CardEntry(*folder, "correct_g.cfg") : std::nullopt;
    if (request) platform::ReplaceFileAtomically(*request, "");
}
