#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// The rows of the chat's message list, each a map of named fields with a "key" that names the row
// (a message's id). setRows() takes the whole list each time the chat's messages change and turns
// the difference into row inserts, removals, moves and field changes: a row whose key stays keeps
// its delegate, which is only told the fields that changed. A list that is shown again whole
// would make and lay out every bubble again for each message that arrives.
class ChatMessageModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The chat page makes its message list.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    // The fields a row may hold; each is a role of the same name.
    enum Role {
        KeyRole = Qt::UserRole + 1,
        KindRole,
        IsUserRole,
        ContentRole,
        RichTextRole,
        IsLatexRole,
        ImagePathsRole,
        TimeRole,
        CardTitleRole,
        CardColorRole,
        CardTextRole,
        SourceIndexRole,
    };

    explicit ChatMessageModel(QObject *parent = nullptr);

    int count() const { return int(m_rows.size()); }
    const QList<QVariantMap> &rows() const { return m_rows; }
    // Takes the new list of rows (keys unique) in the order they are shown.
    void setRows(const QList<QVariantMap> &rows);
    // The place of the row with this key; -1 when the list has none.
    Q_INVOKABLE int indexOf(const QString &key) const { return indexOfKey(key, 0); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    // A row that stands in for one still to come (the waiting bubble, kind "waiting").
    static bool isPlaceholder(const QVariantMap &row);
    static QString keyOf(const QVariantMap &row);
    int indexOfKey(const QString &key, int from) const;

    QList<QVariantMap> m_rows;
};
