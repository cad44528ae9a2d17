#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// A web link attached to a diary event: the stored address and the student's optional label.
struct EventLink {
    QString url;
    std::optional<QString> title;

    // {"url"} plus "title" (trimmed) when the title is not blank.
    QVariantMap toJson() const;
    static EventLink fromJson(const QVariantMap &json);

    // Address without its scheme, without a leading "www." and without one trailing "/".
    QString displayUrl() const;
    // The trimmed title when it is not blank, else displayUrl().
    QString label() const;

    // None for an empty list, else the JSON text of the list of the links' JSON maps.
    static std::optional<QString> encodeList(const QList<EventLink> &links);
    // The links of a stored value (JSON text, a list, or null). Never fails: whatever is not a
    // list of maps with a non-empty "url" is dropped, element by element or as a whole.
    static QList<EventLink> decodeList(const QVariant &stored);
    // The address to store for what the student typed, or none when it is not acceptable:
    // "mailto:"/"tel:" text as typed, an address with a scheme as typed, anything else with
    // "https://" in front; the address must have a host containing a ".".
    static std::optional<QString> normalizeUrl(const QString &typed);

    friend bool operator==(const EventLink &, const EventLink &) = default;
};
