#include "pages/ai/chat_message_model.h"

#include <QSet>

namespace {

const QHash<int, QByteArray> &roles()
{
    static const QHash<int, QByteArray> names{
        {ChatMessageModel::KeyRole, "key"},
        {ChatMessageModel::KindRole, "kind"},
        {ChatMessageModel::IsUserRole, "isUser"},
        {ChatMessageModel::ContentRole, "content"},
        {ChatMessageModel::RichTextRole, "richText"},
        {ChatMessageModel::IsLatexRole, "isLatex"},
        {ChatMessageModel::ImagePathsRole, "imagePaths"},
        {ChatMessageModel::TimeRole, "time"},
        {ChatMessageModel::CardTitleRole, "cardTitle"},
        {ChatMessageModel::CardColorRole, "cardColor"},
        {ChatMessageModel::CardTextRole, "cardText"},
        {ChatMessageModel::SourceIndexRole, "sourceIndex"},
    };
    return names;
}

} // namespace

ChatMessageModel::ChatMessageModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

QString ChatMessageModel::keyOf(const QVariantMap &row)
{
    return row.value(QStringLiteral("key")).toString();
}

int ChatMessageModel::indexOfKey(const QString &key, int from) const
{
    for (int i = from; i < m_rows.size(); ++i)
        if (keyOf(m_rows.at(i)) == key)
            return i;
    return -1;
}

bool ChatMessageModel::isPlaceholder(const QVariantMap &row)
{
    return row.value(QStringLiteral("kind")).toString() == QLatin1String("waiting");
}

void ChatMessageModel::setRows(const QList<QVariantMap> &rows)
{
    const int countBefore = count();
    QSet<QString> wanted;
    for (const QVariantMap &row : rows)
        wanted.insert(keyOf(row));

    // Rows that left, from the last so that the indices still to visit stay. A placeholder that
    // left (the waiting bubble) stays for now: the row that comes in its place takes it over.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        if (wanted.contains(keyOf(m_rows.at(i))) || isPlaceholder(m_rows.at(i)))
            continue;
        beginRemoveRows(QModelIndex(), i, i);
        m_rows.removeAt(i);
        endRemoveRows();
    }

    // Then, place by place: the row already there is changed in place, a row further down is
    // moved up, a new row takes over a placeholder that left from this place or is inserted.
    // Taking over keeps the row's delegate, so a view scrolled away from it keeps the rows it
    // shows where they are while the row changes size (an answer arriving in place of the
    // waiting bubble), which a removal and an insert would not.
    for (int i = 0; i < rows.size(); ++i) {
        const QVariantMap &row = rows.at(i);
        const QString key = keyOf(row);
        const int at = indexOfKey(key, i);
        if (at < 0) {
            if (i < m_rows.size() && isPlaceholder(m_rows.at(i)) && !wanted.contains(keyOf(m_rows.at(i)))) {
                m_rows[i] = row;
                emit dataChanged(index(i), index(i), roles().keys());
                continue;
            }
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
        QList<int> changed;
        const QHash<int, QByteArray> &names = roles();
        for (auto it = names.cbegin(); it != names.cend(); ++it) {
            const QString name = QString::fromLatin1(it.value());
            if (m_rows.at(i).value(name) != row.value(name))
                changed << it.key();
        }
        if (!changed.isEmpty()) {
            m_rows[i] = row;
            emit dataChanged(index(i), index(i), changed);
        }
    }
    // A placeholder that left and that no row took over.
    if (m_rows.size() > rows.size()) {
        beginRemoveRows(QModelIndex(), int(rows.size()), int(m_rows.size()) - 1);
        m_rows.resize(rows.size());
        endRemoveRows();
    }
    if (count() != countBefore)
        emit countChanged();
}

int ChatMessageModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ChatMessageModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const QByteArray name = roles().value(role);
    return name.isEmpty() ? QVariant() : m_rows.at(index.row()).value(QString::fromLatin1(name));
}

QHash<int, QByteArray> ChatMessageModel::roleNames() const
{
    return roles();
}
