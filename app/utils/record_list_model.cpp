/*
 * Keeps the rows of a list and turns each new list into small model changes. setRows() drops
 * repeated keys, removes the rows that left, then walks the new order and moves, inserts or
 * updates one place at a time. Each change to m_rows sits between its begin and end call, as Qt's
 * views require. addRoles() gives new fields their role numbers before changedRoles() compares
 * rows, and data() maps a role back to its field name through m_roleNames.
 */
#include "utils/record_list_model.h"

#include <QLoggingCategory>
#include <QSet>

#include <utility>

Q_LOGGING_CATEGORY(lcRecordList, "quillora.lists")

namespace {

// Names a delegate already has for itself: a field of that name stays reachable through `row`.
bool reservedName(const QString &name)
{
    // Without this, a field called `index` or `model` would hide the name the view gives its
    // delegates.
    return name == QLatin1String("row") || name == QLatin1String("index") || name == QLatin1String("model")
        || name == QLatin1String("modelData") || name.isEmpty();
}

} // namespace

RecordListModel::RecordListModel(QObject *parent, QString keyField)
    : QAbstractListModel(parent)
    , m_keyField(std::move(keyField))
{
    m_roleNames.insert(RowRole, QByteArrayLiteral("row"));
}

// A row without the key field has the empty key, so a list can hold one such row at most.
QString RecordListModel::keyOf(const QVariantMap &row) const
{
    return row.value(m_keyField).toString();
}

int RecordListModel::indexOfKey(const QString &key) const
{
    return indexOfKey(key, 0);
}

int RecordListModel::indexOfKey(const QString &key, int from) const
{
    for (int i = from; i < m_rows.size(); ++i)
        if (keyOf(m_rows.at(i)) == key)
            return i;
    return -1;
}

QString RecordListModel::keyAt(int index) const
{
    return index >= 0 && index < m_rows.size() ? keyOf(m_rows.at(index)) : QString();
}

void RecordListModel::addRoles(const QVariantMap &row)
{
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        if (m_roleOf.contains(it.key()) || reservedName(it.key()))
            continue;
        // Numbers follow RowRole in order of first appearance and are never reused or taken back:
        // the first field gets RowRole + 1, the next RowRole + 2. m_roleOf and m_roleNames must
        // grow together, since the size of one numbers the entries of the other.
        const int role = RowRole + 1 + int(m_roleOf.size());
        m_roleOf.insert(it.key(), role);
        m_roleNames.insert(role, it.key().toUtf8());
    }
}

QList<int> RecordListModel::changedRoles(const QVariantMap &before, const QVariantMap &after) const
{
    QList<int> roles;
    if (before == after)
        return roles;
    roles << RowRole;
    // A field missing from one row compares as an invalid QVariant, so a field that disappeared is
    // reported too. A change in a reserved field shows only as RowRole.
    for (auto it = m_roleOf.cbegin(); it != m_roleOf.cend(); ++it)
        if (before.value(it.key()) != after.value(it.key()))
            roles << it.value();
    return roles;
}

void RecordListModel::setRows(const QVariantList &rows)
{
    QList<QVariantMap> maps;
    maps.reserve(rows.size());
    for (const QVariant &row : rows)
        maps << row.toMap();
    setRows(std::move(maps));
}

void RecordListModel::setRows(QList<QVariantMap> rows)
{
    QSet<QString> wanted;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QString key = keyOf(rows.at(i));
        if (wanted.contains(key)) {
            qCWarning(lcRecordList).noquote() << QStringLiteral("Riga doppia scartata: ") + key;
            // The index steps back because the next row has just slid into this place.
            rows.removeAt(i--);
            continue;
        }
        wanted.insert(key);
    }
    // Taken before any change, so that countChanged goes out once at the end, and not at all when
    // as many rows came as left.
    const int countBefore = count();

    if (m_rows.isEmpty()) {
        // Nothing on screen yet to keep: the first rows come in one insert.
        if (rows.isEmpty())
            return;
        for (const QVariantMap &row : std::as_const(rows))
            addRoles(row);
        beginInsertRows(QModelIndex(), 0, int(rows.size()) - 1);
        m_rows = std::move(rows);
        endInsertRows();
        emit countChanged();
        return;
    }

    // Rows whose record left, from the last so that the indices still to visit stay; a run of
    // neighbours goes in one removal.
    for (int last = int(m_rows.size()) - 1; last >= 0; --last) {
        if (wanted.contains(keyOf(m_rows.at(last))))
            continue;
        int first = last;
        while (first > 0 && !wanted.contains(keyOf(m_rows.at(first - 1))))
            --first;
        beginRemoveRows(QModelIndex(), first, last);
        m_rows.remove(first, last - first + 1);
        endRemoveRows();
        last = first;
    }

    // Then place by place: the row already there is changed in place, a row further down moves
    // up, a new record's row is inserted. Rows before the place are final.
    for (int i = 0; i < rows.size(); ++i) {
        const QVariantMap &row = rows.at(i);
        addRoles(row);
        // The search starts at i because earlier places are settled. Keys are unique in both lists
        // and the rows that left are gone, so when the loop ends m_rows has exactly the new rows
        // in the new order.
        const int at = indexOfKey(keyOf(row), i);
        if (at < 0) {
            beginInsertRows(QModelIndex(), i, i);
            m_rows.insert(i, row);
            endInsertRows();
            continue;
        }
        if (at != i) {
            beginMoveRows(QModelIndex(), at, at, QModelIndex(), i);
            m_rows.move(at, i);
            endMoveRows();
        }
        const QList<int> roles = changedRoles(m_rows.at(i), row);
        if (!roles.isEmpty()) {
            // The row is stored before the signal, because delegates read the new values through
            // data() as they hear it.
            m_rows[i] = row;
            emit dataChanged(index(i), index(i), roles);
        }
    }
    if (count() != countBefore)
        emit countChanged();
}

int RecordListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RecordListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const QVariantMap &row = m_rows.at(index.row());
    if (role == RowRole)
        return row;
    // A role that was never handed out, such as Qt::DisplayRole, has no name and gives an invalid
    // value.
    const QByteArray name = m_roleNames.value(role);
    return name.isEmpty() ? QVariant() : row.value(QString::fromUtf8(name));
}

QHash<int, QByteArray> RecordListModel::roleNames() const
{
    return m_roleNames;
}
