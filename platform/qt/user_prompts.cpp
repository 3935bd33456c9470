/*
 * Shows message boxes and choosers and opens links and folders through one replaceable UserPrompts
 * object. The free functions prepare or check their arguments and then call Prompts(), which
 * returns the object given to SetPrompts or else the desktop one. OpenLink and OpenFolder both end
 * in OpenUrl, each after its own check.
 */
#include "platform/qt/user_prompts.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QUrl>
#include <atomic>

#include "platform/qt/window_constants.h"

namespace platform {

namespace {

class DesktopPrompts final : public UserPrompts {
public:
    int MessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags) override {
        QMessageBox box(IconFor(flags), caption, text, ButtonsFor(flags), owner);
        // Without this flag Qt chooses the default button itself.
        if (flags & mb::kDefaultButton2) box.setDefaultButton(SecondButton(flags));
        switch (box.exec()) {
        case QMessageBox::Ok: return kIdOk;
        case QMessageBox::Yes: return kIdYes;
        case QMessageBox::No: return kIdNo;
        // Cancel ends here, with any result not listed above.
        default: return kIdCancel;
        }
    }

    std::optional<std::filesystem::path> PickOpenFile(QWidget* owner, const QString& title,
                                                      const QString& filter) override {
        const QString file = QFileDialog::getOpenFileName(owner, title, QString(), filter);
        // Qt returns an empty name when the user cancels.
        if (file.isEmpty()) return std::nullopt;
        return std::filesystem::path(file.toStdString());
    }

    std::optional<std::filesystem::path> PickFolder(QWidget* owner, const QString& title) override {
        const QString folder = QFileDialog::getExistingDirectory(owner, title);
        if (folder.isEmpty()) return std::nullopt;
        return std::filesystem::path(folder.toStdString());
    }

    bool OpenUrl(const QString& url) override { return QDesktopServices::openUrl(QUrl(url)); }

private:
    static QMessageBox::Icon IconFor(unsigned flags) {
        switch (flags & mb::kIconMask) {
        case mb::kIconStop: return QMessageBox::Critical;
        case mb::kIconQuestion: return QMessageBox::Question;
        case mb::kIconExclamation: return QMessageBox::Warning;
        case mb::kIconInformation: return QMessageBox::Information;
        default: return QMessageBox::NoIcon;
        }
    }

    static QMessageBox::StandardButton SecondButton(unsigned flags) {
        // Must name the second button that ButtonsFor puts in the box: No beside Yes, Cancel
        // beside OK.
        return (flags & mb::kButtonMask) == mb::kYesNo ? QMessageBox::No : QMessageBox::Cancel;
    }

    static QMessageBox::StandardButtons ButtonsFor(unsigned flags) {
        switch (flags & mb::kButtonMask) {
        case mb::kOkCancel: return QMessageBox::Ok | QMessageBox::Cancel;
        case mb::kYesNo: return QMessageBox::Yes | QMessageBox::No;
        default: return QMessageBox::Ok;
        }
    }
};

DesktopPrompts desktopPrompts;
std::atomic<UserPrompts*> replacedPrompts{nullptr};  // written by tests before prompts are used
QString applicationTitle;                             // user-interface thread only

}  // namespace

UserPrompts& Prompts() {
    UserPrompts* replaced = replacedPrompts.load();
    return replaced ? *replaced : desktopPrompts;
}

// The object is not owned and must outlive its use; null brings the desktop prompts back.
void SetPrompts(UserPrompts* prompts) { replacedPrompts.store(prompts); }

void SetApplicationTitle(const QString& title) { applicationTitle = title; }

int ShowMessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags) {
    // An empty caption is replaced by the application's title.
    return Prompts().MessageBox(owner, text, caption.isEmpty() ? applicationTitle : caption, flags);
}

// Returns false without asking the desktop for anything but web and mail addresses: "readme.txt"
// has no scheme and a file address has the wrong one. Surrounding blanks are dropped before the
// strict parse.
bool OpenLink(const QString& address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != "http" && scheme != "https" && scheme != "mailto")) return false;
    return Prompts().OpenUrl(url.toString());
}

bool OpenFolder(const std::filesystem::path& folder) {
    std::error_code error;
    // With the error code, a missing or unreadable folder gives false instead of an exception.
    if (!std::filesystem::is_directory(folder, error)) return false;
    // Calls OpenUrl directly, since OpenLink refuses the file scheme.
    return Prompts().OpenUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())).toString());
}

}  // namespace platform
