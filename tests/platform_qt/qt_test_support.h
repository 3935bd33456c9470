// The QApplication of a widget test program, made before the first test, and small helpers for events.
#pragma once

#include "platform/qt/user_prompts.h"
#include "platform/qt/window_constants.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <optional>

// Texts in test failures as text, not as their UTF-16 code units.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace qttest {

// Stands in for the user's answers: every message box is answered Cancel, pickers give nothing, and what was
// shown or opened is kept.
class FakePrompts final : public platform::UserPrompts {
public:
    int MessageBox(QWidget*, const QString& text, const QString& caption, unsigned flags) override {
        shown.push_back({text, caption, flags});
        return platform::kIdCancel;
    }
    std::optional<std::filesystem::path> PickOpenFile(QWidget*, const QString&, const QString&) override {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> PickFolder(QWidget*, const QString&) override { return std::nullopt; }
    bool OpenUrl(const QString& url) override {
        opened.push_back(url);
        return true;
    }

    struct Shown {
        QString text, caption;
        unsigned flags;
    };
    std::vector<Shown> shown;
    std::vector<QString> opened;
};


class QtEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "widget-tests";
        static char* argv[] = {name, nullptr};
        // Kept for the whole run; widgets of static objects must not outlive it.
        static QApplication* application = new QApplication(argc, argv);
        (void)application;
    }
};

inline ::testing::Environment* const environment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Runs the event loop until the condition holds or the time is up.
inline bool ProcessUntil(const std::function<bool()>& done, int timeoutMs = 2000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

inline void ProcessPending() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

inline void SendMouse(QWidget* widget, QEvent::Type type, QPoint point,
                      Qt::MouseButton button = Qt::LeftButton, Qt::MouseButtons held = Qt::LeftButton) {
    QMouseEvent event(type, QPointF(point), QPointF(widget->mapToGlobal(point)), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

inline void Press(QWidget* widget, QPoint point) { SendMouse(widget, QEvent::MouseButtonPress, point); }
inline void Release(QWidget* widget, QPoint point) {
    SendMouse(widget, QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton);
}
inline void DragTo(QWidget* widget, QPoint point) {
    SendMouse(widget, QEvent::MouseMove, point, Qt::NoButton, Qt::LeftButton);
}
inline void HoverTo(QWidget* widget, QPoint point) {
    SendMouse(widget, QEvent::MouseMove, point, Qt::NoButton, Qt::NoButton);
}

// Writes a resource file (a template's JSON or a bitmap) below the resource override folder.
inline void WriteFile(const std::filesystem::path& path, const QByteArray& bytes) {
    std::filesystem::create_directories(path.parent_path());
    QFile file(QString::fromStdString(path.string()));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

inline void WriteBitmap(const std::filesystem::path& folder, int id, const QImage& image) {
    std::filesystem::create_directories(folder / "skin");
    ASSERT_TRUE(image.save(QString::fromStdString((folder / "skin" / (std::to_string(id) + ".png")).string())));
}

// Answers the next modal dialog for the user: as soon as one runs, the answer gets its window (to fill it in and
// press a button). Nothing happens when no modal dialog comes while the object lives.
class ModalAnswer {
public:
    explicit ModalAnswer(std::function<void(QWidget*)> answer) : answer_(std::move(answer)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog) return;
            timer_.stop();
            ++answered_;
            answer_(dialog);
        });
        timer_.start(1);
    }
    ModalAnswer(const ModalAnswer&) = delete;
    ModalAnswer& operator=(const ModalAnswer&) = delete;

    int answered() const { return answered_; }

private:
    std::function<void(QWidget*)> answer_;
    QTimer timer_;
    int answered_ = 0;
};

// What the widget shows, as its window would draw it.
inline QImage Render(QWidget* widget) { return widget->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// Counts the paint events a widget receives.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
    int paints = 0;
};

}  // namespace qttest
