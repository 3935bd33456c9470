/*
 * Shows three fixed build strings in a panel that is hidden and shown again rather than rebuilt.
 * Initialising fills the labels and values and leaves the panel hidden; after that the toggle
 * works from shownState, not from the window's real visibility, so code that hides the panel must
 * keep the two in step.
 */
#include "ui/main/version_info.h"

#include "app/controls/player_skin.h"
#include "app/controls/translate.h"

namespace {

constexpr const char* kVersion = "V3";
constexpr const char* kModelCode = "VT2_D2";
constexpr const char* kProjectPath = "Projects\\Vantor2\\214";

// The values' face is a Chinese one that most Linux desktops lack; Qt then draws with its nearest match.
QFont ValueFont() {
    QFont font(QStringLiteral("細明體"));
    font.setPixelSize(20);
    font.setWeight(QFont::Bold);
    return font;
}

}  // namespace

CVersionInfo::CVersionInfo(platform::Window* parent) : Dialog(kTemplateId, parent) {
    Bind(kVersionText, versionText_);
    Bind(kModelText, modelText_);
    Bind(kProjectText, projectText_);
}

bool CVersionInfo::OnInitDialog() {
    // Zero font points are passed when there is no template.
    playerskin::Apply(Widget(), Template() ? Template()->fontPoints : 0);
    shownState = kHidden;
    Show(false);
    SetText(TranslateText("Version Info"));
    Item(kVersionTypeLabel).SetText(TranslateText("Version Type"));
    Item(kVersionNameLabel).SetText(TranslateText("Version Name"));
    Item(kProjectLabel).SetText(TranslateText("Version PID"));
    versionText_.SetText({});
    modelText_.SetText({});
    FillTexts();
    return true;
}

void CVersionInfo::OnCancel() {
    // Without this reset the next toggle would take the panel for shown and hide it again instead
    // of showing it.
    shownState = kHidden;
    Dialog::OnCancel();
}

void CVersionInfo::FillTexts() {
    valueFont_ = ValueFont();
    for (platform::Window* value : {&versionText_, &modelText_, &projectText_}) {
        if (value->IsCreated()) value->Widget()->setFont(valueFont_);
    }
    versionText_.SetText(QString::fromLatin1(kVersion));
    modelText_.SetText(QString::fromLatin1(kModelCode));
    projectText_.SetText(ProjectCode(QString::fromLatin1(kProjectPath)));
}

QString CVersionInfo::ProjectCode(const QString& projectPath) {
    // The 4 covers the backslash and three characters: in "Projects\Vantor2\214" the last
    // backslash is at 16, so 20 characters are kept and the last three give "P214". With no
    // backslash the index is -1 and the first three characters are used.
    const QString upToCode = projectPath.left(projectPath.lastIndexOf(QLatin1Char('\\')) + 4);
    return QLatin1Char('P') + upToCode.right(3);
}

void CVersionInfo::CentreOnParent() {
    if (!IsCreated() || !Parent() || !Parent()->IsCreated()) return;
    const QRect parent = Parent()->Rect();
    const QRect own = Rect();
    // A parent at x 100, 800 wide, has its centre at 500; a panel 300 wide then starts at 350.
    const int x = (2 * parent.x() + parent.width()) / 2 - own.width() / 2;
    const int y = (2 * parent.y() + parent.height()) / 2 - own.height() / 2;
    Move(QRect(x, y, own.width(), own.height()));
    Widget()->raise();
}

void CVersionInfo::ToggleShown() {
    if (shownState == kHidden) {
        shownState = kShown;
        CentreOnParent();
        Show(true);
    } else if (shownState == kShown) {
        shownState = kHidden;
        Show(false);
    }
}
