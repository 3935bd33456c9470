#include "platform/qt/dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTimeEdit>
#include <QDialog>
#include <QDropEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTreeWidget>
#include <QWindow>
#include <algorithm>

#include "platform/qt/resources.h"
#include "platform/qt/standard_controls.h"

namespace platform {

// The Qt window of a Dialog: hands paint, size, mouse, key and drop events to its dialog object.
class DialogWidget final : public QDialog {
public:
    DialogWidget(Dialog* owner, QWidget* parent) : QDialog(parent), owner_(owner) {}
    Dialog* Owner() const { return owner_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (!owner_->OnEraseBackground(painter)) painter.fillRect(rect(), palette().window());
        owner_->OnPaint(painter);
    }

    void resizeEvent(QResizeEvent* event) override {
        QDialog::resizeEvent(event);
        const int type = isMinimized() ? 1 : isMaximized() ? 2 : 0;
        owner_->OnSize(type, width(), height());
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) owner_->OnLButtonDown(event->position().toPoint());
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) owner_->OnLButtonUp(event->position().toPoint());
    }

    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) owner_->OnLButtonDblClk(event->position().toPoint());
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        owner_->OnMouseMove(event->position().toPoint(), event->buttons());
    }

    void wheelEvent(QWheelEvent* event) override {
        event->setAccepted(owner_->OnMouseWheel(event->angleDelta().y(), event->globalPosition().toPoint()));
    }
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::WindowStateChange &&
            static_cast<QWindowStateChangeEvent*>(event)->oldState().testFlag(Qt::WindowMinimized) && !isMinimized()) {
            owner_->OnQueryOpen();
        }
        QDialog::changeEvent(event);
    }

    void keyPressEvent(QKeyEvent* event) override {
        // A dialog inside another one leaves Escape and Enter to the dialog that holds it.
        const bool child = !isWindow();
        switch (event->key()) {
        case Qt::Key_Escape:
            if (child) return event->ignore();
            owner_->SendCommand(kIdCancel);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (child) return event->ignore();
            if (auto* button = qobject_cast<QPushButton*>(focusWidget())) button->click();
            else owner_->SendCommand(kIdOk);
            return;
        default: QWidget::keyPressEvent(event);
        }
    }

    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        owner_->SendCommand(kIdCancel);
    }

    // The window handle exists from the first show on, and is made again when the window's style changes.
    void showEvent(QShowEvent* event) override {
        QDialog::showEvent(event);
        // A window that appears comes to the front of the program's windows, as window managers put it; without
        // one the X server would leave it where it was stacked before, under the windows shown since. A dialog with
        // a frame shows over its owner and takes the keyboard, so that Escape reaches it rather than the window it
        // was opened from.
        if (isWindow() && !event->spontaneous()) {
            if (owner_->IsFramedDialog()) {
                owner_->PlaceOverOwner();
                activateWindow();
            }
            BringToFront(this);
        }
        MinMaxInfo info;
        owner_->OnGetMinMaxInfo(info);
        if (isWindow() && windowHandle() && !info.minTrackSize.isEmpty()) windowHandle()->setMinimumSize(info.minTrackSize);
    }

    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->mimeData()->hasUrls()) event->acceptProposedAction();
    }

    void dropEvent(QDropEvent* event) override {
        std::vector<std::filesystem::path> files;
        for (const QUrl& url : event->mimeData()->urls()) {
            if (url.isLocalFile()) files.emplace_back(url.toLocalFile().toStdString());
        }
        if (!files.empty()) owner_->OnDropFiles(files);
        event->acceptProposedAction();
    }

private:
    Dialog* owner_;
};

