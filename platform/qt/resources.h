// The program's built-in resources: dialog templates, skin bitmaps and page templates by resource id.
#pragma once

#include <QByteArray>
#include <QImage>
#include <filesystem>
#include <optional>

#include "platform/qt/dialog_template.h"

namespace platform {

// The bitmap of that id, or a null image when there is none.
QImage LoadBitmap(int id);
std::optional<DialogTemplate> LoadDialogTemplate(int id);
// The bytes of the page template of that id as they are stored; nullopt when there is none.
std::optional<QByteArray> LoadPageTemplate(int id);

// A folder searched before the built-in resources (its "skin", "dialogs" and "map" sub-folders); empty to stop.
// Tests use it for templates of their own.
void SetResourceOverrideFolder(const std::filesystem::path& folder);

}  // namespace platform
