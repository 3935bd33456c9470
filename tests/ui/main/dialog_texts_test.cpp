// Every static text and list column of every dialog template fits its control in the font it is drawn with, with
// the texts the dialogs set themselves (English). Each template's dialog is made in a known state: the main window
// on a card with recordings, its source dialog, backup folder manager, version panel and control bar, the format
// tool on that card, the settings dialog with every page, the password prompt, the map-key import and the Wi-Fi
// dialog.
#include <QDir>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <algorithm>
#include <cmath>
#include <map>

#include "app/controls/label.h"
#include "platform/qt/resources.h"
#include "tests/ui/main/card_drive_fixture.h"
#include "ui/config/confirm_dlg.h"
#include "ui/config/tab_config_dlg.h"
#include "ui/config/wifi_config_dlg.h"
#include "ui/storage/format_dlg.h"
#include "ui/storage/gen_gmap_key.h"

namespace mainwindowtest {
namespace {

using platform::ControlKind;
using platform::ControlTemplate;

QString Describe(const platform::Dialog& dialog, const ControlTemplate& control, const QString& text, QSize needed,
                 QSize room) {
    return QString("dialog %1, control %2: \"%3\" needs %4 x %5 pixels, has %6 x %7")
        .arg(dialog.TemplateId())
        .arg(control.id)
        .arg(text)
        .arg(needed.width())
        .arg(needed.height())
        .arg(room.width())
        .arg(room.height());
}

// A static text, in the font and wrapping it is drawn with: no wider than its control, and in no more lines than
// its height shows (a control a little less than a line high still shows its one line).
std::optional<QString> StaticCut(const platform::Dialog& dialog, const ControlTemplate& control,
                                 platform::Window& window) {
    const QString text = window.Text();
    if (text.isEmpty()) return std::nullopt;
    QWidget* widget = window.Widget();
    const auto* label = dynamic_cast<const CLabel*>(&window);
    const auto* plain = qobject_cast<const QLabel*>(widget);
    const QFontMetrics metrics(label ? label->Font() : widget->font());
    const bool wraps = plain ? plain->wordWrap() : !control.HasStyle("leftnowordwrap") && !control.HasStyle("centerimage");
    const QRect room = plain ? plain->contentsRect() : widget->rect();
    const QRect needed = metrics.boundingRect(QRect(0, 0, room.width(), 100 * metrics.lineSpacing()),
                                              Qt::AlignLeft | Qt::AlignTop | (wraps ? Qt::TextWordWrap : 0), text);
    const int lines = std::max(1, int(std::lround(double(needed.height()) / metrics.lineSpacing())));
    const int shownLines = std::max(1, 1 + (room.height() - metrics.height()) / metrics.lineSpacing());
    if (needed.width() <= room.width() && lines <= shownLines) return std::nullopt;
    return Describe(dialog, control, text, needed.size(), room.size());
}

// A list's column heads and the cells of its rows, each within its column as the list draws them.
std::vector<QString> ListCuts(const platform::Dialog& dialog, const ControlTemplate& control, QTreeWidget& list) {
    std::vector<QString> cuts;
    QHeaderView* header = list.header();
    for (int column = 0; column < list.columnCount(); ++column) {
        const int width = list.columnWidth(column);
        const QString head = list.headerItem()->text(column);
        const int headNeeds = header->sectionSizeHint(column);
        if (!list.isHeaderHidden() && headNeeds > width) cuts.push_back(Describe(dialog, control, head, {headNeeds, 0}, {width, 0}));
        for (int row = 0; row < list.topLevelItemCount(); ++row) {
            const QModelIndex index = list.model()->index(row, column);
            QStyleOptionViewItem option;
            option.initFrom(&list);
            option.font = list.font();
            const QSize needed = list.itemDelegate()->sizeHint(option, index);
            if (needed.width() > width) cuts.push_back(Describe(dialog, control, index.data().toString(), needed, {width, 0}));
        }
    }
    return cuts;
}

std::vector<QString> CutTexts(const platform::Dialog& dialog) {
    std::vector<QString> cuts;
    const std::vector<platform::Window*> windows = dialog.Controls();
    const std::vector<ControlTemplate>& controls = dialog.Template()->controls;
    for (size_t i = 0; i < controls.size() && i < windows.size(); ++i) {
        const ControlTemplate& control = controls[i];
        QWidget* widget = windows[i]->Widget();
        // Hidden controls, and those placed outside the dialog, show nothing.
        if (!widget || widget->isHidden() || !widget->geometry().intersects(widget->parentWidget()->rect())) continue;
        if (control.kind == ControlKind::Static) {
            if (const std::optional<QString> cut = StaticCut(dialog, control, *windows[i])) cuts.push_back(*cut);
        }
        if (auto* list = qobject_cast<QTreeWidget*>(widget)) {
            for (const QString& listCut : ListCuts(dialog, control, *list)) cuts.push_back(listCut);
        }
    }
    return cuts;
}

bool HoldsText(const platform::DialogTemplate& dialog) {
    for (const ControlTemplate& control : dialog.controls) {
        if (control.kind == ControlKind::Static || control.kind == ControlKind::List) return true;
    }
    return false;
}

class DialogTextsTest : public CardDriveTest {
protected:
    // Every dialog with texts, made in a known state, by template id.
    std::map<int, platform::Dialog*> MakeDialogs() {
        MountCard(80 * kMiB);
        InsertCardImage(2);
        platform::SetPrompts(&prompts_);
        CMainDlg& main = StartBesideTheTree();
        EXPECT_TRUE(main.OpenSourcePath(CardRootText()));
        main.ShowBrowserView(true);  // the record list and the settings list
        std::map<int, platform::Dialog*> dialogs;
        for (platform::Dialog* dialog : std::initializer_list<platform::Dialog*>{
                 &main, &main.diskDlg, &main.versionInfo, &main.videoCtrlPanel, &main.ctrlPanel}) {
            dialogs[dialog->TemplateId()] = dialog;
        }
        main.OnFileManagerButton();
        dialogs[FileManager::kTemplateId] = &main.fileManager;

        formatTool_.emplace(&main, main);
        EXPECT_TRUE(formatTool_->Create());
        formatTool_->OnDropdownRemovableCombo();
        formatTool_->removableCombo.SetCurSel(0);
        formatTool_->OnSelchangeRemovableCombo();
        dialogs[CFormatDlg::kTemplateId] = &*formatTool_;

        for (const char* page : {"Corner", "Camera", "BeepVoice", "Mobileye", "3G", "WiFi", "PlaySetting"})
            WriteConfigString(std::string(page) + "_Configuration", "1");
        settings_.emplace(main, &main);
        settings_->drivePath = CardRootText();
        EXPECT_TRUE(settings_->Create());
        dialogs[TabConfigDlg::kTemplateId] = &*settings_;
        for (const auto& page : settings_->pages) dialogs[page->TemplateId()] = page.get();

        wifiRecord_.emplace(&main);
        wifi_.emplace(CWiFiConfigDlg::kDialogTemplateId, &main, main);
        wifi_->settings = &*wifiRecord_;
        EXPECT_TRUE(wifi_->Create());
        dialogs[CWiFiConfigDlg::kDialogTemplateId] = &*wifi_;
        confirm_.emplace(&main, main.Icon());
        EXPECT_TRUE(confirm_->Create());
        dialogs[CConfirmDlg::kTemplateId] = &*confirm_;
        mapKey_.emplace(&main);
        EXPECT_TRUE(mapKey_->Create());
        dialogs[mapKey_->TemplateId()] = &*mapKey_;
        qttest::ProcessPending();
        return dialogs;
    }