namespace {

// An application's event filter also sees the events that Qt Quick (the web views' drawing) sends to its items while
// they are being made or taken down, when their dynamic type is not yet or no longer theirs; the filters only ask
// whether such a receiver is a widget, which is safe at any point, so the sanitizer's type check is left out there.

// Gives each dialog on the way from the focused widget up to its window a first look at key presses.
class KeyPreTranslator final : public QObject {
public:
    static void Install() {
        static KeyPreTranslator* installed = nullptr;
        if (!installed && qApp) {
            installed = new KeyPreTranslator(qApp);
            qApp->installEventFilter(installed);
        }
    }

protected:
    __attribute__((no_sanitize("vptr"))) bool eventFilter(QObject* receiver, QEvent* event) override {
        // The receiver first: an event posted from another thread to a non-widget is not this filter's to read.
        if (!receiver->isWidgetType() || event->type() != QEvent::KeyPress) return false;
        // Qt passes an ignored key on to the parents, and this filter sees it again each time; only its first
        // receiver (the focused widget, or the window when nothing has focus) starts the walk.
        auto* first = static_cast<QWidget*>(receiver);
        QWidget* focus = first->window()->focusWidget();
        if (first != (focus ? focus : first->window())) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        for (QWidget* widget = first; widget; widget = widget->parentWidget()) {
            if (auto* dialog = dynamic_cast<DialogWidget*>(widget)) {
                if (dialog->Owner()->PreTranslateKey(key->key(), key->modifiers())) return true;
            }
            if (widget->isWindow()) break;
        }
        return false;
    }

private:
    using QObject::QObject;
};

// Moves a window with the mouse from a press until the release, whichever widget the mouse events go to
// (a panel may drag the window that holds it). Lives as a child of the moved window.
class WindowDrag final : public QObject {
public:
    WindowDrag(QWidget* moved, QPoint globalPress)
        : QObject(moved), moved_(moved), press_(globalPress), start_(moved->pos()) {
        qApp->installEventFilter(this);
    }

protected:
    __attribute__((no_sanitize("vptr"))) bool eventFilter(QObject* receiver, QEvent* event) override {
        if (!receiver->isWidgetType()) return false;  // as in the key filter above
        if (event->type() == QEvent::MouseMove) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->buttons() & Qt::LeftButton) {
                moved_->move(start_ + mouse->globalPosition().toPoint() - press_);
                return true;
            }
            Finish();
        } else if (event->type() == QEvent::MouseButtonRelease) {
            Finish();
        }
        return false;
    }

private:
    void Finish() {
        qApp->removeEventFilter(this);
        deleteLater();
    }

    QWidget* moved_;
    QPoint press_;
    QPoint start_;
};

}  // namespace

Dialog::Dialog(int templateId, Window* parent) : templateId_(templateId), owner_(parent) {}

Dialog::~Dialog() { Destroy(); }

void Dialog::Bind(int controlId, Window& control) { bound_[controlId] = &control; }

Window& Dialog::Item(int controlId) {
    for (Control& control : controls_) {
        if (control.layout.id == controlId) return *control.window;
    }
    return missingItem_;
}

bool Dialog::Create() { return IsCreated() || MakeWindow(false); }

int Dialog::DoModal() {
    if (IsCreated() || !MakeWindow(true)) return -1;
    auto* dialog = static_cast<QDialog*>(Widget());
    dialog->setModal(true);
    dialog->exec();
    DestroyWindow();
    return result_;
}

void Dialog::EndDialog(int result) {
    result_ = result;
    if (!IsCreated()) return;
    if (modal_) static_cast<QDialog*>(Widget())->done(result);
    else Show(false);
}

bool Dialog::MakeWindow(bool modal) {
    template_ = LoadDialogTemplate(templateId_);
    if (!template_) return false;
    modal_ = modal;
    result_ = kIdCancel;
    KeyPreTranslator::Install();

    QWidget* parentWidget = owner_ ? owner_->Widget() : nullptr;
    auto* widget = new DialogWidget(this, parentWidget);
    Attach(widget, 0, owner_);
    SetChildStyle(template_->HasStyle("child"));
    widget->setWindowTitle(template_->title);
    widget->resize(template_->ToPixels(QRect(QPoint(0, 0), template_->size)).size());
    CreateControls(widget);
    if (template_->HasStyle("acceptfiles")) AcceptFiles(true);
    OnInitDialog();
    if (!modal && template_->HasStyle("visible")) widget->show();
    return true;
}

