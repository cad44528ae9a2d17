/*
 * Opens the kit's date, time and colour sheets and turns their answers into typed values. Each
 * pick function builds a property map, waits for SheetHost to return a QVariant, then parses it;
 * an answer that cannot be read gives nullopt, so callers need just one check for no choice. The
 * static property builders do no waiting and can be called by themselves. The text formats used
 * here must match what the QML sheets read and return.
 */
#include "components/kit/picker_dialogs.h"

#include "components/kit/color_picker_model.h"
#include "components/kit/sheet_host.h"
#include "utils/theme/app_theme.h"

#include <QUrl>

// The property maps are built outside the coroutine bodies: GCC 12 cannot compile a braced
// initializer list of Qt values inside a coroutine. Dates and times travel as ISO text, which
// QML turns back into the models' QDate and QTime without any time-zone conversion.
namespace {
// A default-constructed QColor is invalid, and that is how a caller asks for the theme's colour.
QColor accentOrPrimary(const QColor &accent)
{
    return accent.isValid() ? accent : AppTheme::primary();
}

SheetOptions fullHeightSheet()
{
    SheetOptions options;
    options.fullHeight = true;
    return options;
}

// The date picker's month grid with its title and buttons is taller than 9/16 of a small phone.
SheetOptions tallSheet()
{
    SheetOptions options;
    options.tall = true;
    return options;
}

QUrl kitSheet(const char *file)
{
    return QUrl(QStringLiteral("qrc:/Quillora/components/kit/") + QLatin1String(file));
}
} // namespace

QVariantMap PickerDialogs::dateProperties(const QDate &initial, const QDate &first, const QDate &last,
    const QString &helpText, const QColor &accent)
{
    // An invalid date becomes empty text, so a missing bound travels as an empty string.
    return {{QStringLiteral("initial"), initial.toString(Qt::ISODate)},
            {QStringLiteral("minimum"), first.toString(Qt::ISODate)},
            {QStringLiteral("maximum"), last.toString(Qt::ISODate)},
            {QStringLiteral("helpText"), helpText},
            {QStringLiteral("accent"), accentOrPrimary(accent)}};
}

QVariantMap PickerDialogs::timeProperties(const QTime &initial, const QString &helpText, const QColor &accent,
    const QTime &minimum, const QTime &maximum)
{
    // Seconds are dropped on the way out: 08:30:45 is handed over as "08:30". An invalid time
    // becomes empty text.
    return {{QStringLiteral("initial"), initial.toString(QStringLiteral("HH:mm"))},
            {QStringLiteral("minimum"), minimum.toString(QStringLiteral("HH:mm"))},
            {QStringLiteral("maximum"), maximum.toString(QStringLiteral("HH:mm"))},
            {QStringLiteral("helpText"), helpText},
            {QStringLiteral("accent"), accentOrPrimary(accent)}};
}

QVariantMap PickerDialogs::colorProperties(quint32 initial, const QString &title, const QString &confirmText)
{
    // An opaque colour such as 4293212469 is above the largest signed 32-bit number, while a
    // double holds it exactly and stays positive.
    QVariantMap properties = {{QStringLiteral("initial"), double(initial | 0xFF000000u)},
                              {QStringLiteral("title"), title}};
    // An empty text leaves the key out of the map altogether, instead of passing an empty label.
    if (!confirmText.isEmpty())
        properties.insert(QStringLiteral("confirmText"), confirmText);
    return properties;
}

QCoro::Task<std::optional<QDate>> PickerDialogs::pickDate(const QDate &initial, const QDate &first, const QDate &last,
    const QString &helpText, const QColor &accent)
{
    // The reference parameters are used up before the wait. The caller's objects may be gone when
    // the coroutine resumes, so nothing after co_await may read them.
    const QVariantMap properties = dateProperties(initial, first, last, helpText, accent);
    const QVariant result = co_await SheetHost::instance()->open(kitSheet("DatePickerSheet.qml"), properties, tallSheet());
    // An invalid QVariant turns into empty text, which parses to an invalid date and so ends as
    // nullopt.
    const QDate date = QDate::fromString(result.toString(), Qt::ISODate);
    if (!date.isValid())
        co_return std::nullopt;
    co_return date;
}

QCoro::Task<std::optional<QTime>> PickerDialogs::pickTime(const QTime &initial, const QString &helpText,
    const QColor &accent, const QTime &minimum, const QTime &maximum)
{
    const QVariantMap properties = timeProperties(initial, helpText, accent, minimum, maximum);
    const QVariant result = co_await SheetHost::instance()->open(kitSheet("TimePickerSheet.qml"), properties);
    // The format must be the one timeProperties writes, and the picked time has zero seconds.
    const QTime time = QTime::fromString(result.toString(), QString::fromLatin1("HH:mm"));
    if (!time.isValid())
        co_return std::nullopt;
    co_return time;
}

QCoro::Task<std::optional<quint32>> PickerDialogs::pickColor(quint32 initial, const QString &title,
    const QString &confirmText)
{
    // As in pickDate, both text references are read here, before the wait, and not after it.
    const QVariantMap properties = colorProperties(initial, title, confirmText);
    const QVariant result = co_await SheetHost::instance()->open(kitSheet("ColorPickerSheet.qml"), properties, fullHeightSheet());
    // The flag tells a failed conversion from a real 0, which is a valid answer and becomes opaque
    // black.
    bool ok = false;
    const double number = result.toDouble(&ok);
    if (!result.isValid() || !ok)
        co_return std::nullopt;
    // Makes the answer opaque and accepts negative numbers; NaN or an infinity still ends as
    // nullopt.
    co_return ColorPickerModel::normalized(number);
}
