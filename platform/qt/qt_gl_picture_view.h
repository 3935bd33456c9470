// The OpenGL picture view: one textured quad over the whole view, drawn with the shaders of the program
// folder's shader file.
#pragma once

#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <memory>

namespace platform {

class PictureStore;

class GlPictureView final : public QOpenGLWidget, private QOpenGLFunctions {
public:
    GlPictureView(std::shared_ptr<PictureStore> store, QWidget* parent);
    ~GlPictureView() override;

protected:
    void initializeGL() override;
    void paintGL() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CompileShadersWhenChanged();
    void UploadWhenChanged(const QImage& picture);
    void FreeGlObjects();

    std::shared_ptr<PictureStore> store_;
    std::unique_ptr<QOpenGLShaderProgram> program_;
    int compiledGeneration_ = 0;  // no text yet
    GLuint quad_ = 0;
    GLuint texture_ = 0;
    qint64 textureKey_ = 0;
    QSize textureSize_;  // of the texture's storage; empty before the first picture
};

}  // namespace platform
