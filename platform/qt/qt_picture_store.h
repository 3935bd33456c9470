// What a channel's picture view shares with the surface that the video thread calls: the picture to paint and the
// next one, how to paint it, the view's size and the view itself. Every member is safe from any thread.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <mutex>

#include "platform/core/video_surface.h"

namespace platform {

class CallPort;

class PictureStore {
public:
    // Readies the store for pictures.
    bool Prepare();
    // The next picture to paint; false when not prepared. A picture replaces the planes and planes replace the
    // picture. The view goes on painting the one before until the next paint request.
    bool SetPicture(QImage picture);
    bool SetPlanes(PooledPicture planes);
    // Asks the view to paint the picture set last, stretched or at its proportions; false when there is no picture
    // or no view.
    bool RequestPaint(bool keepProportion);
    // Forgets the pictures and leaves the prepared state.
    void Release();
    SurfaceSize ClientSize() const;

    // The view's side, on the user-interface thread.
    void SetView(QWidget* view);
    void SetClientSize(SurfaceSize size);
    // Whether the view is shown on the screen; a hidden view paints nothing.
    void SetViewShown(bool shown);
    // Calls `shown` once the picture asked for last has been painted, at once when it is or there is no shown view
    // to paint it, and as soon as a paint is asked of a view that the screen shows nothing of. The call is made under
    // the store's lock, so that once Release returned none is made any more;
    // a later call and Release drop one not made yet.
    void WhenPainted(std::function<void()> shown);
    // The picture or the Yuv420 planes to paint now (neither when there is none) and how; paint requests from
    // here on ask for a new paint. The serial changes with each picture or planes a paint request hands over.
    struct Painting {
        QImage picture;
        PooledPicture planes;
        quint64 serial = 0;
        bool keepProportion = false;
    };
    Painting PictureToPaint();

private:
    // Under the lock: makes the call WhenPainted left once there is nothing more to paint for it.
    void CallWhenPainted();
    // On the user-interface thread: whether any of the view is on the screen. Qt paints nothing of a view whose
    // window is not exposed (unmapped, minimised) or that its window clips away (a window made tiny), so a paint
    // asked of it never comes.
    static bool ScreenShowsSomeOf(const QWidget& view);
    // The picture asked for counts as painted, though nobody sees it: nobody waits for it.
    void PaintedUnseen();

    mutable std::mutex mutex_;
    QWidget* view_ = nullptr;
    CallPort* viewPort_ = nullptr;  // where the view hears paint requests
    bool prepared_ = false;
    bool paintRequested_ = false;
    bool keepProportion_ = false;
    // A picture or Yuv420 planes.
    struct Picture {
        QImage image;
        PooledPicture planes;
        bool Empty() const { return image.isNull() && !planes; }
    };
    // The one set since the last paint request, which the view must not paint before it is asked to: the video
    // thread sets the next picture as soon as it asked for the last one to be painted.
    Picture next_;
    Picture painted_;
    quint64 serial_ = 0;  // of painted_
    quint64 paintedSerial_ = 0;  // of the picture the view painted last
    bool viewShown_ = false;
    std::function<void()> whenPainted_;
    SurfaceSize clientSize_;
};

}  // namespace platform
