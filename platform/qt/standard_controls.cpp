/*
 * Creates Qt widgets from dialog templates and drives them through thin typed wrappers.
 * CreateStandardControl picks the widget class and applies the template's styles; the wrappers
 * keep no widget state of their own but cast the bound widget at each call, so an unbound or
 * differently typed widget makes a setter do nothing and a getter return a neutral value. Settings
 * that later calls depend on live in the widget itself: the insert policy of a combo box, and the
 * check box and notified row properties of a list. Several setters block signals so that changes
 * made by the program do not look like the user's.
 */
#include "platform/qt/standard_controls.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QValidator>
#include <algorithm>

#include "platform/qt/resources.h"
#include "platform/qt/window_constants.h"

namespace platform {

namespace {

// The later test wins, so a control with both "center" and "right" is right-aligned. A
// "centerimage" label is centred vertically and kept to one line, while other labels start at the
// top and wrap unless "leftnowordwrap" is set.
QLabel* MakeStatic(const ControlTemplate& control, QWidget* parent) {
    auto* label = new QLabel(control.caption, parent);
    Qt::Alignment alignment = Qt::AlignLeft;
    if (control.HasStyle("center")) alignment = Qt::AlignHCenter;
    if (control.HasStyle("right")) alignment = Qt::AlignRight;
    label->setAlignment(alignment | (control.HasStyle("centerimage") ? Qt::AlignVCenter : Qt::AlignTop));
    label->setWordWrap(!control.HasStyle("leftnowordwrap") && !control.HasStyle("centerimage"));
    return label;
}

QTreeWidget* MakeList(const ControlTemplate& control, QWidget* parent) {
    auto* list = new QTreeWidget(parent);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    // A new tree widget starts with one column; clearing it lets InsertColumn count from 0.
    list->setColumnCount(0);
    list->setHeaderHidden(control.HasStyle("noheader"));
    list->header()->setSectionsClickable(true);
    list->setSelectionMode(control.HasStyle("singlesel") ? QAbstractItemView::SingleSelection
                                                         : QAbstractItemView::ExtendedSelection);
    return list;
}

// What an edit takes as the user types or pastes: letters turned to lower case, or decimal digits only.
class EditCharacters final : public QValidator {
public:
    EditCharacters(bool lowerCase, bool digitsOnly, QObject* parent)
        : QValidator(parent), lowerCase_(lowerCase), digitsOnly_(digitsOnly) {}

    // Runs on the whole text after each edit, not on the new character alone: pasting "12a" into a
    // digits-only field makes the result Invalid and the line edit refuses the paste. Lower-casing
    // rewrites the input in place instead of refusing it. Empty text is acceptable in both modes,
    // so the field can be cleared.
    State validate(QString& input, int&) const override {
        if (digitsOnly_ && std::any_of(input.begin(), input.end(), [](QChar c) { return c < u'0' || c > u'9'; })) {
            return Invalid;
        }
        if (lowerCase_) input = input.toLower();
        return Acceptable;
    }

private:
    bool lowerCase_;
    bool digitsOnly_;
};

// Gives null both for a null widget and for one of another class, which is why callers test the
// result. Subclasses match too: a TabStrip is found as a QTabBar.
template <typename T>
T* As(const Window& window) {
    return qobject_cast<T*>(window.Widget());
}

// Reports mouse presses on a list's rows to its dialog and keeps them (and drags) from the list itself.
class ListClickFilter final : public QObject {
public:
    static constexpr char kName[] = "listClickFilter";

