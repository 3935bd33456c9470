/*
 * Keeps a grid of coloured cells, paints it and turns a left click into a chosen cell. The colours
 * lie row after row in one vector, whose length must stay rows times columns, so each change of a
 * count resizes it. The widget passes painting and clicks back to the control, which finds cells
 * by adding up row heights and column widths. Changes to counts, sizes and colours do not repaint
 * by themselves; emptying the grid and moving the focus do.
 */
#include "ui/main/grid_ctrl.h"

#include <QMouseEvent>
#include <QPainter>
#include <numeric>

#include "platform/qt/window_constants.h"

namespace {

constexpr int kDefaultRowHeight = 16;
constexpr int kDefaultColumnWidth = 20;
const QColor kGridLine(24, 24, 24);
const QColor kFocusFrame(255, 255, 0);

// Holds a plain pointer to the control, which must outlive the widget's events.
class GridWidget final : public QWidget {
public:
    GridWidget(CGridCtrl* owner, QWidget* parent) : QWidget(parent), owner_(owner) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        owner_->Paint(painter);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) owner_->OnLButtonDown(event->position().toPoint());
    }

private:
    CGridCtrl* owner_;
};

}  // namespace

void CGridCtrl::DeleteAllItems() {
    rows_ = columns_ = 0;
    rowHeights_.clear();
    columnWidths_.clear();
    colours_.clear();
    // The focus cell is kept, but no frame is drawn while the grid is empty, because no cell is
    // then valid.
    Invalidate();
}

void CGridCtrl::SetGridLines(bool shown) { gridLines_ = shown; }

void CGridCtrl::SetRowCount(int rows) {
    // A negative count becomes 0. Rows are added or cut at the end of the colour vector, so the
    // remaining cells keep their colours without being moved.
    rows_ = std::max(rows, 0);
    rowHeights_.resize(size_t(rows_), kDefaultRowHeight);
    ResizeCells();
}

void CGridCtrl::SetColumnCount(int columns) {
    const int old = columns_;
    // A new column count shifts the start of each row after the first, so the colours are copied
    // cell by cell. Going from 3 to 4 columns moves cell (1, 0) from index 3 to index 4; added
    // cells are white.
    std::vector<QColor> colours(size_t(rows_) * size_t(std::max(columns, 0)), Qt::white);
    columns_ = std::max(columns, 0);
    for (int r = 0; r < rows_; ++r) {
        for (int c = 0; c < std::min(old, columns_); ++c) colours[size_t(r * columns_ + c)] = colours_[size_t(r * old + c)];
    }
    colours_ = std::move(colours);
    columnWidths_.resize(size_t(columns_), kDefaultColumnWidth);
}

void CGridCtrl::ResizeCells() { colours_.resize(size_t(rows_) * size_t(columns_), Qt::white); }

void CGridCtrl::SetRowHeight(int row, int height) {
    if (row >= 0 && row < rows_) rowHeights_[size_t(row)] = height;
}

void CGridCtrl::SetColumnWidth(int column, int width) {
    if (column >= 0 && column < columns_) columnWidths_[size_t(column)] = width;
}

int CGridCtrl::GetColumnWidth(int column) const {
    return column >= 0 && column < columns_ ? columnWidths_[size_t(column)] : 0;
}

bool CGridCtrl::IsValid(CCellID cell) const {
    return cell.row >= 0 && cell.row < rows_ && cell.col >= 0 && cell.col < columns_;
}

void CGridCtrl::SetItemBkColour(int row, int column, const QColor& colour) {
    if (IsValid({row, column})) colours_[size_t(CellIndex(row, column))] = colour;
}

QColor CGridCtrl::GetItemBkColour(int row, int column) const {
    // Outside the grid the result is an invalid colour, not white.
    return IsValid({row, column}) ? colours_[size_t(CellIndex(row, column))] : QColor();
}

// The cell is stored unchecked; one outside the grid simply shows no frame.
void CGridCtrl::SetFocusCell(CCellID cell) {
    focusCell_ = cell;
    Invalidate();
}

// Needs no repaint, since painting does not use the marked cell.
void CGridCtrl::SetMarkedCell(CCellID cell) { markedCell_ = cell; }

QRect CGridCtrl::CellRect(CCellID cell) const {
    if (!IsValid(cell)) return {};
    // Adds up the columns before this one: with widths 20, 20 and 50, column 2 starts at 40.
    const int left = std::accumulate(columnWidths_.begin(), columnWidths_.begin() + cell.col, 0);
    const int top = std::accumulate(rowHeights_.begin(), rowHeights_.begin() + cell.row, 0);
    return QRect(left, top, columnWidths_[size_t(cell.col)], rowHeights_[size_t(cell.row)]);
}

CCellID CGridCtrl::CellAt(QPoint point) const {
    for (int r = 0; r < rows_; ++r) {
        for (int c = 0; c < columns_; ++c) {
            // Cells do not share pixels: with 20-pixel columns, x = 19 is in column 0 and x = 20
            // in column 1.
            if (CellRect({r, c}).contains(point)) return {r, c};
        }
    }
    // The click handler relies on this default cell failing the validity test.
    return {};
}

void CGridCtrl::OnLButtonDown(QPoint point) {
    const CCellID cell = CellAt(point);
    if (!IsValid(cell)) return;
    SetFocusCell(cell);
    SetMarkedCell(cell);
    // Comes last, so that the parent already finds the clicked cell as focus and mark.
    NotifyParent(platform::notify::kClick);
}

void CGridCtrl::Paint(QPainter& painter) const {
    for (int r = 0; r < rows_; ++r) {
        for (int c = 0; c < columns_; ++c) {
            const QRect rect = CellRect({r, c});
            painter.fillRect(rect, colours_[size_t(CellIndex(r, c))]);
            if (gridLines_) {
                painter.setPen(kGridLine);
                // A one-pixel outline reaches one pixel past the rectangle's width and height, so
                // it is shrunk to stay inside the cell.
                painter.drawRect(rect.adjusted(0, 0, -1, -1));
            }
        }
    }
    // Drawn after all the cells, so that no neighbour paints over the frame.
    if (IsValid(focusCell_)) {
        painter.setPen(QPen(kFocusFrame, 2));
        painter.drawRect(CellRect(focusCell_).adjusted(1, 1, -1, -1));
    }
}

QWidget* CGridCtrl::CreateControlWidget(const platform::ControlTemplate&, QWidget* parent) {
    return new GridWidget(this, parent);
}
