// A window object that exists before (and after) its Qt widget. Every operation on a window that has no
// widget is a silent no-op returning a neutral value, because several windows of the program are declared
// as members and never created. Only Post and PostTask may be called from other threads; the object must
// outlive those threads, while its widget may go at any time.
#pragma once

#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

#include "platform/core/window_messages.h"
#include "platform/qt/dialog_template.h"

namespace platform {

// The rectangle from left, top up to (not including) right, bottom: the edge form that layout tables use.
inline QRect RectFromEdges(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}

// True on the thread that runs the application's windows.
bool OnUserInterfaceThread();

// Brings a top-level window to the front of the program's windows, and the windows it owns that show over it again,
// in the order they came to the front: a window manager keeps owned windows over their owner, the X server alone
// leaves a dialog shown before its owner (at start-up) under it.
void BringToFront(QWidget* window);

class Window : public MessageTarget {
public:
    using MessageHandler = std::function<intptr_t(uintptr_t wParam, intptr_t lParam)>;

    Window();
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool IsCreated() const { return !widget_.isNull(); }
    QWidget* Widget() const { return widget_.data(); }
    int ControlId() const { return controlId_; }
    Window* Parent() const { return parent_; }

    void Show(bool show);
    bool IsVisible() const;  // shown itself, whether or not its parent is
    void Enable(bool enable);
    bool IsEnabled() const;
    void SetText(const QString& text);
    QString Text() const;
    void SetToolTip(const QString& text);
    // Place in the parent's client coordinates (screen coordinates for a top-level window), in pixels.
    void Move(const QRect& rect);
    QRect Rect() const;
    QRect ClientRect() const;
    void Invalidate();
    // To the top, or the bottom, of its siblings' z-order.
    void Raise();
    void Lower();
    void SetFocus();
    void SetRegion(const QRegion& region);  // the window shows only inside the region
    QRegion Region() const;
    void Destroy();

    // Messages: handlers run on the user-interface thread.
    void HandleMessage(uint32_t message, MessageHandler handler);
    // Runs the handler at once; from another thread the message is posted instead, since nothing may block
    // on the user-interface thread. 0 when nothing handles it.
    intptr_t Send(uint32_t message, uintptr_t wParam, intptr_t lParam);
    // Safe from any thread; delivered later on the user-interface thread, dropped once the window is gone.
    void Post(uint32_t message, uintptr_t wParam, intptr_t lParam) override;
    // Runs work on the user-interface thread while this window exists; the way for workers to touch it.
    void PostTask(std::function<void()> task);

    // Timers by id; OnTimer runs on each tick. Setting a running timer again restarts it.
    void SetTimer(int id, int milliseconds);
    void KillTimer(int id);
    std::optional<int> TimerInterval(int id) const;  // nullopt when that timer is not running
    virtual void OnTimer(int /*id*/) {}

    // A control tells its dialog of a notification (click, selection change ...).
    void NotifyParent(int code);
    virtual void OnChildNotify(int /*controlId*/, int /*code*/) {}

    // Makes the widget of a template control; controls drawn by their own class override it.
    virtual QWidget* CreateControlWidget(const ControlTemplate& control, QWidget* parent);

protected:
    // Takes the widget as this window's; it is deleted with the window or by Destroy.
    void Attach(QWidget* widget, int controlId, Window* parent);
    intptr_t Dispatch(uint32_t message, uintptr_t wParam, intptr_t lParam);

private:
    friend class Dialog;
    struct PostBox;
    class MessagePort;

    QPointer<QWidget> widget_;
    int controlId_ = 0;
    Window* parent_ = nullptr;
    std::shared_ptr<PostBox> postBox_;
    QPointer<MessagePort> port_;
    std::unordered_map<uint32_t, MessageHandler> handlers_;
};

}  // namespace platform
