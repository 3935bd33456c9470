// Window regions: the shapes that skinned windows clip themselves to.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QRegion>

namespace platform {

// The rectangle from left, top up to (not including) right, bottom, with elliptic corners of the given
// ellipse size; a size of 0 gives square corners.
QRegion RoundedRectRegion(int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight);
// Every pixel of the image except those of the key colour.
QRegion ColourKeyRegion(const QImage& image, QColor key);

}  // namespace platform
