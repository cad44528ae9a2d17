// The chat's message list turns each new list of rows into the smallest change of its rows: a
// row that stays keeps its place in the view (no reset, no re-insert) and is told only the
// fields that changed.
#include "pages/ai/chat_message_model.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Feeds ChatMessageModel pairs of row lists and counts the signals it emits while turning the
// first into the second. The helpers build rows from short keys, and a row's key is what
// identifies it from one list to the next. The first setRows comes before the spies are attached,
// so they see only the second call. Lists run from the newest message to the oldest: row 0 is the
// bottom of the chat.
QVariantMap row(const QString &key, const QString &content = QString(), const QString &time = QStringLiteral("Just now"))
{
    // Empty content falls back to the key, so a test can tell from the content alone which row it
    // came from.
    return {{QStringLiteral("key"), key}, {QStringLiteral("kind"), QStringLiteral("text")},
        {QStringLiteral("content"), content.isEmpty() ? key : content}, {QStringLiteral("time"), time}};
}

// Reads the keys back through data(), in row order, so the comparison covers what a view would
// get.
QStringList keys(const ChatMessageModel &model)
{
    QStringList out;
    for (int i = 0; i < model.rowCount(); ++i)
        out << model.data(model.index(i), ChatMessageModel::KeyRole).toString();
    return out;
}

// The same key gives an equal row on each call, so a row present in both lists has no changed
// field to report.
QList<QVariantMap> rows(const QStringList &keys)
{
    QList<QVariantMap> out;
    for (const QString &key : keys)
        out << row(key);
    return out;
}

// As rows(), with the row keyed "waiting" the page's waiting bubble.
QList<QVariantMap> rowsWithWaiting(const QStringList &keys)
{
    QList<QVariantMap> out = rows(keys);
    // The loop variable is a reference, so insert overwrites the kind inside the list and not in a
    // copy.
    for (QVariantMap &row : out)
        if (row.value(QStringLiteral("key")) == QStringLiteral("waiting"))
            row.insert(QStringLiteral("kind"), QStringLiteral("waiting"));
    return out;
}

} // namespace

class TestChatMessageModel : public QObject {
    Q_OBJECT

private slots:
    void changesAreTheSmallestEdits_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("moved");

