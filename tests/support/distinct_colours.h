// Whether a grabbed picture shows something: a blank window or surface has one or two colours.
#pragma once

#include <QImage>
#include <QSet>

namespace testsupport {

// Distinct colours of every second pixel of every second row, counted up to limit.
inline int DistinctColours(const QImage& image, int limit) {
    QSet<QRgb> colours;
    for (int y = 0; y < image.height() && colours.size() < limit; y += 2) {
        for (int x = 0; x < image.width() && colours.size() < limit; x += 2) colours.insert(image.pixel(x, y));
    }
    return static_cast<int>(colours.size());
}

}  // namespace testsupport
