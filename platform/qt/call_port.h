// A place on the user-interface thread that other threads hand calls to. Each call travels as an event of
// its own through Qt's event queue; a call still queued when its port goes is dropped.
#pragma once

#include <QObject>
#include <functional>

namespace platform {

class CallPort : public QObject {
public:
    using QObject::QObject;

    // Safe from any thread while the port lives; the call runs on the port's thread.
    void Post(std::function<void()> call);

protected:
    bool event(QEvent* event) override;
};

}  // namespace platform
