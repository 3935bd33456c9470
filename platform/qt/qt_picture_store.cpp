#include "platform/qt/qt_picture_store.h"

#include <QWindow>
#include <utility>

#include "platform/qt/call_port.h"

namespace platform {

bool PictureStore::Prepare() {
    std::lock_guard lock(mutex_);
    prepared_ = true;
    return true;
}

bool PictureStore::SetPicture(QImage picture) {
    std::lock_guard lock(mutex_);
    if (!prepared_) return false;
    next_.image = std::move(picture);
    next_.planes = {};
    return true;
}

bool PictureStore::SetPlanes(PooledPicture planes) {
    std::lock_guard lock(mutex_);
    if (!prepared_) return false;
    // The planes they replace go back to their pool once the lock is left.
    std::swap(next_.planes, planes);
    next_.image = QImage();
    return true;
}

bool PictureStore::RequestPaint(bool keepProportion) {
    std::lock_guard lock(mutex_);
    if (!next_.Empty()) {
        painted_ = std::exchange(next_, {});
        ++serial_;
    }
    if (painted_.Empty() || !view_) return false;
    keepProportion_ = keepProportion;
    // One queued request at a time, so a view that paints slowly never gathers a backlog. The view clears
    // the pointer under this lock before it goes, and a call still queued to its port goes with the port.
    if (!paintRequested_) {
        paintRequested_ = true;
        viewPort_->Post([this, view = view_] {
            if (ScreenShowsSomeOf(*view)) {
                view->update();
            } else {
                PaintedUnseen();
            }
        });
    }
    return true;
}

bool PictureStore::ScreenShowsSomeOf(const QWidget& view) {
    const QWindow* window = view.window()->windowHandle();
    return window != nullptr && window->isExposed() && !view.visibleRegion().isEmpty();
}

void PictureStore::PaintedUnseen() {
    std::lock_guard lock(mutex_);
    paintRequested_ = false;
    paintedSerial_ = serial_;
    CallWhenPainted();
}

void PictureStore::Release() {
    std::lock_guard lock(mutex_);
    prepared_ = false;
    next_ = {};
    painted_ = {};
    whenPainted_ = {};
}

SurfaceSize PictureStore::ClientSize() const {
    std::lock_guard lock(mutex_);
    return clientSize_;
}

void PictureStore::SetView(QWidget* view) {
    std::lock_guard lock(mutex_);
    view_ = view;
    viewPort_ = view ? new CallPort(view) : nullptr;  // a child of the view, which deletes it
    paintRequested_ = false;
    viewShown_ = false;
    CallWhenPainted();
}

void PictureStore::SetClientSize(SurfaceSize size) {
    std::lock_guard lock(mutex_);
    clientSize_ = size;
}

void PictureStore::SetViewShown(bool shown) {
    std::lock_guard lock(mutex_);
    viewShown_ = shown;
    CallWhenPainted();
}

void PictureStore::WhenPainted(std::function<void()> shown) {
    std::lock_guard lock(mutex_);
    whenPainted_ = std::move(shown);
    CallWhenPainted();
}

void PictureStore::CallWhenPainted() {
    if (whenPainted_ && (!view_ || !viewShown_ || paintedSerial_ == serial_)) std::exchange(whenPainted_, {})();
}

PictureStore::Painting PictureStore::PictureToPaint() {
    std::lock_guard lock(mutex_);
    paintRequested_ = false;
    paintedSerial_ = serial_;
    CallWhenPainted();
    return {painted_.image, painted_.planes, serial_, keepProportion_};
}

}  // namespace platform
