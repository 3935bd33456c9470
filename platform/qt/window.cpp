#include "platform/qt/window.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/qt/call_port.h"
#include "platform/qt/standard_controls.h"

namespace platform {

// Where other threads leave messages: the port is cleared under the mutex before it goes away.
struct Window::PostBox {
    std::mutex mutex;
    MessagePort* port = nullptr;  // guarded by mutex; set and cleared on the user-interface thread
};

// Lives on the user-interface thread as a child of the window's widget; queued calls to it run there.
class Window::MessagePort final : public CallPort {
public:
    MessagePort(std::shared_ptr<PostBox> box, QObject* parent) : CallPort(parent), box_(std::move(box)) {
        std::lock_guard lock(box_->mutex);
        box_->port = this;
    }
    ~MessagePort() override {
        std::lock_guard lock(box_->mutex);
        box_->port = nullptr;
    }
    std::map<int, QTimer*> timers;  // children of this port

private:
    std::shared_ptr<PostBox> box_;
};

bool OnUserInterfaceThread() {
    auto* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

namespace {

// When a top-level window last came to the front, as a count of such moves.
constexpr char kFrontProperty[] = "platform.broughtToFront";
qulonglong broughtToFront = 0;

}  // namespace

void BringToFront(QWidget* window) {
    window->raise();
    window->setProperty(kFrontProperty, ++broughtToFront);
    std::vector<QWidget*> owned;
    for (QObject* child : window->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget && widget->isWindow() && widget->isVisible()) owned.push_back(widget);
    }
    std::ranges::sort(owned, {}, [](const QWidget* widget) { return widget->property(kFrontProperty).toULongLong(); });
    for (QWidget* widget : owned) BringToFront(widget);
}

Window::Window() : postBox_(std::make_shared<PostBox>()) {}

Window::~Window() { Destroy(); }

void Window::Attach(QWidget* widget, int controlId, Window* parent) {
    widget_ = widget;
    controlId_ = controlId;
    parent_ = parent;
    port_ = new MessagePort(postBox_, widget);
}

void Window::Destroy() {
    delete widget_.data();  // takes the port and its timers with it
}

void Window::Show(bool show) {
    if (widget_) widget_->setVisible(show);
}

bool Window::IsVisible() const { return widget_ && !widget_->isHidden(); }

void Window::Enable(bool enable) {
    if (widget_) widget_->setEnabled(enable);
}

bool Window::IsEnabled() const { return widget_ && widget_->isEnabled(); }

void Window::SetText(const QString& text) {
    if (widget_) SetWidgetText(widget_, text);
}

void Window::SetToolTip(const QString& text) {
    if (widget_) widget_->setToolTip(text);
}

QString Window::Text() const { return widget_ ? WidgetText(widget_) : QString(); }

void Window::Move(const QRect& rect) {
    if (widget_) widget_->setGeometry(rect);
}

QRect Window::Rect() const { return widget_ ? widget_->geometry() : QRect(); }

QRect Window::ClientRect() const { return widget_ ? widget_->rect() : QRect(); }

void Window::Raise() {
    if (!widget_) return;
    if (widget_->isWindow()) {
        BringToFront(widget_);
    } else {
        widget_->raise();
    }
}

void Window::Lower() {
    if (widget_) widget_->lower();
}

void Window::Invalidate() {
    if (widget_) widget_->update();
}

void Window::SetFocus() {
    if (widget_) widget_->setFocus();
}

void Window::SetRegion(const QRegion& region) {
    if (widget_) widget_->setMask(region);
}

QRegion Window::Region() const { return widget_ ? widget_->mask() : QRegion(); }

void Window::HandleMessage(uint32_t message, MessageHandler handler) { handlers_[message] = std::move(handler); }

intptr_t Window::Dispatch(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    auto it = handlers_.find(message);
    if (it == handlers_.end()) return 0;
    MessageHandler handler = it->second;  // a handler may replace itself while it runs
    return handler(wParam, lParam);
}

intptr_t Window::Send(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    if (!OnUserInterfaceThread()) {
        Post(message, wParam, lParam);
        return 0;
    }
    return widget_ ? Dispatch(message, wParam, lParam) : 0;
}

void Window::Post(uint32_t message, uintptr_t wParam, intptr_t lParam) {
    PostTask([this, message, wParam, lParam] { Dispatch(message, wParam, lParam); });
}

void Window::PostTask(std::function<void()> task) {
    std::lock_guard lock(postBox_->mutex);
    // The port cannot go away while the lock is held; once queued, Qt drops the call if the port dies first,
    // and the port dies no later than this window.
    if (postBox_->port) postBox_->port->Post(std::move(task));
}

void Window::SetTimer(int id, int milliseconds) {
    if (!port_) return;
    QTimer*& timer = port_->timers[id];
    if (!timer) {
        timer = new QTimer(port_);
        QObject::connect(timer, &QTimer::timeout, port_, [this, id] { OnTimer(id); });
    }
    timer->start(std::max(milliseconds, 0));
}

void Window::KillTimer(int id) {
    if (!port_) return;
    auto it = port_->timers.find(id);
    if (it != port_->timers.end()) it->second->stop();
}

std::optional<int> Window::TimerInterval(int id) const {
    if (!port_) return std::nullopt;
    auto it = port_->timers.find(id);
    if (it == port_->timers.end() || !it->second->isActive()) return std::nullopt;
    return it->second->interval();
}

void Window::NotifyParent(int code) {
    if (widget_ && parent_) parent_->OnChildNotify(controlId_, code);
}

QWidget* Window::CreateControlWidget(const ControlTemplate& control, QWidget* parent) {
    return CreateStandardControl(control, parent);
}

}  // namespace platform