void Dialog::CreateControls(QWidget* dialogWidget) {
    controls_.clear();
    ownedItems_.clear();
    for (const ControlTemplate& layout : template_->controls) {
        Window* window = nullptr;
        if (auto it = bound_.find(layout.id); it != bound_.end()) {
            window = it->second;
        } else {
            ownedItems_.push_back(std::make_unique<Window>());
            window = ownedItems_.back().get();
        }
        QWidget* widget = window->CreateControlWidget(layout, dialogWidget);
        window->Attach(widget, layout.id, this);
        widget->setObjectName(QString::number(layout.id));  // found by its id, as tests do
        widget->setGeometry(template_->ToPixels(layout.place));
        widget->setEnabled(layout.enabled);
        widget->setVisible(layout.visible);
        controls_.push_back({layout, window});
        RouteSignals(*window, layout.kind);
    }
}

void Dialog::RouteSignals(Window& control, ControlKind kind) {
    QWidget* widget = control.Widget();
    auto notify = [this, id = control.ControlId()](int code) { return [this, id, code] { OnChildNotify(id, code); }; };
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        const int id = control.ControlId();
        QObject::connect(button, &QAbstractButton::clicked, widget, [this, id, kind] {
            if (kind == ControlKind::Radio) CheckRadioInGroup(id);
            OnChildNotify(id, notify::kClicked);
        });
    } else if (auto* combo = qobject_cast<DropDownList*>(widget)) {
        QObject::connect(combo, &QComboBox::activated, widget, notify(notify::kSelChange));
        QObject::connect(combo, &DropDownList::aboutToDropDown, widget, notify(notify::kDropDown));
    } else if (auto* list = qobject_cast<QTreeWidget*>(widget)) {
        auto notifyRow = [this, id = control.ControlId(), list](int code) {
            return [this, id, list, code](QTreeWidgetItem* item) {
                list->setProperty(kNotifiedRowProperty, list->indexOfTopLevelItem(item));
                OnChildNotify(id, code);
            };
        };
        QObject::connect(list, &QTreeWidget::itemClicked, widget, notifyRow(notify::kClick));
        QObject::connect(list, &QTreeWidget::itemDoubleClicked, widget, notifyRow(notify::kDoubleClick));
        QObject::connect(list->header(), &QHeaderView::sectionClicked, widget, [this, id = control.ControlId(), list](int column) {
            list->setProperty(kNotifiedColumnProperty, column);
            OnChildNotify(id, notify::kColumnClick);
        });
        QObject::connect(list, &QTreeWidget::itemChanged, widget, notify(notify::kItemChanged));
        QObject::connect(list, &QTreeWidget::itemSelectionChanged, widget, notify(notify::kItemChanged));
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        QObject::connect(edit, &QLineEdit::textEdited, widget, notify(notify::kEditChange));
    } else if (auto* tabs = qobject_cast<QTabBar*>(widget)) {
        QObject::connect(tabs, &QTabBar::currentChanged, widget, notify(notify::kTabSelChange));
    } else if (auto* picker = qobject_cast<QDateTimeEdit*>(widget)) {
        QObject::connect(picker, &QDateTimeEdit::dateTimeChanged, widget, notify(notify::kDateTimeChange));
    } else if (auto* slider = qobject_cast<QSlider*>(widget)) {
        QObject::connect(slider, &QSlider::valueChanged, widget, notify(notify::kSliderMoved));
    }
}

void Dialog::CheckRadioInGroup(int controlId) {
    for (Window* peer : GroupOf(controlId)) {
        if (auto* radio = qobject_cast<QRadioButton*>(peer->Widget())) radio->setChecked(peer->ControlId() == controlId);
    }
}

void Dialog::HandleCommand(int controlId, std::function<void()> handler) {
    HandleNotify(controlId, notify::kClicked, std::move(handler));
}

void Dialog::HandleNotify(int controlId, int code, std::function<void()> handler) {
    notifyHandlers_[{controlId, code}] = std::move(handler);
}

