#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

// A list a screen shows and reloads, as rows keyed by their record's id (as text). setRows() takes
// the whole new list at each reload and turns the difference into row inserts, removals, moves and
// changes of single rows: a row whose record stays keeps its delegate, which hears only of the
// fields that changed, so a finger pressing it keeps its tap and the rows on screen stay where they
// are when others come and go. Once the model holds rows it is never reset.
//
// Each row is a map. Its fields are roles of the same names, and the role `row` is the whole map,
// for delegates that read many fields or whose list may be empty when a view takes the model: a
// view learns the role names when it takes the model, so a field that first appears later reaches
// it only through `row`.
class RecordListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("A view-model makes its lists.")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    // `keyField` names the field that holds the record's id.
    explicit RecordListModel(QObject *parent = nullptr, QString keyField = QStringLiteral("id"));

    int count() const { return int(m_rows.size()); }
    const QList<QVariantMap> &rows() const { return m_rows; }
    // The row of the record with that id, -1 when the list has none.
    int indexOfKey(const QString &key) const;
    QString keyAt(int index) const;

    // Takes the new rows in the order they are shown. A second row with a key seen before is
    // dropped (with a logged line): two rows of one record cannot both keep their delegate.
    void setRows(QList<QVariantMap> rows);
    void setRows(const QVariantList &rows);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    static constexpr int RowRole = Qt::UserRole + 1;

signals:
    void countChanged();

private:
    QString keyOf(const QVariantMap &row) const;
    int indexOfKey(const QString &key, int from) const;
    void addRoles(const QVariantMap &row);
    // The roles whose values differ between the two rows (the whole row's among them), none when
    // the rows are equal.
    QList<int> changedRoles(const QVariantMap &before, const QVariantMap &after) const;

    QString m_keyField;
    QList<QVariantMap> m_rows;
    QHash<int, QByteArray> m_roleNames;
    QHash<QString, int> m_roleOf;
};
