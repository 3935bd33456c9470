/*
 * Takes a map key from the user and writes the map page that carries it into the program folder.
 * OnOK reads and cuts the key, WriteMapPageWithKey puts it percent-encoded into the page template,
 * and WithCrLf sets the line ends as the last step before the file is replaced. The map type
 * setting follows only after the page was written.
 */
#include "ui/storage/gen_gmap_key.h"

#include "app/app_environment.h"
#include "app/controls/player_skin.h"
#include "app/controls/translate.h"
#include "platform/core/file_replace.h"
#include "platform/core/folder_path.h"
#include "platform/core/locale_text.h"
#include "platform/qt/resources.h"
#include "platform/qt/user_prompts.h"

namespace {

constexpr std::string_view kVersionMark = "v=3.";
// The mark counts only when it starts more than this many bytes before the template's end.
constexpr size_t kMarkTail = 16;
constexpr const char* kPageName = "mapdlg_google.htm";

bool KeptInAddress(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

std::string PercentEncoded(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : bytes) {
        // Unsigned, because a negative char would shift to a negative index into kHex: the byte
        // 0xE9 has to give "%E9".
        const auto byte = static_cast<unsigned char>(c);
        if (KeptInAddress(c)) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0xF];
        }
    }
    return encoded;
}

// Expects bare LF ends; a CR LF would come out as CR CR LF.
std::string WithCrLf(std::string_view text) {
    std::string converted;
    converted.reserve(text.size() + text.size() / 16);
    for (const char c : text) {
        if (c == '\n') converted += '\r';
        converted += c;
    }
    return converted;
}

}  // namespace

bool WriteMapPageWithKey(int resourceId, const std::filesystem::path& file, const std::string& key) {
    const std::optional<QByteArray> page = platform::LoadPageTemplate(resourceId);
    if (!page) return false;
    std::string text = page->toStdString();
    // Adding kMarkTail to i rather than subtracting it from the size keeps a text shorter than 16
    // bytes from wrapping round to a huge limit.
    for (size_t i = 0; i + kMarkTail < text.size(); ++i) {
        if (text.compare(i, kVersionMark.size(), kVersionMark) == 0) {
            text.insert(i, "key=" + PercentEncoded(key) + "&");
            // Needed for more than speed: the insertion pushes the mark forward, and the loop
            // would meet it again and insert without end.
            break;
        }
    }
    return platform::ReplaceFileAtomically(file, WithCrLf(text));
}

CGenGMapKey::CGenGMapKey(platform::Window* parent) : Dialog(kTemplateId, parent) {}

bool CGenGMapKey::OnInitDialog() {
    playerskin::Apply(Widget(), Template() ? Template()->fontPoints : 0);
    SetText(TranslateText("Input Google Map Key"));
    Item(kKeyLabel).SetText(TranslateText("Google Map Key : "));
    Item(platform::kIdOk).SetText(TranslateText("OK"));
    Item(platform::kIdCancel).SetText(TranslateText("Cancel"));
    return true;
}

void CGenGMapKey::OnOK() {
    const std::string path = ProgramFolderPath(kPageName);
    // Cut after the conversion, so that the limit of 63 counts locale bytes; percent-encoding can
    // later make up to 189 of them.
    const std::string key =
        platform::Utf8ToLocaleText(Item(kKeyEdit).Text().toStdString()).substr(0, kMaxKeyBytes);
    // A folder that cannot be made shows as a failed write below.
    platform::CreateFolderPath(path);
    if (key.empty()) {
        platform::ShowMessageBox(Widget(), TranslateText("Please input Google Map Key."), {}, platform::mb::kOk);
        return;
    }
    if (WriteMapPageWithKey(kPageTemplateId, path, key)) {
        WriteConfigString("UsedMapType", "1");
        platform::ShowMessageBox(Widget(), TranslateText("Import Google Map key Successfully, please restart the program."),
                                 {}, platform::mb::kOk | platform::mb::kIconInformation);
    } else {
        platform::ShowMessageBox(Widget(), TranslateText("Import Google Map key Fail."), {}, platform::mb::kOk);
    }
    // Reached after a failed write too; only an empty key keeps the dialog open.
    EndDialog(platform::kIdOk);
}
