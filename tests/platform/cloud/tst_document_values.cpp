// Field values as the local cloud stores, merges and compares them.
#include "platform/cloud/local/document_values.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSize>
#include <QTest>

#include <limits>

using namespace quillora::platform;
using namespace quillora::platform::localcloud;

namespace {
// The tests call the local cloud's value functions directly, without opening a store. Caller data
// goes through applySet, applyMerge or applyUpdate, which resolve field values such as increments
// and give the stored form; other tests encode, decode, compare or match such values. All writes
// use this one fixed commit time, so a server timestamp can be checked by plain equality. Refusals
// arrive as CloudException, and failureCode turns them into a string to compare.
const CloudTimestamp commitTime(1700000000, 123456000);

// Runs fn and gives the code of the CloudException it throws, or an empty string when it returns
// normally, so empty stands for success. Any other exception type passes through and fails the
// test.
QString failureCode(const std::function<void()> &fn)
{
    try {
        fn();
    } catch (const CloudException &e) {
        return e.code();
    }
    return QString();
}
} // namespace

class TestDocumentValues : public QObject {
    Q_OBJECT

private slots:
    void encodingKeepsKindsApart()
    {
        // 4293212469 lies between 2^31 and 2^32: cut down to a signed 32-bit integer it would come
        // back as -1754827. The byte array states its size because its first byte is zero, where a
        // plain C string would end.
        const QVariantMap doc{
            {"int", qint64(7)},
            {"double", 7.0},
            {"big", qint64(4293212469)},
            {"text", "ciao"},
            {"flag", true},
            {"none", QVariant()},
            {"bytes", QByteArray("\x00\x01", 2)},
            {"when", QVariant::fromValue(commitTime)},
            {"list", QVariantList{1, "a", QVariantMap{{"x", 1.5}}}},
            {"nested", QVariantMap{{"at", QVariant::fromValue(CloudTimestamp(5, 6))}}},
        };
        // value() on an empty optional throws, so a document that fails to decode ends the test
        // here instead of going on with an empty map.
        const QVariantMap back = decodeDocument(encodeDocument(applySet(doc, commitTime))).value();
        // The type is checked, not just the value: 7 and 7.0 count as equal when compared, so a
        // value check would not notice an integer that came back as a double.
        QCOMPARE(back.value("int").metaType().id(), QMetaType::LongLong);
        QCOMPARE(back.value("double").metaType().id(), QMetaType::Double);
        QCOMPARE(back.value("big").toLongLong(), qint64(4293212469));
        QCOMPARE(back.value("text").toString(), QStringLiteral("ciao"));
        QCOMPARE(back.value("flag").metaType().id(), QMetaType::Bool);
        // value() gives an invalid QVariant for a missing key too. Only contains() tells a stored
        // null from a field that was dropped.
        QVERIFY(back.contains("none"));
        QVERIFY(!back.value("none").isValid());
        QCOMPARE(back.value("bytes").toByteArray(), QByteArray("\x00\x01", 2));
        QCOMPARE(back.value("when").value<CloudTimestamp>(), commitTime);
        QCOMPARE(back.value("list").toList().at(2).toMap().value("x").toDouble(), 1.5);
        QCOMPARE(back.value("nested").toMap().value("at").value<CloudTimestamp>(),
                 CloudTimestamp(5, 6));
    }

