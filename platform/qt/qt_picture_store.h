// What a channel's picture view shares with the surface that the video thread calls: the last picture, the
// shader text, the view's size and the view itself. Every member is safe from any thread.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QWidget>
#include <mutex>

#include "platform/core/video_surface.h"

namespace platform {

class CallPort;

class PictureStore {
public:
    // Readies the store for pictures; false while the shader text last compiled failed.
    bool Prepare();
    // Keeps new shader text; text that differs from the last is compiled again by the view.
    void SetShaderSource(const QByteArray& source);
    // False when not prepared.
    bool SetPicture(QImage picture);
    // Asks the view to paint the picture again; false when there is no picture or no view.
    bool RequestPaint();
    // Forgets the picture and leaves the prepared state.
    void Release();
    SurfaceSize ClientSize() const;

    // The view's side, on the user-interface thread.
    void SetView(QWidget* view);
    void SetClientSize(SurfaceSize size);
    // The picture to paint now (null when there is none); paint requests from here on ask for a new paint.
    QImage PictureToPaint();
    struct Shaders {
        QByteArray source;
        int generation = 0;  // changes with the text
    };
    Shaders CurrentShaders() const;
    // The text of that generation does not compile: nothing is drawn with it and Prepare fails until new text.
    void MarkShadersFailed(int generation);

private:
    mutable std::mutex mutex_;
    QWidget* view_ = nullptr;
    CallPort* viewPort_ = nullptr;  // where the view hears paint requests
    bool prepared_ = false;
    bool paintRequested_ = false;
    QImage picture_;
    SurfaceSize clientSize_;
    Shaders shaders_;
    bool shadersFailed_ = false;
};

}  // namespace platform