    // The view owns the filter through the parent link, but list_ is only a reference, so the
    // ListCtrl must stay alive and in place while the filter is installed.
    ListClickFilter(ListCtrl& list, QTreeWidget* view) : QObject(view), list_(list), view_(view) { setObjectName(kName); }

    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type type = event->type();
        // Releases and moves with a button held are swallowed along with the presses; otherwise
        // the list could still act on part of a click or start a drag selection. Moves without a
        // button pass through, as do keys and painting.
        if (type == QEvent::MouseButtonRelease) return true;
        if (type == QEvent::MouseMove) return static_cast<QMouseEvent*>(event)->buttons() != Qt::NoButton;
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) return false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        int code = notify::kClick;
        // The right button is tested first, so a right double click counts as another right click.
        // The second press of a left double click arrives as its own event type and is reported as
        // kDoubleClick after the kClick of the first press.
        if (mouse->button() == Qt::RightButton) code = notify::kRightClick;
        else if (type == QEvent::MouseButtonDblClick) code = notify::kDoubleClick;
        QTreeWidgetItem* item = view_->itemAt(mouse->position().toPoint());
        // Stored before NotifyParent, so that the dialog's handler can already read it through
        // NotifiedRow.
        view_->setProperty(kNotifiedRowProperty, item ? view_->indexOfTopLevelItem(item) : -1);
        // The swallowed press would have given the list the focus; without this, keys would go on
        // to the previously focused control.
        view_->setFocus(Qt::MouseFocusReason);
        list_.NotifyParent(code);
        return true;
    }

private:
    ListCtrl& list_;
    QTreeWidget* view_;
};

}  // namespace

// The signal comes before the base call, so items added by a directly connected slot are there
// when the popup is measured and shown.
void DropDownList::showPopup() {
    emit aboutToDropDown();
    QComboBox::showPopup();
}

// Runs the base layout first and then corrects the arrows it has placed. In a control 200 high
// with tabs 24 high, each arrow is moved to the top and cut to 24, keeping its horizontal place
// and width.
void TabStrip::tabLayoutChange() {
    QTabBar::tabLayoutChange();
    // The bar lays its scroll arrows out over its whole height, which here is the whole control.
    if (count() == 0) return;
    const int rowHeight = tabRect(0).height();
    for (QToolButton* arrow : findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        QRect place = arrow->geometry();
        place.setTop(0);
        place.setHeight(rowHeight);
        arrow->setGeometry(place);
    }
}

// The returned widget belongs to parent. Styles are read only here, so a template changed later
// has no effect on a widget already made.
QWidget* CreateStandardControl(const ControlTemplate& control, QWidget* parent) {
    switch (control.kind) {
    case ControlKind::Button: return new QPushButton(control.caption, parent);
    case ControlKind::CheckBox: {
        auto* check = new QCheckBox(control.caption, parent);
        if (control.HasStyle("lefttext")) check->setLayoutDirection(Qt::RightToLeft);
        return check;
    }
    case ControlKind::Radio: {
        auto* radio = new QRadioButton(control.caption, parent);
        // Qt would otherwise treat all radio buttons under one parent as a single group and clear
        // one group when another is used.
        radio->setAutoExclusive(false);  // the dialog keeps its own groups
        return radio;
    }
    case ControlKind::Edit: {
        auto* edit = new QLineEdit(control.caption, parent);
        edit->setReadOnly(control.HasStyle("readonly"));
        if (control.HasStyle("password")) edit->setEchoMode(QLineEdit::Password);
        const bool lowerCase = control.HasStyle("lowercase");
        const bool digitsOnly = control.HasStyle("number");
        // The validator is a child of the edit and goes with it; an edit with neither style gets
        // none and takes any text.
        if (lowerCase || digitsOnly) edit->setValidator(new EditCharacters(lowerCase, digitsOnly, edit));
        return edit;
    }
    case ControlKind::Static: return MakeStatic(control, parent);
    case ControlKind::Picture: {
        auto* picture = new QLabel(parent);
        // A picture's caption is its bitmap id: "131" loads bitmap 131. A caption that is not a
        // number reads as 0, and a bitmap that cannot be loaded leaves the label empty.
        picture->setPixmap(QPixmap::fromImage(LoadBitmap(control.caption.toInt())));
        return picture;
    }
    case ControlKind::GroupBox: return new QGroupBox(control.caption, parent);
    case ControlKind::ComboBox: {
        auto* combo = new DropDownList(parent);
        // Qt applies this policy only to text the user enters, so here it serves as a mark that
        // AddString reads to sort by itself.
        if (control.HasStyle("sort")) combo->setInsertPolicy(QComboBox::InsertAlphabetically);
        return combo;
    }
    case ControlKind::List: return MakeList(control, parent);
    case ControlKind::Progress: {
        auto* progress = new QProgressBar(parent);
        progress->setRange(0, 100);
        progress->setValue(0);
        progress->setTextVisible(false);
        return progress;
    }
    case ControlKind::Slider:
        return new QSlider(control.HasStyle("vertical") ? Qt::Vertical : Qt::Horizontal, parent);
    case ControlKind::DateTime: return new DateTimePicker(parent);
    case ControlKind::Tab: {
        auto* tabs = new TabStrip(parent);
        tabs->setExpanding(false);
        return tabs;
    }
    case ControlKind::Custom: break;
    }
    return new QWidget(parent);
}

