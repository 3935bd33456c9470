#include "platform/qt/web_engine/web_engine_view.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <cstdlib>
#include <unistd.h>

#include "platform/qt/qt_video_surface.h"
#include "platform/qt/web_view.h"

// The web engine frees some of its own objects through a base of another size, which AddressSanitizer reports in a
// sanitizer build of whatever links the engine; that code is not ours to check. Without the sanitizer nothing reads
// this.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }

namespace platform {

namespace {

// Where the channel pictures are drawn without OpenGL, so are the pages: a page drawn through OpenGL has Qt compose
// the whole window around it through OpenGL for every picture. Decided before the first page, which fixes it.
void DrawLikeThePictures() {
    static const bool decided = [] {
        if (CheapestDrawPath() == DrawPath::Raster) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        return true;
    }();
    (void)decided;
}

class WebEngineView final : public WebView {
public:
    WebEngineView(QWidget* parent, const std::filesystem::path& dataFolder) {
        if (dataFolder.empty()) {
            profile_ = std::make_unique<QWebEngineProfile>();  // kept in memory only
        } else {
            profile_ = std::make_unique<QWebEngineProfile>(QStringLiteral("map"));
            profile_->setPersistentStoragePath(QString::fromStdString((dataFolder / "map").string()));
            profile_->setCachePath(QString::fromStdString((dataFolder / "map-cache").string()));
        }
        view_ = new QWebEngineView(parent);
        view_->setContextMenuPolicy(Qt::NoContextMenu);
        auto* page = new QWebEnginePage(profile_.get(), view_);
        if (parent) page->setBackgroundColor(parent->palette().color(QPalette::Window));
        view_->setPage(page);
        QObject::connect(view_, &QWebEngineView::loadFinished, view_, [this](bool ok) {
            ready_ = true;
            if (!ok) Fail();
        });
        // A page whose process did not start or died shows nothing rather than the engine's error page.
        QObject::connect(page, &QWebEnginePage::renderProcessTerminated, view_,
                         [this](QWebEnginePage::RenderProcessTerminationStatus, int) { Fail(); });
        view_->show();
    }

    // The page goes before its profile.
    ~WebEngineView() override { delete view_.data(); }

    void Load(const std::filesystem::path& file) override {
        if (view_) view_->load(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    }
    bool Ready() const override { return ready_; }
    void RunScript(const QString& script) override {
        if (view_) view_->page()->runJavaScript(script);
    }
    void SetBounds(const QRect& bounds) override {
        if (view_) view_->setGeometry(bounds);
    }
    void SetZoomFactor(double factor) override {
        if (view_) view_->setZoomFactor(factor);
    }
    void OnFailure(std::function<void()> handler) override { failed_ = std::move(handler); }

private:
    void Fail() {
        if (view_) view_->hide();
        if (failed_) failed_();
    }

    std::unique_ptr<QWebEngineProfile> profile_;
    QPointer<QWebEngineView> view_;
    bool ready_ = false;
    std::function<void()> failed_;
};

}  // namespace

void UseWebEngineViews() {
    if (geteuid() == 0) setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    SetWebViewMaker([](QWidget* parent, const std::filesystem::path& dataFolder) -> std::unique_ptr<WebView> {
        DrawLikeThePictures();
        return std::make_unique<WebEngineView>(parent, dataFolder);
    });
}

QString WhyWebEngineFails(int timeoutMs) {
    QWebEngineProfile profile;
    QWebEngineView view;
    auto* page = new QWebEnginePage(&profile, &view);
    view.setPage(page);
    QString failure;
    bool loaded = false;
    QObject::connect(&view, &QWebEngineView::loadFinished, [&](bool ok) {
        loaded = true;
        if (!ok) failure = QStringLiteral("the web engine could not load a page");
    });
    QObject::connect(page, &QWebEnginePage::renderProcessTerminated,
                     [&](QWebEnginePage::RenderProcessTerminationStatus, int code) {
                         failure = QStringLiteral("the web engine's page process ended (exit code %1)").arg(code);
                     });
    view.setHtml(QStringLiteral("<p>web engine</p>"));
    QElapsedTimer clock;
    clock.start();
    while (!loaded && failure.isEmpty() && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (!loaded && failure.isEmpty()) failure = QStringLiteral("the web engine did not load a page within %1 ms").arg(timeoutMs);
    delete page;
    return failure;
}

}  // namespace platform
