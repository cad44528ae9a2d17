/*
 * Holds a fixed table of companion apps and reads a JSON document that changes it. The parser
 * looks up each usable key in the table and fills the members the document leaves out from the
 * built-in row. Its result holds only the keys the document names, so it is a set of changes and
 * not a full table. The web address is built on request from the stored id.
 */
#include "models/subject_app_link.h"

#include "utils/value_readers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

std::optional<QString> SubjectAppLink::storeUrl() const
{
    // The pattern is anchored at both ends and needs at least one digit, so "12a" and an empty id
    // both give no address.
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]+")));
    if (!appStoreId || !digits.match(*appStoreId).hasMatch())
        return std::nullopt;
    return QStringLiteral("https://apps.apple.com/app/id") + *appStoreId;
}

const QMap<QString, SubjectAppLink> &SubjectAppLinks::builtIn()
{
    // Placeholder rows: neutral names, store ids that name no real app, example package ids.
    static const QMap<QString, SubjectAppLink> table = [] {
        const struct {
            const char *key;
            const char *name;
        } rows[] = {
            {"math", "Math Companion"},           {"physics", "Physics Companion"},
            {"chemistry", "Chemistry Companion"}, {"biology", "Biology Companion"},
            {"english", "English Companion"},     {"spanish", "Spanish Companion"},
            {"french", "French Companion"},       {"german", "German Companion"},
            {"italian", "Italian Companion"},     {"history", "History Companion"},
            {"geography", "Geography Companion"}, {"latin", "Latin Companion"},
            {"philosophy", "Philosophy Companion"}, {"informatics", "Computer Science Companion"},
        };
        QMap<QString, SubjectAppLink> map;
        // Ids follow the row order, padded to ten digits: "math" gets "0000000001" and
        // "informatics" "0000000014". A row put in between shifts the ids of those after it.
        int number = 1;
        for (const auto &row : rows) {
            const QString key = QString::fromLatin1(row.key);
            map.insert(key, SubjectAppLink{key, QString::fromLatin1(row.name),
                                           QStringLiteral("%1").arg(number++, 10, 10, QLatin1Char('0')),
                                           QStringLiteral("org.example.companion.") + key});
        }
        return map;
    }();
    return table;
}

QMap<QString, SubjectAppLink> SubjectAppLinks::parseOverrides(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};

    QMap<QString, SubjectAppLink> result;
    const QJsonObject overrides = document.object();
    for (auto it = overrides.begin(); it != overrides.end(); ++it) {
        const QString key = it.key().trimmed();
        if (key.isEmpty() || !it.value().isObject())
            continue;
        const QJsonObject entry = it.value().toObject();
        // Only a JSON false switches a link off; the text "false" or the number 0 is ignored. The
        // other members of such an entry are not read, so a wrong type there does no harm.
        if (entry.value(QStringLiteral("enabled")).isBool() && !entry.value(QStringLiteral("enabled")).toBool()) {
            result.insert(key, SubjectAppLink{key, QString(), std::nullopt, std::nullopt});
            continue;
        }
        // An optional text member: absent, null or blank gives none; another kind of value makes
        // the whole document unusable.
        bool malformed = false;
        const auto member = [&entry, &malformed](const char *name) -> std::optional<QString> {
            const QJsonValue value = entry.value(QLatin1String(name));
            if (value.isUndefined() || value.isNull())
                return std::nullopt;
            if (!value.isString()) {
                malformed = true;
                return std::nullopt;
            }
            const QString text = value.toString().trimmed();
            return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        };
        const auto name = member("name");
        const auto ios = member("ios");
        const auto android = member("android");
        // Checked once all three members are read, and it also drops the entries already collected
        // from earlier keys.
        if (malformed)
            return {};
        const auto builtInEntry = builtIn().constFind(key);
        if (builtInEntry != builtIn().cend()) {
            // For "math" with only "ios" set to "123", the name stays "Math Companion", the store
            // id becomes "123" and the package stays "org.example.companion.math".
            result.insert(key, SubjectAppLink{builtInEntry->subjectKey, name.value_or(builtInEntry->appName),
                                              ios ? ios : builtInEntry->appStoreId,
                                              android ? android : builtInEntry->androidPackage});
        } else {
            // Nothing to fall back on here: a missing name becomes empty and missing ids stay
            // unset.
            result.insert(key, SubjectAppLink{key, name.value_or(QString()), ios, android});
        }
    }
    return result;
}