// Keep the chain of classes in step with WidgetText, or text set here could not be read back.
// Widgets of other classes, such as lists, keep the text as their window title. The widget must
// not be null, since the last branch uses it untested.
void SetWidgetText(QWidget* widget, const QString& text) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) button->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(widget)) label->setText(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(widget)) group->setTitle(text);
    else widget->setWindowTitle(text);
}

QString WidgetText(QWidget* widget) {
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
    if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title();
    return widget->windowTitle();
}

void Button::SetCheck(bool checked) {
    if (auto* button = As<QAbstractButton>(*this)) {
        // Must come first: Qt ignores setChecked on a button that is not checkable, and push
        // buttons are not by default.
        button->setCheckable(true);
        button->setChecked(checked);
    }
}

bool Button::GetCheck() const {
    auto* button = As<QAbstractButton>(*this);
    return button && button->isChecked();
}

QComboBox* ComboBox::Combo() const { return As<QComboBox>(*this); }

void Edit::SetLimitText(int characters) {
    // Text already in the edit is cut to the new limit as well.
    if (auto* edit = As<QLineEdit>(*this)) edit->setMaxLength(characters);
}

int ComboBox::AddString(const QString& text) {
    QComboBox* combo = Combo();
    if (!combo) return -1;
    if (combo->insertPolicy() != QComboBox::InsertAlphabetically) {
        combo->addItem(text);
        return combo->count() - 1;
    }
    int index = 0;
    // Finds the first item that sorts after the text, ignoring case: adding "banana" to "Apple",
    // "Cherry" passes index 0, stops at 1 and inserts there. An equal item is passed too, so
    // duplicates keep the order they were added in. The items must already be sorted for this to
    // hold.
    while (index < combo->count() && QString::compare(combo->itemText(index), text, Qt::CaseInsensitive) <= 0) {
        ++index;
    }
    combo->insertItem(index, text);
    return index;
}

void ComboBox::ResetContent() {
    if (QComboBox* combo = Combo()) combo->clear();
}

int ComboBox::GetCount() const { return Combo() ? Combo()->count() : 0; }

