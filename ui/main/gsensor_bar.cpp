/*
 * Folds samples into a minimum and a maximum entry per second of the window and turns those
 * entries into one set of pixel offsets per column. SetBounds comes first because it fixes the
 * column count that SetRange divides the window by; SetRange then empties the entries, AddSample
 * fills them, and Recompute derives the newest columns from them. In a long window the samples
 * themselves move the cursor, in a short one SetCursorTime does.
 */
#include "ui/main/gsensor_bar.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// The limits are swapped on purpose: a minimum starts at 512 and a maximum at -512, so the first
// sample of a second replaces both, whatever its value.
constexpr GsensorBar::ColumnPoint kEmptyMinimum{GsensorBar::kFullScale, GsensorBar::kFullScale,
                                                GsensorBar::kFullScale, -1};
constexpr GsensorBar::ColumnPoint kEmptyMaximum{-GsensorBar::kFullScale, -GsensorBar::kFullScale,
                                                -GsensorBar::kFullScale, -1};

int Saturated(int64_t value) {
    return static_cast<int>(std::clamp<int64_t>(value, std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

int Distance(const GsensorBar::ColumnPoint& a, const GsensorBar::ColumnPoint& b) {
    return std::abs(a.x - b.x) + std::abs(a.y - b.y) + std::abs(a.z - b.z);
}

}  // namespace

void GsensorBar::SetBounds(int newLeft, int newTop, int newRight, int newBottom, int newXOffset) {
    if (chained) chained->SetBounds(newLeft, newTop, newRight, newBottom, 0);
    left = newLeft;
    top = newTop;
    right = newRight;
    bottom = newBottom;
    xOffset = newXOffset;
    // Negative when the bounds are narrower than 177 pixels, so the vector size below is held at 0
    // and later code tests for columns above 0.
    columns = right - left - kValueColumnsWidth;
    midLine = (top + bottom) / 2;
    // A full-scale sample of 512 is drawn two units from the middle line: in a strip 100 pixels
    // high the unit is 10 and the offset 20.
    unit = (bottom - top) / 10;
    columnPoints.assign(static_cast<size_t>(std::max(columns, 0)), ColumnPoint{});
}

// Needs the column count from SetBounds. 3600 seconds over 600 columns give 6 seconds per column;
// 900 seconds give 1, which is raised to 4.
bool GsensorBar::SetRange(int32_t start, int64_t seconds) {
    if (chained) chained->SetRange(start, seconds);
    windowStart = start;
    // A recording that ends before it starts (a damaged index) gets the window of one that ends at once.
    windowLength = static_cast<int32_t>(std::clamp<int64_t>(seconds, 1, kMaxWindowSeconds));
    // A strip too narrow for any column has no slices to divide the window into.
    secondsPerColumn = std::max(columns > 0 ? windowLength / columns : 0, kMinSecondsPerColumn);

    buckets.clear();
    if (chained) chained->ResetCursor();
    currentColumn = 0;
    std::fill(columnPoints.begin(), columnPoints.end(), ColumnPoint{});
    for (int32_t second = 0; second < windowLength; ++second) {
        buckets.push_back(kEmptyMinimum);
        buckets.push_back(kEmptyMaximum);
    }
    drawnCount = 0;
    shortWindow = windowLength < columns;
    return shortWindow;
}

int GsensorBar::AddSample(int x, int y, int z, int32_t time) {
    if (chained) chained->AddSample(x, y, z, time);
    // Keeps every stored value within the range that the empty entries start from. One bad axis
    // discards all three.
    if (std::abs(x) > kFullScale || std::abs(y) > kFullScale || std::abs(z) > kFullScale) x = y = z = 0;

    // A sample 10 seconds after the start goes to entry 20 (minimum) and 21 (maximum). The entry
    // is always even and the vector's size too, so entry + 1 stays inside.
    int64_t entry = 2 * (int64_t{time} - windowStart);
    // Before any window there are no buckets, not even the first one that takes the samples before its start.
    if (!buckets.empty() && entry < static_cast<int64_t>(buckets.size())) {
        entry = std::max<int64_t>(entry, 0);
        ColumnPoint& minimum = buckets[static_cast<size_t>(entry)];
        minimum = {std::min(minimum.x, x), std::min(minimum.y, y), std::min(minimum.z, z), static_cast<int>(entry)};
        ColumnPoint& maximum = buckets[static_cast<size_t>(entry + 1)];
        maximum = {std::max(maximum.x, x), std::max(maximum.y, y), std::max(maximum.z, z),
                   static_cast<int>(entry + 1)};
    }
    // Before any window there is nothing to place a cursor in.
    if (shortWindow || windowLength == 0) return currentColumn;
    // A time after the window gives a column beyond the strip, and one before it a negative
    // column; the drawing code cuts both off.
    MoveCursor(ColumnOf(time));
    return currentColumn;
}

// Refreshes only columns below both the cursor and the given time. With the cursor at 100 and the
// time at column 120, a long window redoes 97, 98 and 99, while a short one starts from 0. A time
// outside the window counts as its start, so nothing changes.
void GsensorBar::Recompute(int32_t time) {
    if (chained) chained->Recompute(time);
    if (windowLength == 0) return;
    int64_t elapsed = int64_t{time} - windowStart;
    if (elapsed > windowLength || elapsed < 0) elapsed = 0;
    const int reached = static_cast<int>(elapsed * columns / windowLength);
    const int last = std::min(currentColumn, reached);
    const int first = shortWindow || last < 4 ? 0 : last - 3;
    for (int column = first; column < last; ++column) {
        ColumnPoint& point = columnPoints[static_cast<size_t>(column)];
        if (const std::optional<ColumnPoint> value = ColumnValue(column)) {
            point = *value;
        } else {
            point.tag = -1;  // the trace breaks here; the old offsets stay
        }
    }
}

std::optional<GsensorBar::ColumnPoint> GsensorBar::ColumnValue(int column) const {
    const auto count = static_cast<int64_t>(buckets.size());
    if (count == 0 || columns <= 0) return std::nullopt;
    // With 600 seconds on 300 columns there are 1200 entries, and column 10 is anchored at 11 *
    // 1200 / 300 = 44, the minimum of second 22. The last column would give 1200 and is cut to
    // 1199.
    const int64_t anchor = std::min((int64_t{column} + 1) * count / columns, count - 1);
    if (anchor < 0) return std::nullopt;
    // The maximum entry of the anchor's second.
    const int64_t newest = anchor % 2 == 1 ? anchor : anchor + 1;
    if (buckets[static_cast<size_t>(newest)].tag == -1) return std::nullopt;

    // Of the slice's seconds the entry furthest from the anchor shows, so that a short jolt is not lost.
    const ColumnPoint& from = buckets[static_cast<size_t>(anchor)];
    int64_t chosen = newest;
    int farthest = 0;
    for (int64_t i = newest, scanned = 0; i >= 0 && scanned < secondsPerColumn - 1; --i, ++scanned) {
        const ColumnPoint& entry = buckets[static_cast<size_t>(i)];
        if (entry.tag == -1) continue;
        const int distance = Distance(entry, from);
        // Strictly greater, so the later entry wins a tie, and the newest one stays chosen when no
        // entry differs from the anchor.
        if (distance > farthest) {
            farthest = distance;
            chosen = i;
        }
    }
    const ColumnPoint& entry = buckets[static_cast<size_t>(chosen)];
    const auto offset = [this](int value) {
        return static_cast<int>(int64_t{value} * unit * 2 / kFullScale);
    };
    return ColumnPoint{offset(entry.x), offset(entry.y), offset(entry.z), column};
}

void GsensorBar::SetCursorTime(int32_t time) {
    if (chained) chained->SetCursorTime(time);
    // Times up to the window's start are ignored, so the timer cannot set a short window's cursor
    // to a negative column.
    if (!shortWindow || int64_t{time} - windowStart <= 0) return;
    MoveCursor(ColumnOf(time));
}

// The drawn count stays, so the traces remain visible although the cursor is back at 0.
void GsensorBar::ResetCursor() {
    if (chained) chained->ResetCursor();
    currentColumn = 0;
}

void GsensorBar::ClearDrawnCount() {
    if (chained) chained->ClearDrawnCount();
    drawnCount = 0;
}

// The window length must not be 0. AddSample checks it, and SetCursorTime needs a short window,
// which only SetRange sets, with a length of at least 1.
int GsensorBar::ColumnOf(int32_t time) const {
    return Saturated((int64_t{time} - windowStart) * columns / windowLength);
}

// The drawn count never falls here: moving the cursor back leaves the traces beyond it in place.
void GsensorBar::MoveCursor(int column) {
    drawnCount = std::max(drawnCount, column);
    currentColumn = column;
}