    // Stored bytes that no write made decode to nothing, whatever they claim: strings longer than
    // the bytes there are, maps cut short, a top level that is not a map.
    void bytesThatDoNotDecodeGiveNoDocument_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // A correct encoding, used below for the row that is cut in half: its start is real
        // encoder output and only the end is missing.
        const QByteArray sound = encodeDocument({{"title", "Essay"}, {"notes", "p. 12"}});
        // Nine bytes in all, far fewer than the length they claim. A decoder must check the claim
        // against what is left before it reads or reserves memory.
        QTest::newRow("text of 2^64-1 bytes") << QByteArray::fromHex("7BFFFFFFFFFFFFFFFF");
        QTest::newRow("text of 2^31-1 bytes") << QByteArray::fromHex("7A7FFFFFFF");
        QTest::newRow("byte string of 2^64-1 bytes") << QByteArray::fromHex("5BFFFFFFFFFFFFFFFF");
        QTest::newRow("a field's text past the end") << QByteArray::fromHex("A1616178FF");
        QTest::newRow("a document cut in half") << sound.left(sound.size() / 2);
        QTest::newRow("a map of 2^64-1 pairs") << QByteArray::fromHex("BBFFFFFFFFFFFFFFFF");
        QTest::newRow("a list") << QByteArray::fromHex("820102");
        QTest::newRow("a text") << QByteArray::fromHex("6161");
        // Empty input is no document either; it must not pass for a document without fields.
        QTest::newRow("nothing") << QByteArray();
    }

    void bytesThatDoNotDecodeGiveNoDocument()
    {
        QFETCH(QByteArray, bytes);
        // The refusal is an empty optional, not an exception: one thrown here would fail the test.
        QVERIFY(!decodeDocument(bytes).has_value());
    }

    // Callers may pass JSON values, hashes, string lists, int, float and QDateTime. applySet turns
    // them into the few kinds the store keeps, at nested levels as well.
    void callerValuesTakeTheirStoredForm()
    {
        const QDateTime when = QDateTime::fromMSecsSinceEpoch(1700000000123);
        const QVariantMap stored = applySet(
            {{"json", QJsonObject{{"a", 1}, {"b", QJsonArray{"x"}}}},
             {"hash", QVariantHash{{"k", "v"}}},
             {"strings", QStringList{"a", "b"}},
             {"int", int(3)},
             {"float", 0.5f},
             {"when", when}},
            commitTime);
        QCOMPARE(stored.value("json").toMap().value("a").toInt(), 1);
        QCOMPARE(stored.value("json").toMap().value("b").toList(), QVariantList{"x"});
        QCOMPARE(stored.value("hash").toMap(), (QVariantMap{{"k", "v"}}));
        // toList() would also accept a QStringList, so only the type shows that the list was
        // really converted.
        QCOMPARE(stored.value("strings").metaType().id(), QMetaType::QVariantList);
        QCOMPARE(stored.value("int").metaType().id(), QMetaType::LongLong);
        QCOMPARE(stored.value("float").metaType().id(), QMetaType::Double);
        QCOMPARE(stored.value("when").value<CloudTimestamp>().millisecondsSinceEpoch(), qint64(1700000000123));
    }

    void writesApplyFieldValues()
    {
        // Stays unchanged through the test, since the writes return a new map. That is why the
        // update further down still finds the notes that the merge deletes.
        const QVariantMap existing{{"count", qint64(2)},
                                   {"ratio", 1.5},
                                   {"notes", "old"},
                                   {"meta", QVariantMap{{"a", 1}, {"b", 2}}}};

        // Increments work on the existing value: 2 + 3 gives 5, 1.5 + 1 gives 2.5, and a field
        // that is not there yet counts from zero, so fresh becomes 4.
        const QVariantMap merged = applyMerge(
            existing,
            {{"count", CloudFieldValue::increment(3)},
             {"ratio", CloudFieldValue::increment(1)},
             {"fresh", CloudFieldValue::increment(4)},
             {"notes", CloudFieldValue::deleteField()},
             {"updatedAt", CloudFieldValue::serverTimestamp()},
             {"meta", QVariantMap{{"b", 3}, {"c", CloudFieldValue::serverTimestamp()}}}},
            commitTime);
        QCOMPARE(merged.value("count").toLongLong(), qint64(5));
        // toLongLong() would read 5.0 as 5 as well; an integer plus an integer has to stay an
        // integer.
        QCOMPARE(merged.value("count").metaType().id(), QMetaType::LongLong);
        QCOMPARE(merged.value("ratio").toDouble(), 2.5);
        QCOMPARE(merged.value("fresh").toLongLong(), qint64(4));
        QVERIFY(!merged.contains("notes"));
        QCOMPARE(merged.value("updatedAt").value<CloudTimestamp>(), commitTime);
        // A merge merges nested maps field by field...
        const QVariantMap meta = merged.value("meta").toMap();
        // The merge does not name a, so it keeps its 1, while b goes from 2 to 3 and c is added
        // with the commit time.
        QCOMPARE(meta.value("a").toLongLong(), qint64(1));
        QCOMPARE(meta.value("b").toLongLong(), qint64(3));
        QCOMPARE(meta.value("c").value<CloudTimestamp>(), commitTime);

        // ...an update replaces a nested map whole.
        const QVariantMap updated = applyUpdate(existing, {{"meta", QVariantMap{{"b", 3}}}}, commitTime);
        // The old a is gone, because the update names meta itself. Fields it does not name at the
        // top level, such as notes, stay.
        QCOMPARE(updated.value("meta").toMap(), (QVariantMap{{"b", qint64(3)}}));
        QCOMPARE(updated.value("notes").toString(), QStringLiteral("old"));

        // A plain set starts from nothing: an increment gives its amount.
        const QVariantMap set = applySet({{"n", CloudFieldValue::increment(2)}}, commitTime);
        QCOMPARE(set, (QVariantMap{{"n", qint64(2)}}));
    }

    void misplacedFieldValuesAreRefused_data()
    {
        // Selects the write: 0 is applySet, 1 is applyUpdate and 2 is applyMerge.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVariantMap>("data");
        // A plain set starts from an empty document, so there is nothing a delete could remove.
        QTest::newRow("delete in a set") << 0 << QVariantMap{{"x", CloudFieldValue::deleteField()}};
        // An update replaces m whole, so a delete inside it has no old field to act on.
        QTest::newRow("delete nested in an update")
            << 1 << QVariantMap{{"m", QVariantMap{{"x", CloudFieldValue::deleteField()}}}};
        QTest::newRow("timestamp inside a list")
            << 2 << QVariantMap{{"l", QVariantList{CloudFieldValue::serverTimestamp()}}};
        QTest::newRow("unsupported type") << 2 << QVariantMap{{"u", QVariant(QSize(1, 2))}};
    }

    void misplacedFieldValuesAreRefused()
    {
        QFETCH(int, kind);
        QFETCH(QVariantMap, data);
        // The existing document is empty for both update and merge, so the refusal can come only
        // from the data. The results are dropped: only the exception counts.
        const QString code = failureCode([&] {
            if (kind == 0)
                applySet(data, commitTime);
            else if (kind == 1)
                applyUpdate({}, data, commitTime);
            else
                applyMerge({}, data, commitTime);
        });
        QCOMPARE(code, QStringLiteral("invalid-argument"));
    }

    void valuesOrderAcrossKinds()
    {
        // Kinds rank as null, booleans, numbers, timestamps, text, bytes, lists, maps. Integers
        // and doubles share one rank and mix by value, as in 1, 1.25, 2; a list that is the start
        // of another comes first.
        const QVariantList ascending{QVariant(),
                                     false,
                                     true,
                                     -1.5,
                                     qint64(1),
                                     1.25,
                                     qint64(2),
                                     QVariant::fromValue(CloudTimestamp(1, 0)),
                                     QVariant::fromValue(CloudTimestamp(1, 1)),
                                     "a",
                                     "b",
                                     QByteArray("a"),
                                     QVariantList{1},
                                     QVariantList{1, 2},
                                     QVariantMap{{"a", 1}}};
        // Compares each of the 14 neighbouring pairs in both directions, so a comparison that
        // gives the same sign both ways is caught. The index printed on failure is that of the
        // pair's first value.
        for (qsizetype i = 0; i + 1 < ascending.size(); ++i) {
            QVERIFY2(compareValues(ascending.at(i), ascending.at(i + 1)) < 0,
                     qPrintable(QString::number(i)));
            QVERIFY(compareValues(ascending.at(i + 1), ascending.at(i)) > 0);
        }
        // Encoding keeps these two apart, yet they compare as equal, which lets an integer in a
        // query find a double.
        QVERIFY(valuesEqual(qint64(7), 7.0));
    }

    void queriesFilterOrderAndLimit()
    {
        // The caller's query is normalized before it is matched, so that values such as the plain
        // int 3 are ready to be compared with stored ones.
        const CloudQuery q = normalizedQuery(CloudQuery("users/u/events")
                                                 .whereEqualTo("periodId", 3)
                                                 .whereGreaterThan("updatedAt", QVariant::fromValue(CloudTimestamp(10, 0)))
                                                 .orderBy("updatedAt"));
        const auto ts = [](qint64 s) { return QVariant::fromValue(CloudTimestamp(s, 0)); };
        QVERIFY(matchesQuery(q, {{"periodId", qint64(3)}, {"updatedAt", ts(11)}}));
        // Numbers match across kinds, so 3.0 passes for 3, while the text "3" below does not. The
        // bound is strict: second 11 is after 10, second 10 is not.
        QVERIFY(matchesQuery(q, {{"periodId", 3.0}, {"updatedAt", ts(11)}}));
        QVERIFY(!matchesQuery(q, {{"periodId", qint64(3)}, {"updatedAt", ts(10)}}));
        QVERIFY(!matchesQuery(q, {{"periodId", "3"}, {"updatedAt", ts(11)}}));
        // A document without the compared field is left out.
        QVERIFY(!matchesQuery(q, {{"periodId", qint64(3)}}));
        // Greater-than compares only values of the same kind: a number is not after a timestamp.
        QVERIFY(!matchesQuery(q, {{"periodId", qint64(3)}, {"updatedAt", qint64(99)}}));

        const CloudQuery in = normalizedQuery(
            CloudQuery("users/u/chats/c/messages").whereIn("type", {"summary", "mindmap"}));
        QVERIFY(matchesQuery(in, {{"type", "mindmap"}}));
        QVERIFY(!matchesQuery(in, {{"type", "mind_map"}}));

        const CloudQuery desc = CloudQuery("c").orderBy("n", true);
        QVERIFY(comesBefore(desc, 5, "a", 4, "b"));
        // On equal values the document id decides, in the direction of the ordering: descending
        // puts b before a. With no ordering, as below, ids ascend.
        QVERIFY(comesBefore(desc, 5, "b", 5, "a"));
        QVERIFY(comesBefore(CloudQuery("c"), QVariant(), "a", QVariant(), "b"));
    }

    void pathsAreChecked_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("document");
        QTest::addColumn<bool>("valid");
        // Collection names and ids alternate, so a document path has an even number of segments
        // and a collection path an odd number.
        QTest::newRow("document") << "users/u1/events/e1" << true << true;
        QTest::newRow("collection") << "users/u1/events" << false << true;
        QTest::newRow("collection as document") << "users/u1/events" << true << false;
        // This path and the next split into four segments, a valid count for a document, so each
        // segment's content has to be checked too.
        QTest::newRow("empty segment") << "users//events/e1" << true << false;
        QTest::newRow("dot dot") << "users/../events/e1" << true << false;
        QTest::newRow("leading slash") << "/users/u1" << true << false;
        QTest::newRow("reserved id") << "users/__x__" << true << false;
        // Checked as a collection because an empty string splits into one empty segment, an odd
        // count that would otherwise pass.
        QTest::newRow("empty") << "" << false << false;
    }

    void pathsAreChecked()
    {
        QFETCH(QString, path);
        QFETCH(bool, document);
        QFETCH(bool, valid);
        const QString code = failureCode([&] {
            if (document)
                documentSegments(path);
            else
                collectionSegments(path);
        });
        // Checks only whether the path was refused, not with which code.
        QCOMPARE(code.isEmpty(), valid);
    }

    void timestampsConvertToMilliseconds()
    {
        // The part below a millisecond is cut off, not rounded: 1999.999999 gives 1999.
        QCOMPARE(CloudTimestamp(1, 999999999).millisecondsSinceEpoch(), qint64(1999));
        // Nanoseconds count forward from the second even before 1970: -1 ms is second -1 plus 999
        // ms, not second 0 minus 1 ms.
        QCOMPARE(CloudTimestamp::fromMillisecondsSinceEpoch(-1), CloudTimestamp(-1, 999000000));
        QCOMPARE(CloudTimestamp::fromMillisecondsSinceEpoch(-1).millisecondsSinceEpoch(), qint64(-1));
        QCOMPARE(CloudTimestamp::fromMicrosecondsSinceEpoch(1500001).microsecondsSinceEpoch(), qint64(1500001));
        QVERIFY(CloudTimestamp(1, 2) < CloudTimestamp(1, 3));
        // A document may hold any 64-bit count of seconds: the conversions stop at the ends of
        // the range instead of overflowing.
        constexpr qint64 kMax = std::numeric_limits<qint64>::max();
        constexpr qint64 kMin = std::numeric_limits<qint64>::min();
        // 2^62 seconds times 1000 does not fit in 64 bits, so the result is the largest value; the
        // negative case gives the smallest.
        QCOMPARE(CloudTimestamp(qint64(1) << 62, 0).millisecondsSinceEpoch(), kMax);
        QCOMPARE(CloudTimestamp(-(qint64(1) << 62), 0).microsecondsSinceEpoch(), kMin);
        // Two billion nanoseconds are two more seconds to carry, which would wrap around from
        // kMax. Below, one nanosecond less than zero would borrow from kMin.
        QCOMPARE(CloudTimestamp(kMax, 2'000'000'000).seconds(), kMax);
        QCOMPARE(CloudTimestamp(kMin, -1).millisecondsSinceEpoch(), kMin);
    }
};

QTEST_GUILESS_MAIN(TestDocumentValues)
#include "tst_document_values.moc"
