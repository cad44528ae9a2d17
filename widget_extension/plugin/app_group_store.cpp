/*
 * Gets the widget's payload out of the shared store file. The file is parsed once into a JSON
 * object held in memory, one string is looked up in it, and that string, itself JSON text, goes
 * through a second parse in WidgetPayload. A stage that fails ends the chain with an empty
 * optional, so the caller cannot tell which stage it was.
 */
#include "app_group_store.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

namespace vistrel {

namespace {

// A QString can hold a lone surrogate (a JSON "\ud800" escape decodes to one); such text has no
// UTF-8 form.
bool hasUtf8Form(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return false;
            // Steps over the low half of a valid pair, which the next turn would otherwise meet
            // alone and reject.
            ++i;
        } else if (c.isLowSurrogate()) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<AppGroupStore> AppGroupStore::open(const QString &appGroupsRoot, const QString &groupId)
{
    // An empty root would make the path relative to the process's current directory.
    if (appGroupsRoot.isEmpty())
        return std::nullopt;
    QFile file(QDir(appGroupsRoot).filePath(groupId + QLatin1Char('/') + QLatin1String(kStoreFileName)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return AppGroupStore(document.object());
}

std::optional<QString> AppGroupStore::text(const QString &key) const
{
    const QJsonValue value = m_values.value(key);
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

std::optional<WidgetPayload> loadPayload(const QString &appGroupsRoot)
{
    const std::optional<AppGroupStore> store = AppGroupStore::open(appGroupsRoot, QLatin1String(kAppGroupId));
    if (!store)
        return std::nullopt;
    const std::optional<QString> text = store->text(QLatin1String(kPayloadKey));
    // The surrogate check has to come before toUtf8(), which substitutes a lone surrogate instead
    // of failing.
    if (!text || text->isEmpty() || !hasUtf8Form(*text))
        return std::nullopt;
    return WidgetPayload::decode(text->toUtf8());
}

} // namespace vistrel