    void TearDown() override {
        for (platform::Dialog* dialog : std::initializer_list<platform::Dialog*>{
                 mapKey_ ? &*mapKey_ : nullptr, confirm_ ? &*confirm_ : nullptr, wifi_ ? &*wifi_ : nullptr,
                 settings_ ? &*settings_ : nullptr, formatTool_ ? &*formatTool_ : nullptr}) {
            if (dialog) dialog->DestroyWindow();
        }
    }

    qttest::FakePrompts prompts_;
    std::optional<CFormatDlg> formatTool_;
    std::optional<TabConfigDlg> settings_;
    std::optional<SettingsRecord> wifiRecord_;
    std::optional<CWiFiConfigDlg> wifi_;
    std::optional<CConfirmDlg> confirm_;
    std::optional<CGenGMapKey> mapKey_;
};

TEST_F(DialogTextsTest, EveryStaticTextAndListColumnFitsItsControl) {
    const std::map<int, platform::Dialog*> dialogs = MakeDialogs();
    const QStringList files = QDir(":/dialogs").entryList({"*.json"}, QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty());
    for (const QString& file : files) {
        const int id = file.chopped(5).toInt();
        SCOPED_TRACE(file.toStdString());
        const std::optional<platform::DialogTemplate> dialogTemplate = platform::LoadDialogTemplate(id);
        ASSERT_TRUE(dialogTemplate.has_value());
        const auto made = dialogs.find(id);
        if (made == dialogs.end()) {
            EXPECT_FALSE(HoldsText(*dialogTemplate)) << "a template with texts needs its dialog made here";
            continue;
        }
        for (const QString& cut : CutTexts(*made->second)) ADD_FAILURE() << cut.toStdString();
    }
}

}  // namespace
}  // namespace mainwindowtest
