// A reload's rows against the rows on screen: each record's row keeps its identity (a persistent
// index follows it) and only what changed is announced; the model is never reset.
#include "utils/record_list_model.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

namespace {

// "a b:2 c" is three rows keyed a, b and c; b's value is "2", the others' "1".
QList<QVariantMap> rowsOf(const QString &text)
{
    QList<QVariantMap> rows;
    // Skipping empty parts makes "" mean no rows; otherwise it would split into one empty part and
    // give a row with an empty key.
    for (const QString &part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QStringList keyValue = part.split(QLatin1Char(':'));
        rows << QVariantMap{{QStringLiteral("id"), keyValue.at(0)},
            {QStringLiteral("value"), keyValue.value(1, QStringLiteral("1"))}};
    }
    return rows;
}

QStringList keysOf(const RecordListModel &model)
{
    QStringList keys;
    for (int i = 0; i < model.count(); ++i)
        keys << model.keyAt(i);
    return keys;
}

} // namespace

// Fills a model, records its persistent indexes, then calls setRows again and compares the signals
// with the table. A separate test covers the role names built from a row's fields.
class TestRecordListModel : public QObject {
    Q_OBJECT

private slots:
    void setRows_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        // Inserted and removed count rows, not signals, so the model may group them into ranges as
        // it likes. For moves only their presence is checked, and changed lists keys in the order
        // they are announced.
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<QStringList>("changed");
        QTest::newRow("same rows") << "a b c" << "a b c" << 0 << 0 << false << QStringList();
        QTest::newRow("both empty") << "" << "" << 0 << 0 << false << QStringList();
        QTest::newRow("first rows") << "" << "a b" << 2 << 0 << false << QStringList();
        QTest::newRow("all go") << "a b" << "" << 0 << 2 << false << QStringList();
        QTest::newRow("insert at the front") << "a b" << "n a b" << 1 << 0 << false << QStringList();
        QTest::newRow("insert in the middle") << "a b" << "a n b" << 1 << 0 << false << QStringList();
        QTest::newRow("insert at the end") << "a b" << "a b n" << 1 << 0 << false << QStringList();
        QTest::newRow("remove") << "a b c d" << "a d" << 0 << 2 << false << QStringList();
        QTest::newRow("change") << "a b c" << "a b:2 c" << 0 << 0 << false << QStringList{"b"};
        QTest::newRow("move up") << "a b c" << "c a b" << 0 << 0 << true << QStringList();
        QTest::newRow("move down") << "a b c" << "b c a" << 0 << 0 << true << QStringList();
        QTest::newRow("move and change") << "a b c" << "c:2 a b" << 0 << 0 << true << QStringList{"c"};
        // From "a b c d" to "d n a:3 c": b is removed, n is inserted, d moves ahead of a and c,
        // and a's value goes from 1 to 3. That gives one insert, one removal, a move and a change
        // for a alone.
        QTest::newRow("all at once") << "a b c d" << "d n a:3 c" << 1 << 1 << true << QStringList{"a"};
        // The second a carries the value 9 but is ignored, so the first a keeps its value 1 and no
        // change is announced.
        QTest::newRow("a duplicate is dropped") << "a b" << "a b a:9" << 0 << 0 << false << QStringList();
    }

    void setRows()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, inserted);
        QFETCH(int, removed);
        QFETCH(bool, moved);
        QFETCH(QStringList, changed);

        RecordListModel model;
        // Attached while the model is still empty, so the first fill is checked for consistent
        // signals too.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setRows(rowsOf(before));
        // Every row's identity, as a view holds it.
        QHash<QString, QPersistentModelIndex> held;
        // Taken between the two setRows calls: the indexes must exist before the reload for the
        // model to have to carry them along.
        for (int i = 0; i < model.count(); ++i)
            held.insert(model.keyAt(i), QPersistentModelIndex(model.index(i)));

        // The spies start after the first fill, so they record the reload alone.
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy resets(&model, &QAbstractItemModel::modelAboutToBeReset);
        QSignalSpy counts(&model, &RecordListModel::countChanged);
        // A dropped duplicate logs a warning ending in its key. The expectation must be set before
        // the call, and the test fails if the warning does not come.
        if (QTest::currentDataTag() == QByteArray("a duplicate is dropped"))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("a$")));
        model.setRows(rowsOf(after));

        // The rows are the new ones, in their order (a duplicate's first row counts).
        QList<QVariantMap> expected = rowsOf(after);
        // In that case the duplicate is the last row of the text, so removing the last one leaves
        // the rows the model should keep.
        if (QTest::currentDataTag() == QByteArray("a duplicate is dropped"))
            expected.removeLast();
        QCOMPARE(model.rows(), expected);
        for (int i = 0; i < model.count(); ++i)
            QCOMPARE(model.data(model.index(i), RecordListModel::RowRole).toMap(), expected.at(i));

        // The signal arguments are parent, first and last, with last included: first 0 and last 1
        // mean two rows, hence the + 1.
        int insertedRows = 0;
        for (const QList<QVariant> &args : std::as_const(inserts))
            insertedRows += args.at(2).toInt() - args.at(1).toInt() + 1;
        int removedRows = 0;
        for (const QList<QVariant> &args : std::as_const(removes))
            removedRows += args.at(2).toInt() - args.at(1).toInt() + 1;
        QCOMPARE(insertedRows, inserted);
        QCOMPARE(removedRows, removed);
        QCOMPARE(!moves.isEmpty(), moved);
        QCOMPARE(resets.size(), 0);
        // countChanged comes once when the size differs and not at all otherwise. "all at once"
        // inserts one row and removes one, so four rows stay four and no signal is expected.
        QCOMPARE(counts.size(), model.count() != int(rowsOf(before).size()) ? 1 : 0);
        QStringList changedKeys;
        // Each change must cover a single row. The row number is looked up in the finished model,
        // so it has to be the final position: in "move and change", c must be announced at row 0,
        // because its old row 2 now belongs to b.
        for (const QList<QVariant> &args : std::as_const(changes)) {
            const auto from = args.at(0).value<QModelIndex>();
            QCOMPARE(from, args.at(1).value<QModelIndex>());
            changedKeys << model.keyAt(from.row());
            // An empty role list, which in Qt means every role, would not pass here; RowRole has
            // to be named.
            QVERIFY(args.at(2).value<QList<int>>().contains(RecordListModel::RowRole));
        }
        QCOMPARE(changedKeys, changed);

        // A record that stayed kept its row: its persistent index follows it to its new place.
        for (auto it = held.cbegin(); it != held.cend(); ++it) {
            // A negative row means the key is gone, and then its persistent index must have become
            // invalid instead of pointing at a neighbour.
            const int now = model.indexOfKey(it.key());
            if (now < 0)
                QVERIFY2(!it.value().isValid(), qPrintable(it.key()));
            else
                QCOMPARE(it.value().row(), now);
        }
    }

    // A delegate reads the fields by their names and the whole row as `row`; a field that changes
    // is announced under its own role as well.
    void fieldsAreRoles()
    {
        // The key field is given by name here, so these rows need no "id".
        RecordListModel model(nullptr, QStringLiteral("key"));
        model.setRows(QVariantList{QVariantMap{{"key", "7"}, {"title", "Maths"}, {"index", 3}}});
        const QHash<int, QByteArray> names = model.roleNames();
        // QHash::key() returns 0 when the name is not found, so the check for a value above 0 also
        // proves that the role exists.
        const int title = names.key("title");
        QVERIFY(title > 0);
        QVERIFY2(!names.values().contains("index"), "a field may not hide the delegate's own index");
        QCOMPARE(model.data(model.index(0), title).toString(), QStringLiteral("Maths"));
        // The field that gets no role of its own can still be read through the whole row.
        QCOMPARE(model.data(model.index(0), names.key("row")).toMap().value("index").toInt(), 3);

        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        // Same key and same index, only another title: the row is updated in place, with one
        // signal naming just the two roles affected.
        model.setRows(QVariantList{QVariantMap{{"key", "7"}, {"title", "Physics"}, {"index", 3}}});
        QCOMPARE(changes.size(), 1);
        const auto roles = changes.at(0).at(2).value<QList<int>>();
        // Compared as sets because the order of the roles does not matter.
        QCOMPARE(QSet<int>(roles.cbegin(), roles.cend()), (QSet<int>{RecordListModel::RowRole, title}));
        QCOMPARE(keysOf(model), QStringList{"7"});
    }
};

QTEST_MAIN(TestRecordListModel)
#include "tst_record_list_model.moc"
