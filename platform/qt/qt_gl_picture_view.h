// The OpenGL picture view: one textured quad, drawn with the program's built-in shaders over the whole view or,
// keeping the picture's proportions, over the part of it that fits.
#pragma once

#include <QByteArray>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <functional>
#include <memory>

namespace platform {

class PictureStore;

class GlPictureView final : public QOpenGLWidget, private QOpenGLFunctions {
public:
    // shadersFailed is called on the user-interface thread, from the view's painting, with the compiler's log
    // when the shaders do not build; the view then draws nothing.
    GlPictureView(std::shared_ptr<PictureStore> store, QByteArray shaderSource,
                  std::function<void(const QString& log)> shadersFailed, QWidget* parent);
    ~GlPictureView() override;

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildShaders();
    void UploadWhenChanged(const QImage& picture);
    void FreeGlObjects();

    std::shared_ptr<PictureStore> store_;
    const QByteArray shaderSource_;
    const std::function<void(const QString&)> shadersFailed_;
    std::unique_ptr<QOpenGLShaderProgram> program_;
    GLuint quad_ = 0;
    GLuint texture_ = 0;
    qint64 textureKey_ = 0;
    QSize textureSize_;  // of the texture's storage; empty before the first picture
};

}  // namespace platform
