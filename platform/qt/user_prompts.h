// What the program asks of the user and the desktop: message boxes, file and folder pickers, opening links.
// Everything goes through one replaceable object, so that tests answer for the user.
#pragma once

#include <QString>
#include <QWidget>
#include <filesystem>
#include <optional>

namespace platform {

class UserPrompts {
public:
    virtual ~UserPrompts() = default;
    // Returns the id of the button pressed (kIdOk, kIdCancel, kIdYes, kIdNo); flags from namespace mb.
    virtual int MessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags) = 0;
    // filter as "Backup File (*.sd)"; nullopt when cancelled.
    virtual std::optional<std::filesystem::path> PickOpenFile(QWidget* owner, const QString& title,
                                                              const QString& filter) = 0;
    virtual std::optional<std::filesystem::path> PickFolder(QWidget* owner, const QString& title) = 0;
    // Called only for what OpenLink and OpenFolder let through.
    virtual bool OpenUrl(const QString& url) = 0;
};

// The prompts in use: the desktop's own unless replaced.
UserPrompts& Prompts();
// Replaces the prompts for the whole process (tests); nullptr restores the desktop's.
void SetPrompts(UserPrompts* prompts);

// The caption of message boxes shown without one.
void SetApplicationTitle(const QString& title);

// A message box whose empty caption becomes the application title.
int ShowMessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned flags);

// Opens a web or mail address (http, https, mailto); anything else, files and programs included, is refused.
bool OpenLink(const QString& address);

// Shows an existing folder in the desktop's file manager; anything that is not a folder is refused.
bool OpenFolder(const std::filesystem::path& folder);

}  // namespace platform
