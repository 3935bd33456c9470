#include "platform/qt/qt_video_surface.h"

#include <QEvent>
#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPainter>
#include <cstdio>
#include <mutex>
#include <optional>

#include "platform/qt/qt_gl_picture_view.h"
#include "platform/qt/qt_picture_store.h"

namespace platform {

namespace {

// The name the OpenGL driver gives its renderer; none without OpenGL.
std::optional<QString> OpenGlRenderer() {
    QOpenGLContext context;
    if (!context.create()) return std::nullopt;
    QOffscreenSurface surface;
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return std::nullopt;
    const auto* name = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    QString renderer = name ? QString::fromLatin1(name) : QString();
    context.doneCurrent();
    return renderer;
}

// A copy of the picture as an image. Format_RGB32 holds B, G, R, 0xFF in memory on a little-endian machine.
QImage ImageOf(const BgraImage& picture) {
    return QImage(picture.bytes.data(), picture.width, picture.height, picture.width * 4, QImage::Format_RGB32)
        .copy();
}

class RasterPictureView final : public QWidget {
public:
    RasterPictureView(std::shared_ptr<PictureStore> store, QWidget* parent)
        : QWidget(parent), store_(std::move(store)) {
        // The view covers all it owns, so a new picture repaints the view alone, not the window behind it too.
        setAttribute(Qt::WA_OpaquePaintEvent);
        store_->SetView(this);
    }
    ~RasterPictureView() override { store_->SetView(nullptr); }

protected:
    void paintEvent(QPaintEvent*) override {
        const PictureStore::Painting painting = store_->PictureToPaint();
        // Planes that an OpenGL view, replaced since, was given.
        const QImage picture = painting.planes ? ImageOf(YuvToBgra(painting.planes)) : painting.picture;
        QPainter painter(this);  // no smooth transform: point sampling, like the OpenGL path
        // What is not picture has the OpenGL view's colours: black bars, blue without a picture.
        if (picture.isNull()) {
            painter.fillRect(rect(), painting.keepProportion ? QColor(Qt::black) : QColor(0, 51, 102));
            return;
        }
        if (!painting.keepProportion) {
            painter.drawImage(rect(), picture);
            return;
        }
        const SurfaceRect area = FitPicture({width(), height()}, picture.width(), picture.height());
        painter.fillRect(rect(), Qt::black);
        painter.drawImage(QRect(area.x, area.y, area.width, area.height), picture);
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

// Tells the store whether the view is on the screen, so that nobody waits for a hidden view to paint.
class ShownWatch final : public QObject {
public:
    ShownWatch(QWidget* view, std::shared_ptr<PictureStore> store) : QObject(view), store_(std::move(store)) {
        view->installEventFilter(this);
        store_->SetViewShown(view->isVisible());
    }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide)
            store_->SetViewShown(event->type() == QEvent::Show);
        return false;
    }

private:
    const std::shared_ptr<PictureStore> store_;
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

bool IsSoftwareRenderer(const QString& renderer) {
    for (const char* software : {"llvmpipe", "softpipe", "software", "swrast"}) {
        if (renderer.contains(QLatin1String(software), Qt::CaseInsensitive)) return true;
    }
    return false;
}

DrawPath CheapestDrawPath() {
    static const DrawPath path = [] {
        const std::optional<QString> renderer = OpenGlRenderer();
        if (!renderer) {
            std::fprintf(stderr, "vantor2-player: there is no OpenGL here, so the channel pictures are drawn "
                                 "without it\n");
            return DrawPath::Raster;
        }
        if (IsSoftwareRenderer(*renderer)) {
            std::fprintf(stderr, "vantor2-player: OpenGL draws in software here (%s), so the channel pictures are "
                                 "drawn without it\n",
                         qPrintable(*renderer));
            return DrawPath::Raster;
        }
        std::fprintf(stderr, "vantor2-player: the channel pictures are drawn with OpenGL (%s)\n",
                     qPrintable(*renderer));
        return DrawPath::OpenGl;
    }();
    return path;
}

QByteArray BuiltInShaders() {
    QFile file(QStringLiteral(":/shaders/shaders.glsl"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QtVideoSurface::QtVideoSurface(QWidget* host, const QByteArray& shaderSource, DrawPath wanted)
    : store_(std::make_shared<PictureStore>()),
      path_(wanted == DrawPath::OpenGl && OpenGlRenderer() ? DrawPath::OpenGl : DrawPath::Raster) {
    if (path_ == DrawPath::OpenGl) {
        view_ = new GlPictureView(store_, shaderSource, [this](const QString& log) { OnShadersFailed(log); }, host);
    } else {
        view_ = new RasterPictureView(store_, host);
    }
    FitToHost(host);
}

void QtVideoSurface::FitToHost(QWidget* host) {
    new ShownWatch(view_, store_);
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
    if (!Takes(picture)) return false;
    if (picture.layout == PixelLayout::Yuv420) return store_->SetPlanes(std::move(picture));
    QImage image = ImageOver(std::move(picture));
    return !image.isNull() && store_->SetPicture(std::move(image));
}

bool QtVideoSurface::Present() { return store_->RequestPaint(KeepsProportion()); }

void QtVideoSurface::WhenOnScreen(std::function<void()> shown) { store_->WhenPainted(std::move(shown)); }

void QtVideoSurface::Release() {
    store_->Release();
    TrimPictureMemory();
}

SurfaceSize QtVideoSurface::ClientSize() const { return store_->ClientSize(); }

}  // namespace platform
