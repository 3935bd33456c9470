// The standard controls of dialog templates and the typed objects that dialogs bind to them.
#pragma once

#include <QColor>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>

#include "platform/qt/dialog_template.h"
#include "platform/qt/window.h"

namespace platform {

// Where a list's widget keeps the row and column its last click notification was about.
inline constexpr char kNotifiedRowProperty[] = "notifiedRow";
inline constexpr char kNotifiedColumnProperty[] = "notifiedColumn";

// The widget for a template control of a standard kind (a plain widget for ControlKind::Custom).
QWidget* CreateStandardControl(const ControlTemplate& control, QWidget* parent);
void SetWidgetText(QWidget* widget, const QString& text);
QString WidgetText(QWidget* widget);

// A drop-down list that says when it is about to open, so that its dialog can refill it first.
class DropDownList final : public QComboBox {
    Q_OBJECT
public:
    using QComboBox::QComboBox;
    void showPopup() override;
signals:
    void aboutToDropDown();
};

// A tab control: its tabs in one row along its top, the pages its dialog places in the area below. When the tabs do
// not fit, the row scrolls with two arrow buttons at its right end, as tall as the tabs.
class TabStrip final : public QTabBar {
    Q_OBJECT
public:
    using QTabBar::QTabBar;

protected:
    void tabLayoutChange() override;
};

// A date-and-time picker whose click picks the whole field under it, so that digits typed next replace the field
// instead of being refused by a field that is full.
class DateTimePicker final : public QDateTimeEdit {
public:
    explicit DateTimePicker(QWidget* parent);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Push button, check box or radio button.
class Button : public Window {
public:
    void SetCheck(bool checked);
    bool GetCheck() const;
};

// A single-line edit; its text through SetText and Text.
class Edit : public Window {
public:
    // The most characters the user can type.
    void SetLimitText(int characters);
};

class ComboBox : public Window {
public:
    int AddString(const QString& text);  // index of the new item
    void ResetContent();
    int GetCount() const;
    void SetCurSel(int index);           // -1 clears the selection
    int GetCurSel() const;               // -1 when none
    QString GetLBText(int index) const;
    void SetItemData(int index, intptr_t data);
    intptr_t GetItemData(int index) const;  // 0 when the item has none

private:
    QComboBox* Combo() const;
};

// A report-view list with optional check boxes in its first column.
class ListCtrl : public Window {
public:
    void InsertColumn(int column, const QString& title, int width);
    void DeleteColumn(int column);
    int GetColumnWidth(int column) const;
    int InsertItem(int row, const QString& text);  // index of the new row
    // A whole row with its cells and item data at once; index of the new row.
    int InsertRow(int row, const QStringList& cells, uintptr_t data);
    uintptr_t GetItemData(int row) const;  // 0 when the row has none
    void SetTextColor(const QColor& colour);
    QString GetItemText(int row, int column) const;
    int GetItemCount() const;
    void DeleteAllItems();
    void SetCheckBoxes(bool shown);
    void SetCheck(int row, bool checked);
    bool GetCheck(int row) const;
    void SetMultipleSelection(bool multiple);
    void SetSelected(int row, bool selected);
    // Row selected alone; -1 deselects every row.
    void SelectOnly(int row);
    bool IsSelected(int row) const;
    int FirstSelected() const;  // -1 when no row is selected
    int GetSelectedCount() const;
    void EnsureVisible(int row);
    // Mouse clicks on rows are reported to the dialog (kClick, kDoubleClick, kRightClick) and change nothing
    // themselves: the dialog sets the selection and check marks. Keys still move the selection.
    void ReportClicksOnly(bool reportOnly);
    // The row of the last click notification (-1 below the last row) and the column of the last header click.
    int NotifiedRow() const;
    int NotifiedColumn() const;
};

class ProgressCtrl : public Window {
public:
    void SetRange(int minimum, int maximum);
    void SetPos(int position);
    int GetPos() const;
};

class SliderCtrl : public Window {
public:
    void SetRange(int minimum, int maximum);
    void SetPos(int position);
    // A tick mark every `frequency` positions.
    void SetTicFreq(int frequency);
    int GetPos() const;
};

class DateTimeCtrl : public Window {
public:
    void SetFormat(const QString& format);  // Qt date-time format, e.g. "yyyy-MM-dd HH:mm:ss"
    void SetTime(const QDateTime& time);
    QDateTime GetTime() const;
};

class TabCtrl : public Window {
public:
    int InsertItem(int index, const QString& caption);
    int GetItemCount() const;
    int GetCurSel() const;
    void SetCurSel(int index);
};

}  // namespace platform
