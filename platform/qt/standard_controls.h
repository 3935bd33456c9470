// The standard controls of dialog templates and the typed objects that dialogs bind to them.
#pragma once

#include <QComboBox>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include "platform/qt/dialog_template.h"
#include "platform/qt/window.h"

namespace platform {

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

private:
    QComboBox* Combo() const;
};

// A report-view list with optional check boxes in its first column.
class ListCtrl : public Window {
public:
    void InsertColumn(int column, const QString& title, int width);
    int InsertItem(int row, const QString& text);  // index of the new row
    void SetItemText(int row, int column, const QString& text);
    QString GetItemText(int row, int column) const;
    int GetItemCount() const;
    void DeleteAllItems();
    void SetCheckBoxes(bool shown);
    void SetCheck(int row, bool checked);
    bool GetCheck(int row) const;
    void SetMultipleSelection(bool multiple);
    void SetSelected(int row, bool selected);
    bool IsSelected(int row) const;
    void EnsureVisible(int row);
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
