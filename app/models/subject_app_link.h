#pragma once

#include <QMap>
#include <QString>

#include <optional>

// A companion app that trains one catalog subject.
struct SubjectAppLink {
    QString subjectKey; // catalog subject key
    QString appName;    // empty for a link that is switched off
    std::optional<QString> appStoreId;     // digits
    std::optional<QString> androidPackage;

    // The App Store product page of appStoreId; none when the id is absent, empty or not made of
    // digits only (so no outside text ever reaches the address).
    std::optional<QString> storeUrl() const;

    friend bool operator==(const SubjectAppLink &, const SubjectAppLink &) = default;
};

// The built-in companion-app table and the parser of its remote overrides.
class SubjectAppLinks {
public:
    SubjectAppLinks() = delete;

    // The built-in table, keyed by catalog subject key.
    static const QMap<QString, SubjectAppLink> &builtIn();

    // Parses the remote override document: a JSON object from subject key to an override with
    // optional "enabled", "name", "ios" and "android". "enabled" false switches a link off (empty
    // app name); blank texts keep the built-in values; a key without a built-in entry gives a new
    // link. Text that is no JSON object, or an override member of the wrong type, gives no
    // overrides; a key that is blank or whose value is no object is skipped. Never fails.
    static QMap<QString, SubjectAppLink> parseOverrides(const QString &text);
};