void ComboBox::SetCurSel(int index) {
    // An index outside the list clears the selection, just as -1 does.
    if (QComboBox* combo = Combo()) combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

int ComboBox::GetCurSel() const { return Combo() ? Combo()->currentIndex() : -1; }

QString ComboBox::GetLBText(int index) const { return Combo() ? Combo()->itemText(index) : QString(); }

void ComboBox::SetItemData(int index, intptr_t data) {
    if (QComboBox* combo = Combo()) combo->setItemData(index, QVariant::fromValue<qintptr>(data));
}

intptr_t ComboBox::GetItemData(int index) const {
    // An item without data, or an index outside the list, gives an empty variant, which reads as
    // 0.
    return Combo() ? Combo()->itemData(index).value<qintptr>() : 0;
}

void ListCtrl::InsertColumn(int column, const QString& title, int width) {
    auto* list = As<QTreeWidget>(*this);
    if (!list || column < 0) return;
    const int count = list->columnCount();
    QStringList titles;
    for (int i = 0; i < count; ++i) titles << list->headerItem()->text(i);
    // A position past the end means append: with titles A and B, position 1 gives A, new, B, and
    // position 7 gives A, B, new.
    titles.insert(std::min(column, count), title);
    list->setColumnCount(count + 1);
    list->setHeaderLabels(titles);
    list->setColumnWidth(std::min(column, count), width);
}

// The tree widget can only drop columns from its end, so titles and widths are collected without
// the deleted column, cell texts move one place left, and the last column is then cut off.
// Deleting column 1 of A, B, C copies C's texts into column 1 and removes column 2. Item data and
// check marks stay in column 0, even when column 0 is the one deleted.
void ListCtrl::DeleteColumn(int column) {
    auto* list = As<QTreeWidget>(*this);
    if (!list || column < 0 || column >= list->columnCount()) return;
    const int count = list->columnCount();
    QStringList titles;
    std::vector<int> widths;
    for (int i = 0; i < count; ++i) {
        if (i == column) continue;
        titles << list->headerItem()->text(i);
        widths.push_back(list->columnWidth(i));
    }
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        for (int i = column; i + 1 < count; ++i) item->setText(i, item->text(i + 1));
    }
    list->setColumnCount(count - 1);
    list->setHeaderLabels(titles);
    for (size_t i = 0; i < widths.size(); ++i) list->setColumnWidth(static_cast<int>(i), widths[i]);
}

int ListCtrl::GetColumnWidth(int column) const {
    auto* list = As<QTreeWidget>(*this);
    return list && column >= 0 && column < list->columnCount() ? list->columnWidth(column) : 0;
}

int ListCtrl::InsertItem(int row, const QString& text) { return InsertRow(row, QStringList{text}, 0); }

int ListCtrl::InsertRow(int row, const QStringList& cells, uintptr_t data) {
    auto* list = As<QTreeWidget>(*this);
    if (!list) return -1;
    // A row below 0 goes to the top and one past the end is appended; the clamped row is what the
    // caller gets back.
    row = std::clamp(row, 0, list->topLevelItemCount());
    auto* item = new QTreeWidgetItem(cells);
    // Kept in column 0 under its own role, apart from text and check state, where GetItemData
    // looks for it.
    item->setData(0, Qt::UserRole, QVariant::fromValue<quintptr>(data));
    // The mark left by SetCheckBoxes gives rows added later their boxes too.
    if (list->property("checkBoxes").toBool()) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    list->insertTopLevelItem(row, item);
    return row;
}

QString ListCtrl::GetItemText(int row, int column) const {
    auto* list = As<QTreeWidget>(*this);
    QTreeWidgetItem* item = list ? list->topLevelItem(row) : nullptr;
    return item ? item->text(column) : QString();
}

uintptr_t ListCtrl::GetItemData(int row) const {
    auto* list = As<QTreeWidget>(*this);
    QTreeWidgetItem* item = list ? list->topLevelItem(row) : nullptr;
    return item ? item->data(0, Qt::UserRole).value<quintptr>() : 0;
}

void ListCtrl::SetTextColor(const QColor& colour) {
    auto* list = As<QTreeWidget>(*this);
    if (!list) return;
    // Only the normal text colour changes; selected rows are drawn with the palette's separate
    // highlighted text colour.
    QPalette palette = list->palette();
    palette.setColor(QPalette::Text, colour);
    list->setPalette(palette);
}

int ListCtrl::GetItemCount() const {
    auto* list = As<QTreeWidget>(*this);
    return list ? list->topLevelItemCount() : 0;
}

void ListCtrl::DeleteAllItems() {
    if (auto* list = As<QTreeWidget>(*this)) list->clear();
}

