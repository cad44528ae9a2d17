/*
 * Provides typed reads over a key-value store and a variant of that store that mirrors itself to a
 * JSON file. The typed getters go through the virtual value() and check the stored type; the
 * setters end in setValue(), which in the file store changes the memory map and then rewrites the
 * whole file. The file is read once, on construction, so later changes made to it from outside are
 * not seen and are overwritten by the next save.
 */
#include "platform/prefs/preferences.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcPrefs, "quillora.prefs")

namespace quillora::platform {

namespace {
// The slot starts with a memory store and setInstance() never leaves it empty, so instance() can
// dereference it unchecked.
std::unique_ptr<Preferences> &preferencesSlot()
{
    static std::unique_ptr<Preferences> prefs = std::make_unique<MemoryPreferences>();
    return prefs;
}

// Compares the exact type because QVariant would convert: a stored text "5" read with getInt()
// gives 0, not 5, and so does a stored double 5.0.
bool isType(const QVariant &v, QMetaType::Type t)
{
    return v.isValid() && v.metaType().id() == t;
}
} // namespace

bool Preferences::getBool(const QString &key) const
{
    const QVariant v = value(key);
    return isType(v, QMetaType::Bool) && v.toBool();
}

qint64 Preferences::getInt(const QString &key) const
{
    const QVariant v = value(key);
    return isType(v, QMetaType::LongLong) ? v.toLongLong() : 0;
}

double Preferences::getDouble(const QString &key) const
{
    const QVariant v = value(key);
    return isType(v, QMetaType::Double) ? v.toDouble() : 0.0;
}

QString Preferences::getString(const QString &key) const
{
    const QVariant v = value(key);
    return isType(v, QMetaType::QString) ? v.toString() : QString();
}

QStringList Preferences::getStringList(const QString &key) const
{
    const QVariant v = value(key);
    return isType(v, QMetaType::QStringList) ? v.toStringList() : QStringList();
}

Preferences &Preferences::instance()
{
    return *preferencesSlot();
}

// Destroys the previous store, so references obtained from instance() earlier must not be used
// afterwards.
void Preferences::setInstance(std::unique_ptr<Preferences> prefs)
{
    preferencesSlot() = prefs ? std::move(prefs) : std::make_unique<MemoryPreferences>();
}

// File form: {"key": {"type": "bool|int|double|string|stringList", "value": ...}}, so an int and a
// double of the same value keep their types across a restart.
FilePreferences::FilePreferences(QString filePath) : m_path(std::move(filePath))
{
    load();
}

void FilePreferences::remove(const QString &key)
{
    MemoryPreferences::remove(key);
    save();
}

void FilePreferences::clear()
{
    MemoryPreferences::clear();
    save();
}

// All five typed setters arrive here, so each of them costs one full write of the file.
void FilePreferences::setValue(const QString &key, const QVariant &v)
{
    MemoryPreferences::setValue(key, v);
    save();
}

void FilePreferences::load()
{
    QFile file(m_path);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(lcPrefs) << "Cannot read preferences:" << file.errorString();
        return;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (!doc.isObject()) {
        qCWarning(lcPrefs) << "Preferences file is damaged, starting empty:" << error.errorString();
        return;
    }
    const QJsonObject root = doc.object();
    // An entry counts only if its declared type and its JSON kind agree: type "int" with value 7
    // is loaded, with value "7" it is skipped. Values go straight into the map, since setValue()
    // would rewrite the file for each one. Skipped entries disappear from the file at the next
    // save.
    for (auto it = root.begin(); it != root.end(); ++it) {
        const QJsonObject entry = it.value().toObject();
        const QString type = entry.value(QStringLiteral("type")).toString();
        const QJsonValue v = entry.value(QStringLiteral("value"));
        if (type == QLatin1String("bool") && v.isBool())
            m_values.insert(it.key(), v.toBool());
        else if (type == QLatin1String("int") && v.isDouble())
            m_values.insert(it.key(), QVariant(qint64(v.toInteger())));
        else if (type == QLatin1String("double") && v.isDouble())
            m_values.insert(it.key(), v.toDouble());
        else if (type == QLatin1String("string") && v.isString())
            m_values.insert(it.key(), v.toString());
        else if (type == QLatin1String("stringList") && v.isArray())
            m_values.insert(it.key(), v.toVariant().toStringList());
        else
            qCWarning(lcPrefs) << "Skipping malformed preference" << it.key();
    }
}

void FilePreferences::save() const
{
    QJsonObject root;
    for (auto it = m_values.begin(); it != m_values.end(); ++it) {
        const QVariant &v = it.value();
        QJsonObject entry;
        switch (v.metaType().id()) {
        case QMetaType::Bool:
            entry = {{QStringLiteral("type"), QStringLiteral("bool")}, {QStringLiteral("value"), v.toBool()}};
            break;
        case QMetaType::LongLong:
            entry = {{QStringLiteral("type"), QStringLiteral("int")}, {QStringLiteral("value"), v.toLongLong()}};
            break;
        case QMetaType::Double:
            entry = {{QStringLiteral("type"), QStringLiteral("double")}, {QStringLiteral("value"), v.toDouble()}};
            break;
        case QMetaType::QString:
            entry = {{QStringLiteral("type"), QStringLiteral("string")}, {QStringLiteral("value"), v.toString()}};
            break;
        // The setters store only five types, so what remains here is a string list. A new type
        // needs its own case here and a branch in load().
        default:
            entry = {{QStringLiteral("type"), QStringLiteral("stringList")},
                     {QStringLiteral("value"), QJsonArray::fromStringList(v.toStringList())}};
            break;
        }
        root.insert(it.key(), entry);
    }
    // Readable by the owner only: preferences hold the student's name and the account's state.
    QSaveFile file(m_path);
    // The order matters: permissions are narrowed before any content is written, and commit()
    // replaces the old file only after the write succeeded. On failure the old file remains and
    // the values stay in memory, so the next change tries to write them all again.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(QJsonDocument(root).toJson()) < 0 || !file.commit())
        qCWarning(lcPrefs) << "Cannot write preferences:" << file.errorString();
}

} // namespace quillora::platform
