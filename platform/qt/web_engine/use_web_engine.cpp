/*
 * Puts the web engine to use where it is linked in directly. One function makes it the maker of
 * the process's web views. The other tries the engine out with a view and an in-memory profile of
 * its own, past the maker, and turns the outcome into a text.
 */
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "platform/qt/web_engine/web_engine_view.h"
#include "platform/qt/web_engine_module.h"

namespace platform {

void UseWebEngineViews() {
    PrepareForWebEngine();
    SetWebViewMaker([](QWidget* parent, const std::filesystem::path& dataFolder) {
        return MakeWebEngineView(parent, dataFolder, PagesDrawInSoftware());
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
    // A page process that ends may leave loaded false, so a failure text ends the wait as well.
    // Events run in short turns of about 10 ms, so that the clock is looked at between them.
    while (!loaded && failure.isEmpty() && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (!loaded && failure.isEmpty()) failure = QStringLiteral("the web engine did not load a page within %1 ms").arg(timeoutMs);
    // The page must go before the profile it uses.
    delete page;
    return failure;
}

}  // namespace platform
