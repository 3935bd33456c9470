// The G-sensor trace strip: the X, Y and Z samples of the selected recording drawn over a time window, one pixel
// column per slice of time, with the latest values printed above. Not a window: its owner hands it the painter.
// Every operation applies itself to the chained strip first, so that the main window's strip and the G-sensor
// panel's show the same.
#pragma once

#include <QPainter>
#include <cstdint>
#include <vector>

class GsensorBar {
public:
    struct ColumnPoint {
        int x = 0;
        int y = 0;
        int z = 0;
        int tag = -1;  // the column index, -1 while the column has no value
    };
    static constexpr int kLeftMargin = 52;
    static constexpr int kValueColumnsWidth = 177;  // the bounds' width beyond the columns

    virtual ~GsensorBar() = default;

    // The drawing rectangle, the columns it holds and the column points (all without a value). The chained
    // strip gets an x offset of 0.
    void SetBounds(int left, int top, int right, int bottom, int xOffset);
    // The time window: its start and length in seconds; true when it is shorter than the strip has columns.
    bool SetRange(int32_t start, int32_t seconds);
    int AddSample(int x, int y, int z, int32_t time);
    void Recompute(int32_t time);
    void SetCursorTime(int32_t time);
    void ResetCursor();
    void ClearDrawnCount();
    void Draw(QPainter& painter);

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
    std::vector<ColumnPoint> columnPoints;
};
