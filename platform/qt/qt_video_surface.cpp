#include "platform/qt/qt_video_surface.h"

#include <QEvent>
#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPainter>
#include <cstring>

#include "platform/core/program_folder.h"
#include "platform/qt/qt_gl_picture_view.h"
#include "platform/qt/qt_picture_store.h"

namespace platform {

namespace {

bool OpenGlAvailable() {
    QOpenGLContext context;
    if (!context.create()) return false;
    QOffscreenSurface surface;
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return false;
    context.doneCurrent();
    return true;
}

class RasterPictureView final : public QWidget {
public:
    RasterPictureView(std::shared_ptr<PictureStore> store, QWidget* parent)
        : QWidget(parent), store_(std::move(store)) {
        store_->SetView(this);
    }
    ~RasterPictureView() override { store_->SetView(nullptr); }

protected:
    void paintEvent(QPaintEvent*) override {
        const QImage picture = store_->PictureToPaint();
        if (picture.isNull()) return;
        QPainter painter(this);  // no smooth transform: point sampling, like the OpenGL path
        painter.drawImage(rect(), picture);
    }
    void resizeEvent(QResizeEvent* event) override {
        store_->SetClientSize({width(), height()});
        QWidget::resizeEvent(event);
    }

private:
    std::shared_ptr<PictureStore> store_;
};

// Keeps the view over the whole of its host.
class FillHost final : public QObject {
public:
    FillHost(QWidget* view, QWidget* host) : QObject(view), view_(view) {
        host->installEventFilter(this);
        view->setGeometry(host->rect());
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize) view_->setGeometry(static_cast<QWidget*>(watched)->rect());
        return false;
    }

private:
    QWidget* view_;
};

QImage CopyPicture(const BgraPicture& picture) {
    // Format_RGB32 holds B, G, R, 0xFF in memory on a little-endian machine: the picture's own byte order.
    QImage copy(picture.width, picture.height, QImage::Format_RGB32);
    if (copy.isNull()) return copy;
    const size_t rowBytes = size_t(picture.width) * 4;
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(copy.scanLine(y), picture.pixels + size_t(picture.strideBytes) * y, rowBytes);
    return copy;
}

}  // namespace

QtVideoSurface::QtVideoSurface(QWidget* host)
    : store_(std::make_shared<PictureStore>()), path_(OpenGlAvailable() ? DrawPath::OpenGl : DrawPath::Raster) {
    if (path_ == DrawPath::OpenGl)
        view_ = new GlPictureView(store_, host);
    else
        view_ = new RasterPictureView(store_, host);
    if (host) {
        view_->setAttribute(Qt::WA_TransparentForMouseEvents);
        new FillHost(view_, host);
        view_->show();
    }
    store_->SetClientSize({view_->width(), view_->height()});
}

QtVideoSurface::~QtVideoSurface() { delete view_.data(); }

bool QtVideoSurface::Prepare(int width, int height) {
    if (!IsValidPictureSize(width, height)) return false;
    if (path_ == DrawPath::OpenGl) {
        QFile file(QString::fromStdString((ExecutableFolder() / kShaderFileName).string()));
        const QByteArray source = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        if (source.isEmpty()) {
            store_->Release();
            return false;
        }
        store_->SetShaderSource(source);
    }
    return store_->Prepare();
}

bool QtVideoSurface::Upload(const BgraPicture& picture) {
    if (!IsValidPicture(picture)) return false;
    QImage copy = CopyPicture(picture);
    return !copy.isNull() && store_->SetPicture(std::move(copy));
}

bool QtVideoSurface::Present() { return store_->RequestPaint(); }

void QtVideoSurface::Release() { store_->Release(); }

SurfaceSize QtVideoSurface::ClientSize() const { return store_->ClientSize(); }

}  // namespace platform
