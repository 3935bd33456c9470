#include "platform/qt/qt_gl_picture_view.h"

#include <QResizeEvent>

#include "platform/qt/qt_picture_store.h"

namespace platform {

namespace {

// x, y, u, v of the corners in strip order: bottom-left, top-left, bottom-right, top-right. v = 0 is the
// picture's first row, shown at the top.
constexpr GLfloat kQuad[] = {-1, -1, 0, 1, -1, 1, 0, 0, 1, -1, 1, 1, 1, 1, 1, 0};
constexpr int kVertexBytes = 4 * sizeof(GLfloat);
// Desktop OpenGL and OpenGL ES 3 know it; the ES 2 headers Qt's functions come from may not name it.
#ifndef GL_UNPACK_ROW_LENGTH
constexpr GLenum GL_UNPACK_ROW_LENGTH = 0x0CF2;
#endif

}  // namespace

GlPictureView::GlPictureView(std::shared_ptr<PictureStore> store, QByteArray shaderSource,
                             std::function<void(const QString& log)> shadersFailed, QWidget* parent)
    : QOpenGLWidget(parent),
      store_(std::move(store)),
      shaderSource_(std::move(shaderSource)),
      shadersFailed_(std::move(shadersFailed)) {
    // The view clears all it owns, so a new picture repaints the view alone, not the window behind it too.
    setAttribute(Qt::WA_OpaquePaintEvent);
    store_->SetView(this);
}

GlPictureView::~GlPictureView() {
    store_->SetView(nullptr);
    // The base class destroys the context after this body has run; this object must not hear of it.
    if (context()) disconnect(context(), nullptr, this, nullptr);
    makeCurrent();
    FreeGlObjects();
    doneCurrent();
}

void GlPictureView::FreeGlObjects() {
    if (!context()) return;
    program_.reset();
    planesProgram_.reset();
    glDeleteBuffers(1, &quad_);
    glDeleteTextures(3, textures_);
    quad_ = 0;
    for (int unit = 0; unit < 3; ++unit) {
        textures_[unit] = 0;
        textureSizes_[unit] = QSize();
        textureFormats_[unit] = 0;
    }
    uploadedSerial_ = 0;
}

void GlPictureView::initializeGL() {
    initializeOpenGLFunctions();
    // A view moved to another window gets a new context; what the old one held is gone with it.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        FreeGlObjects();
        doneCurrent();
    });
    glGenBuffers(1, &quad_);
    glBindBuffer(GL_ARRAY_BUFFER, quad_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
    glGenTextures(3, textures_);
    for (int unit = 0; unit < 3; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, textures_[unit]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glActiveTexture(GL_TEXTURE0);
    BuildShaders();
}

std::unique_ptr<QOpenGLShaderProgram> GlPictureView::BuildProgram(const QByteArray& pixelDefines) {
    // One text holds both stages; the define names the stage being compiled.
    auto program = std::make_unique<QOpenGLShaderProgram>();
    if (program->addShaderFromSourceCode(QOpenGLShader::Vertex, "#define VSMain 1\n" + shaderSource_) &&
        program->addShaderFromSourceCode(QOpenGLShader::Fragment,
                                         "#define PSMain 1\n" + pixelDefines + shaderSource_) &&
        program->link())
        return program;
    if (shadersFailed_) shadersFailed_(program->log());
    return nullptr;
}

void GlPictureView::BuildShaders() {
    program_ = BuildProgram({});
    if (program_) planesProgram_ = BuildProgram("#define PLANES 1\n");
    if (!planesProgram_) program_.reset();
}

void GlPictureView::UploadTexture(int unit, QSize size, int rowLength, GLenum format, const uchar* bytes) {
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, textures_[unit]);
    // Rows may lie further apart than a row is long (a picture cut to fewer columns than its memory holds).
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength);
    if (size == textureSizes_[unit] && format == textureFormats_[unit]) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.width(), size.height(), format, GL_UNSIGNED_BYTE, bytes);
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), size.width(), size.height(), 0, format, GL_UNSIGNED_BYTE, bytes);
        textureSizes_[unit] = size;
        textureFormats_[unit] = format;
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

void GlPictureView::UploadWhenChanged(const PictureStore::Painting& painting) {
    if (painting.serial != uploadedSerial_) {
        if (const PooledPicture& planes = painting.planes) {
            // One byte a texel, read as the texel's red (luminance) value by the shader.
            const QSize chroma((planes.width + 1) / 2, (planes.height + 1) / 2);
            for (int plane = 0; plane < 3; ++plane)
                UploadTexture(plane, plane == 0 ? QSize(planes.width, planes.height) : chroma,
                              planes.PlaneStride(plane), GL_LUMINANCE, planes.Plane(plane));
        } else {
            // The BGRA bytes go up as RGBA texels; the pixel shader puts the channels back in order.
            const QImage& picture = painting.picture;
            UploadTexture(0, picture.size(), int(picture.bytesPerLine() / 4), GL_RGBA, picture.constBits());
        }
        uploadedSerial_ = painting.serial;
    }
    for (int unit = 2; unit >= 0; --unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        glBindTexture(GL_TEXTURE_2D, textures_[unit]);
    }
}

void GlPictureView::paintGL() {
    const PictureStore::Painting painting = store_->PictureToPaint();
    const QSize size = painting.planes ? QSize(painting.planes.width, painting.planes.height) : painting.picture.size();
    // The bars beside a picture that keeps its proportions are black.
    if (painting.keepProportion)
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    else
        glClearColor(0.0f, 0.2f, 0.4f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (!program_ || size.isEmpty()) return;
    const qreal scale = devicePixelRatioF();
    const SurfaceSize target{int(width() * scale), int(height() * scale)};
    const SurfaceRect area = painting.keepProportion ? FitPicture(target, size.width(), size.height())
                                                     : SurfaceRect{0, 0, target.width, target.height};
    // OpenGL counts rows from the bottom.
    glViewport(area.x, target.height - area.y - area.height, area.width, area.height);
    UploadWhenChanged(painting);
    QOpenGLShaderProgram& program = painting.planes ? *planesProgram_ : *program_;
    program.bind();
    if (painting.planes) {
        program.setUniformValue("planeY", 0);
        program.setUniformValue("planeU", 1);
        program.setUniformValue("planeV", 2);
    } else {
        program.setUniformValue("picture", 0);
    }
    glBindBuffer(GL_ARRAY_BUFFER, quad_);
    program.enableAttributeArray("position");
    program.setAttributeBuffer("position", GL_FLOAT, 0, 2, kVertexBytes);
    program.enableAttributeArray("texcoord");
    program.setAttributeBuffer("texcoord", GL_FLOAT, 2 * sizeof(GLfloat), 2, kVertexBytes);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    program.disableAttributeArray("position");
    program.disableAttributeArray("texcoord");
    program.release();
}

void GlPictureView::resizeEvent(QResizeEvent* event) {
    store_->SetClientSize({width(), height()});
    QOpenGLWidget::resizeEvent(event);
}

}  // namespace platform
