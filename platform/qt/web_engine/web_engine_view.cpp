/*
 * Implements WebView on a QWebEngineView that is a child of the caller's widget. MakeWebEngineView
 * first settles how Qt Quick draws, which has to happen before the first view exists, then builds
 * the view with its profile and page. The engine's signals set the ready state and report failures
 * through Fail, while the other calls pass straight to the widget as long as it lives.
 */
#include "platform/qt/web_engine/web_engine_view.h"

#include <QPointer>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

namespace platform {

namespace {

// Qt Quick keeps the way the first page drew for the rest of the process.
void DecideHowPagesDraw(bool inSoftware) {
    // The static's initializer runs once, so a later call with another value changes nothing:
    // after a first call with false, true no longer selects software drawing.
    static const bool decided = [inSoftware] {
        if (inSoftware) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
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
            // A profile with a name may keep data on disk. For the data folder /data the pages'
            // storage goes to /data/map and the cache beside it to /data/map-cache.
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
            // Set before Fail, so that a handler called for a failed load already finds Ready()
            // true.
            ready_ = true;
            if (!ok) Fail();
        });
        // A page whose process did not start or died shows nothing rather than the engine's error page.
        QObject::connect(page, &QWebEnginePage::renderProcessTerminated, view_,
                         [this](QWebEnginePage::RenderProcessTerminationStatus, int) { Fail(); });
        // A child added to a parent that is already visible stays hidden until it is shown.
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
    // Both signals lead here, so the handler can be called more than once for one view.
    void Fail() {
        if (view_) view_->hide();
        if (failed_) failed_();
    }

    std::unique_ptr<QWebEngineProfile> profile_;
    // Becomes null when the parent widget deletes the view first; the calls then do nothing and
    // the destructor deletes nothing.
    QPointer<QWebEngineView> view_;
    bool ready_ = false;
    std::function<void()> failed_;
};

}  // namespace

std::unique_ptr<WebView> MakeWebEngineView(QWidget* parent, const std::filesystem::path& dataFolder, bool drawInSoftware) {
    DecideHowPagesDraw(drawInSoftware);
    return std::make_unique<WebEngineView>(parent, dataFolder);
}

}  // namespace platform
