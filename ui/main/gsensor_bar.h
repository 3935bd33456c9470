// The G-sensor trace strip: the X, Y and Z samples of the selected recording drawn over a time window, one pixel
// column per slice of time, with the latest values printed above. Not a window: its owner hands it the painter.
// Every operation but Draw applies itself to the chained strip first, so that the main window's strip and the
// G-sensor panel's hold the same data; each strip is drawn by the window that shows it.
// User-interface thread only.
#pragma once

#include <QPainter>
#include <cstdint>
#include <optional>
#include <vector>

class GsensorBar {
public:
    // A bucket entry (x, y, z of a second's minimum or maximum) or a column point (pixel offsets of the traces).
    struct ColumnPoint {
        int x = 0;
        int y = 0;
        int z = 0;
        int tag = -1;  // bucket: its own index; column: the column index; -1 while nothing arrived
        bool operator==(const ColumnPoint&) const = default;
    };
    // What Draw draws: two equal pictures draw the same.
    struct Picture {
        int originX = 0;
        int midLine = 0;
        int drawnCount = 0;
        int cursorColumn = 0;
        std::vector<ColumnPoint> points;  // the columns up to the drawn count or the cursor, whichever is further
        bool operator==(const Picture&) const = default;
    };
    static constexpr int kLeftMargin = 52;
    static constexpr int kTopMargin = 14;
    static constexpr int kValueColumnsWidth = 177;  // the bounds' width beyond the columns
    static constexpr int kFullScale = 512;          // samples beyond it on any axis count as (0, 0, 0)
    static constexpr int32_t kMaxWindowSeconds = 3800;
    static constexpr int kMinSecondsPerColumn = 4;

    virtual ~GsensorBar() = default;

    // The drawing rectangle, the columns it holds and the column points (all without a value). The chained
    // strip gets an x offset of 0.
    void SetBounds(int left, int top, int right, int bottom, int xOffset);
    // The time window: its start and length in seconds (0 or less gives 1, beyond 3800 gives 3800); forgets
    // every sample. The length is 64 bits wide: it is the difference of two card times, which may be anything.
    // True when the window is shorter than the strip has columns: then the timer moves the cursor.
    bool SetRange(int32_t start, int64_t seconds);
    // Takes a sample into the minimum and maximum of its second; returns the column it moved the cursor to
    // (a short window's cursor stays where the timer put it).
    int AddSample(int x, int y, int z, int32_t time);
    // Refreshes the column points up to the cursor after a batch of samples.
    void Recompute(int32_t time);
    void SetCursorTime(int32_t time);
    void ResetCursor();
    void ClearDrawnCount();
    // Draws the traces up to the drawn count and the values of the cursor's column; no background.
    void Draw(QPainter& painter);
    // What Draw would draw now.
    Picture ShownPicture() const;

    GsensorBar* chained = nullptr;    // not owned; receives every operation first
    GsensorBar* chainedBy = nullptr;  // not owned; the strip this one is chained behind
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int columns = 0;
    int midLine = 0;
    int unit = 0;
    int xOffset = 0;
    int32_t windowLength = 0;
    int32_t windowStart = 0;
    int drawnCount = 0;  // the highest column reached so far; the traces end there
    int currentColumn = 0;
    int secondsPerColumn = kMinSecondsPerColumn;
    bool shortWindow = false;
    // Two entries per second of the window: 2s the running minimum of second s, 2s + 1 its maximum.
    std::vector<ColumnPoint> buckets;
    std::vector<ColumnPoint> columnPoints;

private:
    // The pixel offsets of a column from the buckets, or nothing when its last second holds no sample.
    std::optional<ColumnPoint> ColumnValue(int column) const;
    // The column of a time in the window, in 64 bits since card times are untrusted; saturated to int.
    int ColumnOf(int32_t time) const;
    void MoveCursor(int column);
    // The cursor's column when its values are printed, else 0.
    int ShownCursorColumn() const;
};