// Showing the boxes unticks every row, even when they were shown already.
void ListCtrl::SetCheckBoxes(bool shown) {
    auto* list = As<QTreeWidget>(*this);
    if (!list) return;
    list->setProperty("checkBoxes", shown);
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = list->topLevelItem(row);
        if (shown) {
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(0, Qt::Unchecked);
        } else {
            item->setFlags(item->flags() & ~Qt::ItemIsUserCheckable);
            // A box is drawn as long as the item holds a check state, so clearing the flag alone
            // would leave it visible.
            item->setData(0, Qt::CheckStateRole, QVariant());
        }
    }
}

void ListCtrl::SetCheck(int row, bool checked) {
    auto* list = As<QTreeWidget>(*this);
    QTreeWidgetItem* item = list ? list->topLevelItem(row) : nullptr;
    // Without the property test, setting a state would make a box appear in a list that shows
    // none.
    if (item && list->property("checkBoxes").toBool()) item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

bool ListCtrl::GetCheck(int row) const {
    auto* list = As<QTreeWidget>(*this);
    QTreeWidgetItem* item = list ? list->topLevelItem(row) : nullptr;
    return item && item->checkState(0) == Qt::Checked;
}

void ListCtrl::SetMultipleSelection(bool multiple) {
    if (auto* list = As<QTreeWidget>(*this)) {
        list->setSelectionMode(multiple ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    }
}

void ListCtrl::SetSelected(int row, bool selected) {
    auto* list = As<QTreeWidget>(*this);
    if (!list) return;
    if (QTreeWidgetItem* item = list->topLevelItem(row)) item->setSelected(selected);
}

// Changes the selection in one step and leaves the current row, from which the keys move, where it
// was. A row outside the list counts as -1.
void ListCtrl::SelectOnly(int row) {
    auto* list = As<QTreeWidget>(*this);
    if (!list) return;
    QTreeWidgetItem* item = list->topLevelItem(row);
    if (!item) {
        list->clearSelection();
        return;
    }
    list->selectionModel()->select(list->indexFromItem(item),
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool ListCtrl::IsSelected(int row) const {
    auto* list = As<QTreeWidget>(*this);
    QTreeWidgetItem* item = list ? list->topLevelItem(row) : nullptr;
    return item && item->isSelected();
}

// Gives the lowest selected row, whatever order the rows were selected in.
int ListCtrl::FirstSelected() const {
    for (int row = 0; row < GetItemCount(); ++row) {
        if (IsSelected(row)) return row;
    }
    return -1;
}

int ListCtrl::GetSelectedCount() const {
    auto* list = As<QTreeWidget>(*this);
    // Counts rows rather than cells, so a selected row with three columns counts once.
    return list ? static_cast<int>(list->selectionModel()->selectedRows().size()) : 0;
}

void ListCtrl::ReportClicksOnly(bool reportOnly) {
    auto* list = As<QTreeWidget>(*this);
    if (!list) return;
    // Found by name: the filter has no meta-object of its own, so a typed search would match any child.
    QObject* filter = list->findChild<QObject*>(ListClickFilter::kName, Qt::FindDirectChildrenOnly);
    // Mouse events go to the viewport, so the filter is installed there, yet it is a child of the
    // list, where the search above finds it. A repeated call therefore adds no second filter.
    if (reportOnly && !filter) list->viewport()->installEventFilter(new ListClickFilter(*this, list));
    // Qt takes a destroyed filter off the viewport by itself.
    if (!reportOnly && filter) delete filter;
}

int ListCtrl::NotifiedRow() const {
    auto* list = As<QTreeWidget>(*this);
    // Before the first notification the property is unset and reads as 0, not -1.
    return list ? list->property(kNotifiedRowProperty).toInt() : -1;
}

int ListCtrl::NotifiedColumn() const {
    auto* list = As<QTreeWidget>(*this);
    return list ? list->property(kNotifiedColumnProperty).toInt() : -1;
}

void ListCtrl::EnsureVisible(int row) {
    auto* list = As<QTreeWidget>(*this);
    if (!list) return;
    if (QTreeWidgetItem* item = list->topLevelItem(row)) list->scrollToItem(item);
}

void ProgressCtrl::SetRange(int minimum, int maximum) {
    // A maximum below the minimum is raised to it, which also keeps the bounds in order for the
    // clamp in SetPos.
    if (auto* bar = As<QProgressBar>(*this)) bar->setRange(minimum, std::max(minimum, maximum));
}

void ProgressCtrl::SetPos(int position) {
    // Qt ignores a value outside the range, so without the clamp 130 on a 0 to 100 bar would leave
    // the old position instead of showing 100.
    if (auto* bar = As<QProgressBar>(*this)) bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
}

int ProgressCtrl::GetPos() const {
    auto* bar = As<QProgressBar>(*this);
    return bar ? bar->value() : 0;
}

void SliderCtrl::SetRange(int minimum, int maximum) {
    if (auto* slider = As<QSlider>(*this)) slider->setRange(minimum, std::max(minimum, maximum));
}

void SliderCtrl::SetPos(int position) {
    if (auto* slider = As<QSlider>(*this)) {
        const QSignalBlocker quiet(slider);  // only the user's moves are notified
        slider->setValue(position);
    }
}

void SliderCtrl::SetTicFreq(int frequency) {
    if (auto* slider = As<QSlider>(*this)) {
        // On a vertical slider this same setting puts the marks on the right.
        slider->setTickPosition(QSlider::TicksBelow);
        slider->setTickInterval(frequency);
    }
}

int SliderCtrl::GetPos() const {
    auto* slider = As<QSlider>(*this);
    return slider ? slider->value() : 0;
}

// Clicks land on the inner line edit, not on the picker, so they have to be caught there.
DateTimePicker::DateTimePicker(QWidget* parent) : QDateTimeEdit(parent) { lineEdit()->installEventFilter(this); }

bool DateTimePicker::eventFilter(QObject* watched, QEvent* event) {
    // The press before it has put the caret into the field clicked.
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // Acts on the release because a selection made at the press could be undone by the line
        // edit's own handling of that press. The event then goes on as usual.
        setSelectedSection(currentSection());
    }
    return QDateTimeEdit::eventFilter(watched, event);
}

void DateTimeCtrl::SetFormat(const QString& format) {
    if (auto* picker = As<QDateTimeEdit>(*this)) picker->setDisplayFormat(format);
}

void DateTimeCtrl::SetTime(const QDateTime& time) {
    if (auto* picker = As<QDateTimeEdit>(*this)) {
        // Blocks the picker's change signals, so a time set by the program is not taken for the
        // user's choice.
        const QSignalBlocker quiet(picker);
        picker->setDateTime(time);
    }
}

QDateTime DateTimeCtrl::GetTime() const {
    auto* picker = As<QDateTimeEdit>(*this);
    return picker ? picker->dateTime() : QDateTime();
}

int TabCtrl::InsertItem(int index, const QString& caption) {
    auto* tabs = As<QTabBar>(*this);
    if (!tabs) return -1;
    // The first tab inserted becomes the current one, which would otherwise be signalled as a
    // change of tab while the dialog is still adding them.
    const QSignalBlocker quiet(tabs);
    return tabs->insertTab(index, caption);
}

int TabCtrl::GetItemCount() const {
    auto* tabs = As<QTabBar>(*this);
    return tabs ? tabs->count() : 0;
}

int TabCtrl::GetCurSel() const {
    auto* tabs = As<QTabBar>(*this);
    return tabs ? tabs->currentIndex() : -1;
}

void TabCtrl::SetCurSel(int index) {
    if (auto* tabs = As<QTabBar>(*this)) {
        // Code that switches pages on the tab bar's signal does not run for this call.
        const QSignalBlocker quiet(tabs);
        tabs->setCurrentIndex(index);
    }
}

}  // namespace platform
