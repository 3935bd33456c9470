#include <system_error>

#include "app/app_environment.h"
#include "app/controls/translate.h"
#include "platform/core/card_entry.h"
#include "platform/core/file_replace.h"
#include "platform/qt/user_prompts.h"
#include "ui/config/base_config_dlg.h"
#include "ui/config/page_card.h"

namespace {

namespace fs = std::filesystem;

// The folder `name` of the card folder `parent`, created when missing; nullopt (with the message shown) when it
// cannot be. `shown` names it for the user.
std::optional<fs::path> CreateCardFolder(QWidget* owner, const fs::path& parent, const std::string& name,
                                         const fs::path& shown) {
    const std::optional<fs::path> folder = platform::CardEntry(parent, name);
    std::error_code error;
    if (folder && (fs::create_directory(*folder, error) || fs::is_directory(*folder, error))) return folder;
    const QString text = QString::fromStdString((shown / name).string() + "/");
    platform::ShowMessageBox(owner, TranslateText("Cannot Create Directory: ") + text, {}, platform::mb::kOk);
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

// Both commands write to the card the page read its settings from, and to nothing else.
void BaseConfigDlg::CopyPlayerToCard() {
    if (!settings || ProgramFolder.folder.empty()) return;
    const platform::CardFolder& card = settings->card;
    const std::optional<platform::OpenCardFolder> opened = mainDlg.OpenCard(card);
    if (!opened) return;
    const fs::path& root = opened->Path();
    const std::optional<fs::path> destination = CreateCardFolder(Widget(), root, "Ostrel", card.Root());
    if (!destination) return;
    const fs::path onCard = card.Root() / destination->filename();
    const fs::path program = ProgramFolder.folder;
    CopyFiles(program, *destination, "unins000");
    if (const std::optional<fs::path> language = CreateCardFolder(Widget(), *destination, "Language", onCard)) {
        CopyFiles(program / "Language", *language);
    }
    if (opened->StillAtRoot()) platform::OpenFolder(onCard);
}

void BaseConfigDlg::RequestGsensorReset() {
    if (!settings) return;
    mainDlg.SaveOnCard(settings->card, SettingFileSave("correct_g.cfg", [](const auto&, const fs::path& request) {
                           return platform::ReplaceFileAtomically(request, "");
                       }));
}
