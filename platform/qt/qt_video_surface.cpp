#include "platform/qt/qt_video_surface.h"

#include <QEvent>
#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPainter>
#include <cstdio>
#include <mutex>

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
        const PictureStore::Painting painting = store_->PictureToPaint();
        if (painting.picture.isNull()) return;
        QPainter painter(this);  // no smooth transform: point sampling, like the OpenGL path
        if (!painting.keepProportion) {
            painter.drawImage(rect(), painting.picture);
            return;
        }
        const SurfaceRect area = FitPicture({width(), height()}, painting.picture.width(), painting.picture.height());
        painter.fillRect(rect(), Qt::black);
        painter.drawImage(QRect(area.x, area.y, area.width, area.height), painting.picture);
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

// The picture as an image over its own memory, which stays lent as long as any copy of the image lives.
// Format_RGB32 holds B, G, R, 0xFF in memory on a little-endian machine: the picture's own byte order.
QImage ImageOver(PooledPicture picture) {
    auto* held = new PooledPicture(std::move(picture));
    // Read-only to Qt: an image that someone wanted to paint on would be copied first, never the lent memory.
    QImage image(
        static_cast<const uchar*>(held->pixels()), held->width, held->height, held->strideBytes,
        QImage::Format_RGB32, [](void* info) { delete static_cast<PooledPicture*>(info); }, held);
    if (image.isNull()) delete held;  // an image that was not made never calls its cleanup
    return image;
}

// Said once for the whole program, however many views fall back.
void ReportShaderFailure(const QString& log) {
    static std::once_flag reported;
    std::call_once(reported, [&] {
        std::fprintf(stderr, "vantor2-player: the channel pictures' OpenGL shaders did not build, so they are drawn "
                             "without OpenGL: %s\n",
                     qPrintable(log.trimmed()));
    });
}

}  // namespace

QByteArray BuiltInShaders() {
    QFile file(QStringLiteral(":/shaders/shaders.glsl"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QtVideoSurface::QtVideoSurface(QWidget* host, const QByteArray& shaderSource)
    : store_(std::make_shared<PictureStore>()), path_(OpenGlAvailable() ? DrawPath::OpenGl : DrawPath::Raster) {
    if (path_ == DrawPath::OpenGl) {
        view_ = new GlPictureView(store_, shaderSource, [this](const QString& log) { OnShadersFailed(log); }, host);
    } else {
        view_ = new RasterPictureView(store_, host);
    }
    FitToHost(host);
}

void QtVideoSurface::FitToHost(QWidget* host) {
    if (host) {
        view_->setAttribute(Qt::WA_TransparentForMouseEvents);
        new FillHost(view_, host);
        view_->show();
    }
    store_->SetClientSize({view_->width(), view_->height()});
}

void QtVideoSurface::OnShadersFailed(const QString& log) {
    ReportShaderFailure(log);
    // Not from inside the view's own painting: the view is replaced once that is over. A view that goes first
    // takes the call with it.
    QMetaObject::invokeMethod(view_.data(), [this] { FallBackToRaster(); }, Qt::QueuedConnection);
}

void QtVideoSurface::FallBackToRaster() {
    QWidget* host = view_->parentWidget();
    const QRect geometry = view_->geometry();
    const bool shown = view_->isVisible();
    delete view_.data();
    path_ = DrawPath::Raster;
    view_ = new RasterPictureView(store_, host);
    if (!host) {
        view_->setGeometry(geometry);
        if (shown) view_->show();
    }
    FitToHost(host);
    store_->RequestPaint(KeepsProportion());
}

QtVideoSurface::~QtVideoSurface() { delete view_.data(); }

bool QtVideoSurface::Prepare(int width, int height) {
    if (!IsValidPictureSize(width, height)) return false;
    return store_->Prepare();
}

bool QtVideoSurface::Show(PooledPicture picture) {
    if (!IsValidPicture(picture)) return false;
    QImage image = ImageOver(std::move(picture));
    return !image.isNull() && store_->SetPicture(std::move(image));
}

bool QtVideoSurface::Present() { return store_->RequestPaint(KeepsProportion()); }

void QtVideoSurface::Release() {
    store_->Release();
    TrimPictureMemory();
}

SurfaceSize QtVideoSurface::ClientSize() const { return store_->ClientSize(); }

}  // namespace platform
