/*
 * Checks, stores, reads and displays the web links of a diary event. Typed text passes through
 * normalizeUrl, which relies on parseAddress to decide what counts as an address; lists of links
 * then travel as compact JSON text through encodeList and decodeList. Checking happens only on the
 * typed side, since decodeList merely drops entries with an empty address. Display text is derived
 * on demand and never written back.
 */
#include "classes/event_link.h"

#include "utils/value_readers.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

namespace {

const QRegularExpression &schemePrefix()
{
    // The "://" is part of the pattern, so "mailto:" does not match and normalizeUrl has to test
    // for it separately.
    static const QRegularExpression re(QStringLiteral("^[a-zA-Z][a-zA-Z0-9+\\-.]*://"));
    return re;
}

} // namespace

QVariantMap EventLink::toJson() const
{
    QVariantMap json{{QStringLiteral("url"), url}};
    if (title && !title->trimmed().isEmpty())
        json.insert(QStringLiteral("title"), title->trimmed());
    return json;
}

EventLink EventLink::fromJson(const QVariantMap &json)
{
    EventLink link;
    const QVariant url = json.value(QStringLiteral("url"));
    link.url = record_values::isNull(url) ? QString() : record_values::toText(url);
    const QVariant title = json.value(QStringLiteral("title"));
    if (!record_values::isNull(title))
        link.title = record_values::toText(title);
    return link;
}

QString EventLink::displayUrl() const
{
    // Shown as typed: the escapes the stored form needs are decoded.
    QString shown = QUrl::fromPercentEncoding(url.toUtf8());
    shown.remove(schemePrefix());
    static const QRegularExpression www(QStringLiteral("^www\\."));
    shown.remove(www);
    if (shown.endsWith(QLatin1Char('/')))
        shown.chop(1);
    return shown;
}

QString EventLink::label() const
{
    if (title) {
        const QString trimmed = title->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    return displayUrl();
}

std::optional<QString> EventLink::encodeList(const QList<EventLink> &links)
{
    if (links.isEmpty())
        return std::nullopt;
    QJsonArray array;
    for (const EventLink &link : links)
        array.append(QJsonObject::fromVariantMap(link.toJson()));
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QList<EventLink> EventLink::decodeList(const QVariant &stored)
{
    if (record_values::isNull(stored))
        return {};
    QVariant value = stored;
    // Stored text is parsed into a list first; a value that already is a list skips this step and
    // meets the same checks below.
    if (record_values::isText(stored)) {
        const QString text = stored.toString().trimmed();
        if (text.isEmpty())
            return {};
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !document.isArray())
            return {};
        value = document.array().toVariantList();
    }
    if (!record_values::isList(value))
        return {};
    QList<EventLink> links;
    for (const QVariant &element : value.toList()) {
        // Skipping instead of returning keeps the good links when a single element is malformed.
        if (!record_values::isMap(element))
            continue;
        EventLink link = fromJson(element.toMap());
        if (!link.url.isEmpty())
            links.append(link);
    }
    return links;
}

std::optional<QString> EventLink::normalizeUrl(const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QString candidate;
    static const QRegularExpression mailOrPhone(QStringLiteral("^(mailto|tel):"));
    if (schemePrefix().match(text).hasMatch())
        candidate = text;
    else if (mailOrPhone.match(text).hasMatch())
        return parseAddress(text) ? std::optional<QString>(text) : std::nullopt;
    else
        candidate = QStringLiteral("https://") + text;
    const std::optional<QUrl> parsed = parseAddress(candidate);
    // The dot requirement turns away single words: "notes" becomes an https address with the host
    // "notes" and is refused.
    if (!parsed || parsed->host().isEmpty() || !parsed->host().contains(QLatin1Char('.')))
        return std::nullopt;
    // Text that already is a well-formed address is kept as typed; anything else is stored in the
    // encoded form it opens with.
    if (QUrl(candidate, QUrl::StrictMode).isValid())
        return candidate;
    return parsed->toString(QUrl::FullyEncoded);
}

std::optional<QUrl> EventLink::parseAddress(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    // Tolerant mode repairs stray characters, and its encoded output is parsed again strictly.
    // Text without a scheme is refused here, which is why normalizeUrl adds one beforehand.
    const QUrl tolerant(trimmed, QUrl::TolerantMode);
    if (!tolerant.isValid() || tolerant.scheme().isEmpty())
        return std::nullopt;
    const QUrl strict(tolerant.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    if (!strict.isValid())
        return std::nullopt;
    return strict;
}