void Dialog::OnChildNotify(int controlId, int code) {
    if (!IsCreated()) return;
    auto it = notifyHandlers_.find({controlId, code});
    if (it != notifyHandlers_.end()) {
        auto handler = it->second;  // a handler may replace itself while it runs
        handler();
    } else if (code == notify::kClicked && controlId == kIdOk) {
        OnOK();
    } else if (code == notify::kClicked && controlId == kIdCancel) {
        OnCancel();
    }
}

void Dialog::SendCommand(int controlId) { OnChildNotify(controlId, notify::kClicked); }

void Dialog::CheckRadioButton(int first, int last, int checked) {
    for (Control& control : controls_) {
        const int id = control.layout.id;
        auto* button = qobject_cast<QAbstractButton*>(control.window->Widget());
        if (id < first || id > last || !button) continue;
        if (button->inherits("QRadioButton") || button->inherits("QCheckBox")) {
            button->setChecked(id == checked);
        } else {
            control.window->Send(kBmSetCheck, id == checked, 0);
        }
    }
}

std::vector<Window*> Dialog::Controls() const {
    std::vector<Window*> windows;
    for (const Control& control : controls_) windows.push_back(control.window);
    return windows;
}

std::vector<Window*> Dialog::GroupOf(int controlId) {
    auto self = std::find_if(controls_.begin(), controls_.end(),
                             [controlId](const Control& c) { return c.layout.id == controlId; });
    if (self == controls_.end()) return {};
    auto first = self;
    while (first != controls_.begin() && !first->layout.HasStyle("group")) --first;
    std::vector<Window*> group;
    for (auto it = first; it != controls_.end(); ++it) {
        if (it != first && it->layout.HasStyle("group")) break;
        QWidget* widget = it->window->Widget();
        if (widget && !widget->isHidden() && widget->isEnabled()) group.push_back(it->window);
    }
    return group;
}

void Dialog::SetChildStyle(bool child) {
    QWidget* widget = Widget();
    if (!widget) return;
    const bool wasShown = !widget->isHidden();
    Qt::WindowFlags flags = child ? Qt::Widget : Qt::Dialog;
    if (!child && template_ && template_->HasStyle("frameless")) flags |= Qt::FramelessWindowHint;
    widget->setWindowFlags(flags);
    widget->setVisible(wasShown);
}

bool Dialog::IsFramedDialog() const {
    return template_ && !template_->HasStyle("child") && !template_->HasStyle("frameless");
}

void Dialog::PlaceOverOwner() {
    QWidget* widget = Widget();
    auto* owner = dynamic_cast<Dialog*>(owner_);
    if (!widget || !widget->isWindow() || !owner || !owner->IsCreated()) return;
    const QRect window = owner->Widget()->frameGeometry();
    // Kept to the window's first edge when it is larger than the window.
    const auto inside = [](int start, int length, int first, int last) {
        return std::clamp(start, first, std::max(first, last + 1 - length));
    };
    QRect place(QPoint(0, 0), widget->frameGeometry().size());
    place.moveCenter(window.center());
    place.moveTopLeft(QPoint(inside(place.left(), place.width(), window.left(), window.right()),
                             inside(place.top(), place.height(), window.top(), window.bottom())));
    const QRect kept = owner->KeptInSight().translated(owner->Widget()->mapToGlobal(QPoint(0, 0)));
    if (place.intersects(kept)) {
        place.moveLeft(std::max(place.left(), std::min(kept.right() + 1, window.right() + 1 - place.width())));
    }
    widget->move(place.topLeft());
}

void Dialog::AcceptFiles(bool accept) {
    if (QWidget* widget = Widget()) widget->setAcceptDrops(accept);
}

void Dialog::BeginWindowDrag(QPoint globalPress) {
    QWidget* widget = Widget();
    if (!widget) return;
    // The window system moves top-level windows where it can (it must on Wayland); otherwise we do.
    if (widget->isWindow() && widget->windowHandle() && widget->windowHandle()->startSystemMove()) return;
    new WindowDrag(widget, globalPress);
}

}  // namespace platform
