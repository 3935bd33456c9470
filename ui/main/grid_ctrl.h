// A one-row grid of coloured cells: the hour and minute grids of the record browser. Cells carry a background
// colour only; a press on a cell makes it the focus and marked cell and tells the parent with a click
// notification. The focus cell is drawn with a frame. User-interface thread only.
#pragma once

#include <QColor>
#include <QRect>
#include <vector>

#include "platform/qt/window.h"

class QPainter;

// A cell position; a position outside the grid (such as 99, 99) stands for no cell.
struct CCellID {
    int row = -1;
    int col = -1;
    bool operator==(const CCellID&) const = default;
};

class CGridCtrl : public platform::Window {
public:
    // Empties the grid: no rows, no columns.
    void DeleteAllItems();
    void SetGridLines(bool shown);
    // New cells are white, rows and columns keep their sizes.
    void SetRowCount(int rows);
    void SetColumnCount(int columns);
    int GetRowCount() const { return rows_; }
    int GetColumnCount() const { return columns_; }
    void SetRowHeight(int row, int height);
    void SetColumnWidth(int column, int width);
    int GetColumnWidth(int column) const;
    bool IsValid(CCellID cell) const;
    // Changes nothing for a cell outside the grid; such a cell reads as invalid.
    void SetItemBkColour(int row, int column, const QColor& colour);
    QColor GetItemBkColour(int row, int column) const;
    void SetFocusCell(CCellID cell);
    CCellID GetFocusCell() const { return focusCell_; }
    void SetMarkedCell(CCellID cell);
    CCellID GetMarkedCell() const { return markedCell_; }
    // The cell under a point of the client area; an invalid cell when none.
    CCellID CellAt(QPoint point) const;
    QRect CellRect(CCellID cell) const;

    void OnLButtonDown(QPoint point);
    void Paint(QPainter& painter) const;
    QWidget* CreateControlWidget(const platform::ControlTemplate& control, QWidget* parent) override;

private:
    int CellIndex(int row, int column) const { return row * columns_ + column; }
    void ResizeCells();

    int rows_ = 0;
    int columns_ = 0;
    bool gridLines_ = true;
    std::vector<int> rowHeights_;
    std::vector<int> columnWidths_;
    std::vector<QColor> colours_;  // row by row
    CCellID focusCell_;
    CCellID markedCell_;
};
