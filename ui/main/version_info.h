// The version panel (resource 113): the build's version, model and project code, toggled by F6.
#pragma once

#include <QFont>
#include <QString>

#include "platform/qt/dialog.h"

class CVersionInfo : public platform::Dialog {
public:
    static constexpr int kTemplateId = 113;
    static constexpr int kShown = 5;
    static constexpr int kHidden = 0;
    enum Control { kVersionTypeLabel = 1120, kVersionNameLabel = 1121, kModelText = 1122, kVersionText = 1123,
                   kProjectLabel = 2345, kProjectText = 2346 };

    explicit CVersionInfo(platform::Window* parent);

    bool OnInitDialog() override;
    // The panel has no buttons: closing it, Escape or Enter only hide it, and F6 shows it again.
    void OnOK() override { OnCancel(); }
    void OnCancel() override;

    // Gives the three values their font and their texts.
    void FillTexts();
    // Places the panel, keeping its size, with its centre on the centre of its parent window.
    void CentreOnParent();
    // F6: a hidden panel is centred on its parent and shown, a shown one hidden.
    void ToggleShown();

    // "P" and the three characters that follow the last backslash of a project path.
    static QString ProjectCode(const QString& projectPath);

    int shownState = kHidden;

private:
    platform::Window versionText_;
    platform::Window modelText_;
    platform::Window projectText_;
    QFont valueFont_;
};
