// A channel window's picture view for the engine's renderer. It draws through OpenGL with the program's built-in
// shaders where a graphics processor draws OpenGL, and with QPainter where OpenGL is missing (the offscreen platform
// of the tests, a session without a GL driver), where it is a software rasteriser, or where the shaders do not build
// (said once on stderr).
#pragma once

#include <QByteArray>
#include <QPointer>
#include <QWidget>
#include <atomic>
#include <memory>

#include "platform/core/video_surface.h"

namespace platform {

class PictureStore;

// The shader text built into the program (resources/shaders/shaders.glsl).
QByteArray BuiltInShaders();

// Whether a renderer name (GL_RENDERER) is one of Mesa's software rasterisers or another that says it draws in
// software.
bool IsSoftwareRenderer(const QString& renderer);

enum class DrawPath { OpenGl, Raster };

// How the program's channel views draw at least cost: through OpenGL where a graphics processor draws it, else with
// QPainter. A software rasteriser draws every OpenGL view and, once one exists, the whole top-level window around it
// for each picture, where QPainter draws only the picture. Chosen on the first call and said once on stderr; on
// the user-interface thread.
DrawPath CheapestDrawPath();

// Made and destroyed on the user-interface thread; the VideoSurface operations are safe from any thread. The
// object must outlive the renderer that draws into it, while its view may go first (pictures are then kept but
// shown nowhere).
class QtVideoSurface final : public VideoSurface {
public:
    using DrawPath = platform::DrawPath;

    // Makes the view as a child that always fills host and lets the host have the mouse, or as a top-level
    // window of its own when host is null. The OpenGL view builds shaderSource. A view asked to draw through
    // OpenGL draws with QPainter where there is no OpenGL at all.
    explicit QtVideoSurface(QWidget* host = nullptr, const QByteArray& shaderSource = BuiltInShaders(),
                            DrawPath wanted = CheapestDrawPath());
    ~QtVideoSurface() override;
    QtVideoSurface(const QtVideoSurface&) = delete;
    QtVideoSurface& operator=(const QtVideoSurface&) = delete;

    // The view and its drawing path; both change on the user-interface thread when the OpenGL view falls back.
    QWidget* View() const { return view_.data(); }
    DrawPath Path() const { return path_.load(); }

    bool Prepare(int width, int height) override;
    // The OpenGL view converts the planes' colours in its shader.
    bool TakesYuv() const override { return Path() == DrawPath::OpenGl; }
    bool Show(PooledPicture picture) override;
    bool Present() override;
    void WhenOnScreen(std::function<void()> shown) override;
    void Release() override;
    SurfaceSize ClientSize() const override;

private:
    void FitToHost(QWidget* host);
    void OnShadersFailed(const QString& log);
    // Puts a QPainter view in the OpenGL view's place, showing what it would have shown.
    void FallBackToRaster();

    std::shared_ptr<PictureStore> store_;
    std::atomic<DrawPath> path_;
    QPointer<QWidget> view_;
};

}  // namespace platform
