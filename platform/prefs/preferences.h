#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace quillora::platform {

// The phone's typed key-value preference store. A value has one of five types; reading an absent
// key, or a key stored with another type, gives false, 0, 0.0, an empty text or an empty list.
class Preferences {
public:
    virtual ~Preferences() = default;

    bool contains(const QString &key) const { return value(key).isValid(); }
    bool getBool(const QString &key) const;
    qint64 getInt(const QString &key) const;
    double getDouble(const QString &key) const;
    QString getString(const QString &key) const;
    QStringList getStringList(const QString &key) const;

    void setBool(const QString &key, bool v) { setValue(key, QVariant(v)); }
    void setInt(const QString &key, qint64 v) { setValue(key, QVariant(v)); }
    void setDouble(const QString &key, double v) { setValue(key, QVariant(v)); }
    void setString(const QString &key, const QString &v) { setValue(key, QVariant(v)); }
    void setStringList(const QString &key, const QStringList &v) { setValue(key, QVariant(v)); }

    virtual void remove(const QString &key) = 0;
    virtual void clear() = 0;
    virtual QStringList keys() const = 0;

    static Preferences &instance();
    // Replaces the process-wide store (tests, --data-dir); nullptr restores a store in memory.
    static void setInstance(std::unique_ptr<Preferences> prefs);

protected:
    // Invalid QVariant when absent; otherwise bool, qlonglong, double, QString or QStringList.
    virtual QVariant value(const QString &key) const = 0;
    virtual void setValue(const QString &key, const QVariant &v) = 0;
};

// Kept in memory only: the fake for tests.
class MemoryPreferences : public Preferences {
public:
    void remove(const QString &key) override { m_values.remove(key); }
    void clear() override { m_values.clear(); }
    QStringList keys() const override { return m_values.keys(); }

protected:
    QVariant value(const QString &key) const override { return m_values.value(key); }
    void setValue(const QString &key, const QVariant &v) override { m_values.insert(key, v); }

    QHash<QString, QVariant> m_values;
};

// The desktop store: kept in memory and written atomically to a JSON file after every change.
// Read and write errors are logged and swallowed: the app goes on with what it has.
class FilePreferences final : public MemoryPreferences {
public:
    explicit FilePreferences(QString filePath);
    void remove(const QString &key) override;
    void clear() override;

protected:
    void setValue(const QString &key, const QVariant &v) override;

private:
    void load();
    void save() const;

    QString m_path;
};

} // namespace quillora::platform
