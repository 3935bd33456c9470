/*
 * Turns a kind and an id into a file name such as "skin/12.png" and reads that file into an image,
 * a parsed template or raw bytes. The loaders share one lookup, which checks the override folder
 * anew at each call, so a new folder affects the next load. Nothing is cached here.
 */
#include "platform/qt/resources.h"

#include <QFile>
#include <QString>
#include <mutex>

namespace platform {

namespace {

std::mutex overrideMutex;
std::filesystem::path overrideFolder;  // guarded by overrideMutex

// The file of a resource: the override folder's copy when it has one, else the built-in one.
QString ResourceFile(const char* kind, int id, const char* extension) {
    const QString name = QString("%1/%2.%3").arg(kind).arg(id).arg(extension);
    {
        // Covers both the test and the use of the folder, since SetResourceOverrideFolder may run
        // on another thread.
        std::lock_guard lock(overrideMutex);
        if (!overrideFolder.empty()) {
            const QString path = QString::fromStdString((overrideFolder / name.toStdString()).string());
            if (QFile::exists(path)) return path;
        }
    }
    return QStringLiteral(":/") + name;
}

}  // namespace

QImage LoadBitmap(int id) {
    QImage image(ResourceFile("skin", id, "png"));
    if (image.isNull()) return image;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

std::optional<DialogTemplate> LoadDialogTemplate(int id) {
    QFile file(ResourceFile("dialogs", id, "json"));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    auto dialog = ParseDialogTemplate(file.readAll());
    // The id comes from the caller, as the file is known only by its name.
    if (dialog) dialog->id = id;
    return dialog;
}

std::optional<QByteArray> LoadPageTemplate(int id) {
    QFile file(ResourceFile("map", id, "htm"));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

void SetResourceOverrideFolder(const std::filesystem::path& folder) {
    std::lock_guard lock(overrideMutex);
    overrideFolder = folder;
}

}  // namespace platform
