/*
 * Turns the JSON text of a dialog into a DialogTemplate and converts its dialog units to pixels.
 * ParseDialogTemplate reads the header fields, then the controls in file order, and gives up at
 * the first malformed entry, so a caller gets a complete template or none. Places stay in dialog
 * units while parsing; ToPixels scales them later, using base units derived from the template's
 * font size.
 */
#include "platform/qt/dialog_template.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace platform {

namespace {

// Rounded a * b / c, as the dialog-unit conversion has always rounded.
int ScaleRounded(int a, int b, int c) {
    // The product is formed in double, so it cannot overflow int. Halves round away from zero: 6 *
    // 10 / 8 = 7.5 gives 8.
    return static_cast<int>(std::lround(static_cast<double>(a) * b / c));
}

std::optional<ControlKind> KindFromName(const QString& name) {
    static const std::pair<const char*, ControlKind> kinds[] = {
        {"button", ControlKind::Button},   {"checkbox", ControlKind::CheckBox},
        {"radio", ControlKind::Radio},     {"edit", ControlKind::Edit},
        {"static", ControlKind::Static},   {"picture", ControlKind::Picture},
        {"groupbox", ControlKind::GroupBox}, {"combobox", ControlKind::ComboBox},
        {"list", ControlKind::List},       {"progress", ControlKind::Progress},
        {"slider", ControlKind::Slider},   {"datetime", ControlKind::DateTime},
        {"tab", ControlKind::Tab},         {"custom", ControlKind::Custom},
    };
    for (const auto& [text, kind] : kinds) {
        // The match is exact and case-sensitive, so "Button" is not a known kind.
        if (name == QLatin1String(text)) return kind;
    }
    return std::nullopt;
}

QStringList Strings(const QJsonValue& value) {
    QStringList list;
    for (const QJsonValue& item : value.toArray()) list.push_back(item.toString());
    return list;
}

// A rectangle written as [x, y, width, height].
std::optional<QRect> RectFrom(const QJsonValue& value) {
    const QJsonArray array = value.toArray();
    if (array.size() != 4) return std::nullopt;
    for (const QJsonValue& item : array) {
        // Checked here because toInt() would quietly turn a string or null into 0.
        if (!item.isDouble()) return std::nullopt;
    }
    QRect rect(array[0].toInt(), array[1].toInt(), array[2].toInt(), array[3].toInt());
    // Zero width or height is accepted, and x and y may be negative.
    if (rect.width() < 0 || rect.height() < 0) return std::nullopt;
    return rect;
}

}  // namespace

QSize DialogTemplate::BaseUnits() const {
    // The layouts were made for an 8-point dialog font of 6 x 13 base units; other sizes scale from it.
    const int points = fontPoints > 0 ? fontPoints : 8;
    return {ScaleRounded(6, points, 8), ScaleRounded(13, points, 8)};
}

QRect DialogTemplate::ToPixels(const QRect& dialogUnits) const {
    const QSize base = BaseUnits();
    // Four horizontal units make one base width and eight vertical units one base height. With the
    // 8-point base of 6 x 13, a size of 50 x 14 becomes 75 x 23 pixels. Position and size are
    // rounded separately, so a right or bottom edge can differ by a pixel from scaling the edge
    // itself.
    return {ScaleRounded(dialogUnits.x(), base.width(), 4), ScaleRounded(dialogUnits.y(), base.height(), 8),
            ScaleRounded(dialogUnits.width(), base.width(), 4),
            ScaleRounded(dialogUnits.height(), base.height(), 8)};
}

std::optional<DialogTemplate> ParseDialogTemplate(const QByteArray& json, QString* error) {
    auto fail = [error](const QString& reason) -> std::optional<DialogTemplate> {
        // Written on failure only; after a success *error keeps whatever it held.
        if (error) *error = reason;
        return std::nullopt;
    };
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (!document.isObject()) return fail(parseError.errorString());
    const QJsonObject root = document.object();

    DialogTemplate dialog;
    dialog.id = root.value("id").toInt();
    dialog.title = root.value("title").toString();
    const QJsonArray size = root.value("size").toArray();
    if (size.size() != 2 || size[0].toInt() < 0 || size[1].toInt() < 0) return fail("size must be [width, height]");
    dialog.size = QSize(size[0].toInt(), size[1].toInt());
    const QJsonObject font = root.value("font").toObject();
    // The struct's own defaults serve as fallbacks, so a template without a font keeps them.
    dialog.fontName = font.value("name").toString(dialog.fontName);
    dialog.fontPoints = font.value("points").toInt(dialog.fontPoints);
    if (dialog.fontPoints <= 0 || dialog.fontPoints > 72) return fail("font points out of range");
    dialog.style = Strings(root.value("style"));

    // A missing "controls" entry reads as an empty array and gives a dialog without controls.
    for (const QJsonValue& item : root.value("controls").toArray()) {
        const QJsonObject object = item.toObject();
        ControlTemplate control;
        control.id = object.value("id").toInt(-1);
        const auto kind = KindFromName(object.value("kind").toString());
        if (!kind) return fail(QString("control %1: unknown kind").arg(control.id));
        control.kind = *kind;
        const auto place = RectFrom(object.value("place"));
        if (!place) return fail(QString("control %1: place must be [x, y, width, height]").arg(control.id));
        control.place = *place;
        control.caption = object.value("caption").toString();
        control.style = Strings(object.value("style"));
        // Both flags derive from the style list, so it must be filled first.
        control.visible = !control.HasStyle("hidden");
        control.enabled = !control.HasStyle("disabled");
        dialog.controls.push_back(std::move(control));
    }
    return dialog;
}

}  // namespace platform
