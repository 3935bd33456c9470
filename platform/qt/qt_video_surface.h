// A channel window's picture view for the engine's renderer. It draws through OpenGL, with the shaders of
// "shaders.glsl" in the program folder compiled at run time, where OpenGL is available, and with QPainter
// where it is not (the offscreen platform of the tests, a session without a GL driver).
#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "platform/core/video_surface.h"

namespace platform {

class PictureStore;

// The name of the shader file beside the program.
inline constexpr const char* kShaderFileName = "shaders.glsl";

// Made and destroyed on the user-interface thread; the VideoSurface operations are safe from any thread. The
// object must outlive the renderer that draws into it, while its view may go first (pictures are then kept but
// shown nowhere).
class QtVideoSurface final : public VideoSurface {
public:
    enum class DrawPath { OpenGl, Raster };

    // Makes the view as a child that always fills host and lets the host have the mouse, or as a top-level
    // window of its own when host is null.
    explicit QtVideoSurface(QWidget* host = nullptr);
    ~QtVideoSurface() override;
    QtVideoSurface(const QtVideoSurface&) = delete;
    QtVideoSurface& operator=(const QtVideoSurface&) = delete;

    QWidget* View() const { return view_.data(); }
    DrawPath Path() const { return path_; }

    // With OpenGL, also reads the shader file: a missing or empty file, or text that did not compile, fails.
    bool Prepare(int width, int height) override;
    bool Show(PooledPicture picture) override;
    bool Present() override;
    void Release() override;
    SurfaceSize ClientSize() const override;

private:
    std::shared_ptr<PictureStore> store_;
    DrawPath path_;
    QPointer<QWidget> view_;
};

}  // namespace platform
