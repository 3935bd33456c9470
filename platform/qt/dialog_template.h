// Dialog templates: the controls of a dialog by id, kind and place, read from the program's resources.
#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace platform {

enum class ControlKind {
    Button,       // push button
    CheckBox,     // automatic check box
    Radio,        // automatic radio button
    Edit,
    Static,       // text
    Picture,      // static bitmap by resource id (the caption holds the id)
    GroupBox,
    ComboBox,     // drop-down list
    List,         // report view
    Progress,
    Slider,
    DateTime,
    Tab,
    Custom,       // drawn by the control bound to it
};

struct ControlTemplate {
    int id = 0;
    ControlKind kind = ControlKind::Custom;
    QRect place;           // dialog units
    QString caption;
    QStringList style;     // "hidden", "disabled", "group", "center", "right", "sort", "checkboxes" ...
    bool visible = true;
    bool enabled = true;

    bool HasStyle(const QString& name) const { return style.contains(name); }
};

struct DialogTemplate {
    int id = 0;
    QString title;
    QSize size;            // dialog units
    QString fontName = QStringLiteral("MS Shell Dlg");
    int fontPoints = 8;
    QStringList style;     // "child", "visible", "frameless"
    std::vector<ControlTemplate> controls;

    bool HasStyle(const QString& name) const { return style.contains(name); }
    // Horizontal and vertical dialog base units of the dialog font, in pixels.
    QSize BaseUnits() const;
    QRect ToPixels(const QRect& dialogUnits) const;
};

// Parses a template written as JSON; nullopt (with the reason in *error) when it is malformed.
std::optional<DialogTemplate> ParseDialogTemplate(const QByteArray& json, QString* error = nullptr);

}  // namespace platform
