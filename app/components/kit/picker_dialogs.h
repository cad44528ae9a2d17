#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QString>
#include <QTime>
#include <optional>

// The awaitable pickers, each shown in a bottom sheet with Cancel and OK. Each completes with the
// picked value, or nullopt when the user cancels or dismisses the sheet. Values outside the given
// bounds are clamped into them (see DatePickerModel and TimePickerModel). An invalid accent colour
// means the theme's primary colour.
class PickerDialogs {
public:
    // A day between `first` and `last` (both selectable), starting on `initial`.
    static QCoro::Task<std::optional<QDate>> pickDate(const QDate &initial, const QDate &first, const QDate &last,
        const QString &helpText = QString(), const QColor &accent = QColor());

    // A time of day, starting on `initial` (now when invalid), on the wheels of the locale's clock.
    static QCoro::Task<std::optional<QTime>> pickTime(const QTime &initial, const QString &helpText = QString(),
        const QColor &accent = QColor(), const QTime &minimum = QTime(), const QTime &maximum = QTime());

    // An opaque ARGB colour from the palette or the hue / saturation / value area. The confirm
    // button reads `confirmText`, or the catalog's OK when it is empty.
    static QCoro::Task<std::optional<quint32>> pickColor(quint32 initial, const QString &title = QString(),
        const QString &confirmText = QString());

    // The sheets' initial properties (kept out of the coroutine bodies, see the .cpp).
    static QVariantMap dateProperties(const QDate &initial, const QDate &first, const QDate &last,
        const QString &helpText, const QColor &accent);
    static QVariantMap timeProperties(const QTime &initial, const QString &helpText, const QColor &accent,
        const QTime &minimum, const QTime &maximum);
    static QVariantMap colorProperties(quint32 initial, const QString &title, const QString &confirmText);
};