        // The counts are signals, not rows: two new rows must come as two single inserts, since
        // one insert of a range would count as 1.
        QTest::newRow("first list") << QStringList{} << QStringList{"b", "a"} << 2 << 0 << 0;
        QTest::newRow("a new message at the bottom") << QStringList{"b", "a"} << QStringList{"c", "b", "a"} << 1 << 0 << 0;
        QTest::newRow("the waiting bubble comes") << QStringList{"b", "a"} << QStringList{"waiting", "b", "a"} << 1 << 0 << 0;
        // Here the row keyed "waiting" has the kind text, as rows() makes it, so it is an ordinary
        // row: one removal and one insert, with no takeover.
        QTest::newRow("the answer replaces the waiting bubble")
            << QStringList{"waiting", "b", "a"} << QStringList{"c", "b", "a"} << 1 << 1 << 0;
        QTest::newRow("a message deleted") << QStringList{"c", "b", "a"} << QStringList{"c", "a"} << 0 << 1 << 0;
        // Moving one row past its neighbour is enough, so a swap costs a single move.
        QTest::newRow("two swap places") << QStringList{"c", "b", "a"} << QStringList{"b", "c", "a"} << 0 << 0 << 1;
        QTest::newRow("the same list") << QStringList{"c", "b", "a"} << QStringList{"c", "b", "a"} << 0 << 0 << 0;
        QTest::newRow("another chat") << QStringList{"c", "b"} << QStringList{"y", "x"} << 2 << 2 << 0;
    }

    void changesAreTheSmallestEdits()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(int, inserted);
        QFETCH(int, removed);
        QFETCH(int, moved);

        ChatMessageModel model;
        model.setRows(rows(before));
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moves(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy count(&model, &ChatMessageModel::countChanged);

        model.setRows(rows(after));
        QCOMPARE(keys(model), after);
        QCOMPARE(inserts.size(), inserted);
        QCOMPARE(removals.size(), removed);
        QCOMPARE(moves.size(), moved);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(changes.size(), 0); // the rows that stay are the same
        // countChanged compares the sizes before and after the whole update: "another chat"
        // removes two rows and inserts two, and stays silent.
        QCOMPARE(count.size(), before.size() == after.size() ? 0 : 1);
    }

    // The row that comes in the waiting bubble's place takes over its delegate (a view scrolled
    // away keeps its rows in place while it grows); a waiting bubble that nothing replaces goes.
    void theAnswerTakesOverTheWaitingBubble_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("inserted");
        QTest::addColumn<int>("removed");
        QTest::addColumn<int>("changedRow"); // -1: none

        QTest::newRow("the answer") << QStringList{"waiting", "b", "a"} << QStringList{"c", "b", "a"} << 0 << 0 << 0;
        // Two new rows meet one waiting bubble: one takes it over as a change, the other is
        // inserted.
        QTest::newRow("the answer and a document") << QStringList{"waiting", "b", "a"} << QStringList{"d", "c", "b", "a"} << 1 << 0 << 0;
        QTest::newRow("no answer") << QStringList{"waiting", "b", "a"} << QStringList{"b", "a"} << 0 << 1 << -1;
        // The bubble is taken over by one new row, the other new row is inserted, and "b" is
        // removed.
        QTest::newRow("another chat") << QStringList{"waiting", "b"} << QStringList{"y", "x"} << 1 << 1 << 0;
    }

    void theAnswerTakesOverTheWaitingBubble()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(int, inserted);
        QFETCH(int, removed);
        QFETCH(int, changedRow);

        ChatMessageModel model;
        model.setRows(rowsWithWaiting(before));
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        model.setRows(rowsWithWaiting(after));
        QCOMPARE(keys(model), after);
        QCOMPARE(inserts.size(), inserted);
        QCOMPARE(removals.size(), removed);
        QCOMPARE(changes.size(), changedRow < 0 ? 0 : 1);
        // With -1 the spy is empty and at(0) would be out of range.
        if (changedRow >= 0) {
            // Arguments 0 and 2 of dataChanged are the first changed index and the list of roles.
            // The index is not persistent, so it holds the row as it was when the signal was sent,
            // before later inserts.
            QCOMPARE(changes.at(0).at(0).toModelIndex().row(), changedRow);
            // The kind must be among the roles, as it goes from waiting to text; other fields
            // change too, so the list is not compared whole.
            QVERIFY(changes.at(0).at(2).value<QList<int>>().contains(ChatMessageModel::KindRole));
        }
        // Content equals the key in these rows, so this shows that the row taken over carries the
        // new message's text.
        for (int i = 0; i < after.size(); ++i)
            QCOMPARE(model.data(model.index(i), ChatMessageModel::ContentRole).toString(), after.at(i));
    }

    // A row whose fields change is told which, in place.
    void aChangedRowIsToldItsChangedFields()
    {
        ChatMessageModel model;
        model.setRows({row("b"), row("a")});
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        // The content "a" is what row("a") already had by default, which leaves the time as the
        // only difference.
        model.setRows({row("b"), row("a", QStringLiteral("a"), QStringLiteral("1m ago"))});
        QCOMPARE(changes.size(), 1);
        QCOMPARE(changes.at(0).at(0).toModelIndex().row(), 1);
        // Compared as a whole list: an extra role would fail the test as well.
        QCOMPARE(changes.at(0).at(2).value<QList<int>>(), QList<int>{ChatMessageModel::TimeRole});
        QCOMPARE(model.data(model.index(1), ChatMessageModel::TimeRole).toString(), QStringLiteral("1m ago"));
        QCOMPARE(model.roleNames().value(ChatMessageModel::RichTextRole), QByteArray("richText"));
    }
};

// Starts the application class that fits the Qt modules in the build, unlike the guiless main,
// which has no GUI.
QTEST_MAIN(TestChatMessageModel)
#include "tst_chat_message_model.moc"
