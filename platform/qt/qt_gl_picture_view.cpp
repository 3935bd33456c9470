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
    glDeleteBuffers(1, &quad_);
    glDeleteTextures(1, &texture_);
    quad_ = texture_ = 0;
    textureKey_ = 0;
    textureSize_ = QSize();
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
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    BuildShaders();
}

void GlPictureView::BuildShaders() {
    // One text holds both stages; the define names the stage being compiled.
    auto program = std::make_unique<QOpenGLShaderProgram>();
    if (program->addShaderFromSourceCode(QOpenGLShader::Vertex, "#define VSMain 1\n" + shaderSource_) &&
        program->addShaderFromSourceCode(QOpenGLShader::Fragment, "#define PSMain 1\n" + shaderSource_) &&
        program->link()) {
        program_ = std::move(program);
        return;
    }
    program_.reset();
    if (shadersFailed_) shadersFailed_(program->log());
}

void GlPictureView::UploadWhenChanged(const QImage& picture) {
    glBindTexture(GL_TEXTURE_2D, texture_);
    if (picture.cacheKey() == textureKey_) return;
    // The BGRA bytes go up as RGBA texels; the pixel shader puts the channels back in order. Rows may lie
    // further apart than a row is long (a picture cut to fewer columns than its memory holds).
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(picture.bytesPerLine() / 4));
    if (picture.size() == textureSize_) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, picture.width(), picture.height(), GL_RGBA, GL_UNSIGNED_BYTE,
                        picture.constBits());
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, picture.width(), picture.height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     picture.constBits());
        textureSize_ = picture.size();
    }
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    textureKey_ = picture.cacheKey();
}

void GlPictureView::paintGL() {
    const PictureStore::Painting painting = store_->PictureToPaint();
    const QImage& picture = painting.picture;
    // The bars beside a picture that keeps its proportions are black.
    if (painting.keepProportion)
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    else
        glClearColor(0.0f, 0.2f, 0.4f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (!program_ || picture.isNull()) return;
    const qreal scale = devicePixelRatioF();
    const SurfaceSize target{int(width() * scale), int(height() * scale)};
    const SurfaceRect area = painting.keepProportion ? FitPicture(target, picture.width(), picture.height())
                                                     : SurfaceRect{0, 0, target.width, target.height};
    // OpenGL counts rows from the bottom.
    glViewport(area.x, target.height - area.y - area.height, area.width, area.height);
    glActiveTexture(GL_TEXTURE0);
    UploadWhenChanged(picture);
    program_->bind();
    program_->setUniformValue("picture", 0);
    glBindBuffer(GL_ARRAY_BUFFER, quad_);
    program_->enableAttributeArray("position");
    program_->setAttributeBuffer("position", GL_FLOAT, 0, 2, kVertexBytes);
    program_->enableAttributeArray("texcoord");
    program_->setAttributeBuffer("texcoord", GL_FLOAT, 2 * sizeof(GLfloat), 2, kVertexBytes);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    program_->disableAttributeArray("position");
    program_->disableAttributeArray("texcoord");
    program_->release();
}

void GlPictureView::resizeEvent(QResizeEvent* event) {
    store_->SetClientSize({width(), height()});
    QOpenGLWidget::resizeEvent(event);
}

}  // namespace platform
