#include "platform/qt/call_port.h"

#include <QCoreApplication>
#include <QEvent>

#if defined(VANTOR2_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

namespace platform {

namespace {

const auto callEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

// Qt's event queue is guarded by a lock the thread sanitizer cannot see, so the event marks its own hand-over:
// everything the posting thread did before posting happens before the call runs or is dropped.
void MarkPosted([[maybe_unused]] const void* event) {
#if defined(VANTOR2_TSAN)
    __tsan_release(const_cast<void*>(event));
#endif
}

void MarkReceived([[maybe_unused]] const void* event) {
#if defined(VANTOR2_TSAN)
    __tsan_acquire(const_cast<void*>(event));
#endif
}

class CallEvent final : public QEvent {
public:
    explicit CallEvent(std::function<void()> call) : QEvent(callEventType), call_(std::move(call)) {}
    ~CallEvent() override { MarkReceived(this); }  // Qt deletes a dropped event without running it

    void Run() { call_(); }

private:
    std::function<void()> call_;
};

}  // namespace

void CallPort::Post(std::function<void()> call) {
    auto* event = new CallEvent(std::move(call));
    MarkPosted(event);
    QCoreApplication::postEvent(this, event);
}

bool CallPort::event(QEvent* event) {
    MarkReceived(event);  // before reading anything of it, even its type
    if (event->type() != callEventType) return QObject::event(event);
    static_cast<CallEvent*>(event)->Run();
    return true;
}

}  // namespace platform
