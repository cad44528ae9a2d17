#pragma once

#include <QList>
#include <QString>
#include <QUrl>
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
    // "https://" in front; the address must have a host containing a "." and read as an address
    // (parseAddress). Characters an address cannot hold as they are (a space, "|") are stored
    // percent-encoded, so what is stored is what opens.
    static std::optional<QString> normalizeUrl(const QString &typed);
    // The one reading of a typed or stored link as an address, used both when it is saved and
    // when it is opened: read as a browser reads what is typed (a space or "|" encoded, a "%"
    // that starts no escape taken as itself), then checked as a strict address. None when the
    // text is no address.
    static std::optional<QUrl> parseAddress(const QString &text);

    friend bool operator==(const EventLink &, const EventLink &) = default;
};
