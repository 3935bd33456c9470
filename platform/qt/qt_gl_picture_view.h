// The OpenGL picture view: one textured quad, drawn with the program's built-in shaders over the whole view or,
// keeping the picture's proportions, over the part of it that fits. A BGRA picture is one texture; Yuv420 planes
// are three, whose colours the shader converts.
#pragma once

#include <QByteArray>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>
#include <functional>
#include <memory>

#include "platform/qt/qt_picture_store.h"

namespace platform {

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
    std::unique_ptr<QOpenGLShaderProgram> BuildProgram(const QByteArray& pixelDefines);
    void BuildShaders();
    // Writes the bytes into the texture of unit `unit`, remaking its storage when the size or format
    // changed.
    void UploadTexture(int unit, QSize size, int rowLength, GLenum format, const uchar* bytes);
    // Binds the textures of the picture or the planes, uploading them first when they changed.
    void UploadWhenChanged(const PictureStore::Painting& painting);
    void FreeGlObjects();

    std::shared_ptr<PictureStore> store_;
    const QByteArray shaderSource_;
    const std::function<void(const QString&)> shadersFailed_;
    std::unique_ptr<QOpenGLShaderProgram> program_;        // for BGRA pictures
    std::unique_ptr<QOpenGLShaderProgram> planesProgram_;  // for Yuv420 planes
    GLuint quad_ = 0;
    // Unit 0 holds a BGRA picture or the luma plane, units 1 and 2 the chroma planes.
    GLuint textures_[3] = {};
    QSize textureSizes_[3];  // of each texture's storage; empty before the first upload
    GLenum textureFormats_[3] = {};
    quint64 uploadedSerial_ = 0;
};

}  // namespace platform
