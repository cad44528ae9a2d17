// The payload reader: what decodes, what is discarded whole, and how the store is read.

#include "app_group_store.h"
#include "widget_fixtures.h"
#include "widget_payload.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace vistrel;

class PayloadReaderTest : public QObject {
    Q_OBJECT

private slots:
    void decodeTypes_data();
    void decodeTypes();
    void nullIsAbsentAndValuesAreKept();
    void encodeWritesOnlyPresentFields();
    void loadFromStore_data();
    void loadFromStore();
};

void PayloadReaderTest::decodeTypes_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("readable");

    QTest::newRow("empty object") << QByteArray("{}") << true;
    QTest::newRow("schemaVersion other than 2") << QByteArray(R"({"schemaVersion":7})") << true;
    QTest::newRow("whole-number dateMs written with a fraction part")
        << QByteArray(R"({"events":[{"dateMs":1741939200000.0}]})") << true;
    QTest::newRow("unknown keys of any type at every level")
        << QByteArray(R"({"counts":{"today":"x"},"rangeDays":"14","extra":null,)"
                      R"("events":[{"id":"1","more":[1,{}],"subjectId":null}],"today":{"todo":[],"x":1}})")
        << true;
    QTest::newRow("nulls at every level")
        << QByteArray(R"({"schemaVersion":null,"generatedAt":null,"events":null,"today":null,)"
                      R"("tomorrow":{"todo":null,"done":[{"id":null,"title":null,"dateMs":null,"done":null}]}})")
        << true;

    QTest::newRow("not JSON") << QByteArray("widget") << false;
    QTest::newRow("empty text") << QByteArray("") << false;
    QTest::newRow("trailing garbage") << QByteArray(R"({"events":[]} x)") << false;
    QTest::newRow("trailing comma") << QByteArray(R"({"events":[{"id":"1",}]})") << false;
    QTest::newRow("top level array") << QByteArray("[]") << false;
    QTest::newRow("top level text") << QByteArray(R"("{}")") << false;
    QTest::newRow("top level null") << QByteArray("null") << false;
    QTest::newRow("event id a number") << QByteArray(R"({"events":[{"id":1}]})") << false;
    QTest::newRow("event done the number 1") << QByteArray(R"({"events":[{"done":1}]})") << false;
    QTest::newRow("event done as text") << QByteArray(R"({"events":[{"done":"true"}]})") << false;
    QTest::newRow("event dateMs as text") << QByteArray(R"({"events":[{"dateMs":"1741939200000"}]})") << false;
    QTest::newRow("event dateMs fractional") << QByteArray(R"({"events":[{"dateMs":1.5}]})") << false;
    QTest::newRow("event dateMs beyond 64 bits") << QByteArray(R"({"events":[{"dateMs":1e300}]})") << false;
    QTest::newRow("event title a list") << QByteArray(R"({"events":[{"title":["a"]}]})") << false;
    QTest::newRow("event category an object") << QByteArray(R"({"events":[{"category":{}}]})") << false;
    QTest::newRow("event important as text") << QByteArray(R"({"events":[{"important":"yes"}]})") << false;
    QTest::newRow("event subjectId a number") << QByteArray(R"({"events":[{"subjectId":12}]})") << false;
    QTest::newRow("events an object") << QByteArray(R"({"events":{}})") << false;
    QTest::newRow("events as text") << QByteArray(R"({"events":"[]"})") << false;
    QTest::newRow("null inside events") << QByteArray(R"({"events":[null]})") << false;
    QTest::newRow("number inside events") << QByteArray(R"({"events":[1]})") << false;
    QTest::newRow("one bad event among good ones")
        << QByteArray(R"({"events":[{"id":"1"},{"id":"2"},{"id":"3","done":0}]})") << false;
    QTest::newRow("today a list") << QByteArray(R"({"today":[]})") << false;
    QTest::newRow("today.todo an object") << QByteArray(R"({"today":{"todo":{}}})") << false;
    QTest::newRow("bad event deep in tomorrow.done")
        << QByteArray(R"({"tomorrow":{"done":[{"scheduled":"no"}]}})") << false;
    QTest::newRow("schemaVersion as text") << QByteArray(R"({"schemaVersion":"2"})") << false;
    QTest::newRow("schemaVersion fractional") << QByteArray(R"({"schemaVersion":2.5})") << false;
    QTest::newRow("generatedAt a number") << QByteArray(R"({"generatedAt":1})") << false;
    QTest::newRow("generatedAtMs a flag") << QByteArray(R"({"generatedAtMs":true})") << false;
}

void PayloadReaderTest::decodeTypes()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, readable);
    QCOMPARE(WidgetPayload::decode(json).has_value(), readable);
}

void PayloadReaderTest::nullIsAbsentAndValuesAreKept()
{
    const auto payload = WidgetPayload::decode(
        R"({"schemaVersion":2,"generatedAtMs":null,"events":[)"
        R"({"id":"17","title":" Maths ","category":"test","date":"2025-03-14T08:30:00.000",)"
        R"("dateMs":1741937400000,"subjectId":null,"important":true,"scheduled":false,"done":true}],)"
        R"("tomorrow":{"todo":[]}})");
    QVERIFY(payload);
    QCOMPARE(payload->schemaVersion, std::optional<qint64>(2));
    QVERIFY(!payload->generatedAtMs);
    QVERIFY(!payload->generatedAt);
    QVERIFY(!payload->today);
    QVERIFY(payload->tomorrow && payload->tomorrow->todo && payload->tomorrow->todo->isEmpty());
    QVERIFY(!payload->tomorrow->done);
    QCOMPARE(payload->events->size(), 1);
    const WidgetEvent &e = payload->events->first();
    QCOMPARE(e.id, std::optional<QString>(QStringLiteral("17")));
    QCOMPARE(e.title, std::optional<QString>(QStringLiteral(" Maths ")));
    QCOMPARE(e.dateMs, std::optional<qint64>(1741937400000));
    QVERIFY(!e.subjectId);
    QCOMPARE(e.important, std::optional<bool>(true));
    QCOMPARE(e.scheduled, std::optional<bool>(false));
    QCOMPARE(e.done, std::optional<bool>(true));

    const auto empty = WidgetPayload::decode("{}");
    QVERIFY(empty);
    QVERIFY(!empty->schemaVersion && !empty->events && !empty->today && !empty->tomorrow);
}

// Decoding the app's payload and encoding it again keeps every named field and drops the rest
// (the writer's extra members and its nulls).
void PayloadReaderTest::encodeWritesOnlyPresentFields()
{
    const QDateTime at(QDate(2025, 3, 14), QTime(8, 30));
    const QJsonObject written = test::payloadJson(
        {test::eventJson(QStringLiteral("1"), QStringLiteral("Read"), QStringLiteral("homework"), at, false)}, at);
    const auto payload = WidgetPayload::decode(test::compact(written));
    QVERIFY(payload);

    QJsonObject expected = written;
    for (const char *key : {"timezoneOffsetMinutes", "rangeDays", "rangeStartMs", "rangeEndMs", "counts"})
        expected.remove(QLatin1String(key));
    QJsonObject event = expected[QStringLiteral("events")].toArray().first().toObject();
    event.remove(QStringLiteral("subjectId"));
    expected[QStringLiteral("events")] = QJsonArray{event};
    expected[QStringLiteral("today")] = QJsonObject{{QStringLiteral("todo"), QJsonArray{event}}, {QStringLiteral("done"), QJsonArray{}}};
    QCOMPARE(payload->toJson(), expected);
}

void PayloadReaderTest::loadFromStore_data()
{
    QTest::addColumn<bool>("storeExists");
    QTest::addColumn<QByteArray>("storeFile");
    QTest::addColumn<bool>("readable");

    const QByteArray valid = test::compact(test::payloadJson({}, QDateTime(QDate(2025, 3, 14), QTime(9, 0))));
    const auto storeWith = [](const QJsonValue &value) {
        return test::compact(QJsonObject{{QStringLiteral("events_widget_payload_v1"), value}});
    };

    QTest::newRow("no store") << false << QByteArray() << false;
    QTest::newRow("store not JSON") << true << QByteArray("key=value") << false;
    QTest::newRow("store a list") << true << QByteArray("[]") << false;
    QTest::newRow("no value under the key") << true << QByteArray(R"({"other_key":"{}"})") << false;
    QTest::newRow("value a number") << true << storeWith(5) << false;
    QTest::newRow("value an object, not text") << true << storeWith(QJsonObject()) << false;
    QTest::newRow("empty text") << true << storeWith(QString()) << false;
    QTest::newRow("text that is not JSON") << true << storeWith(QStringLiteral("hello")) << false;
    QTest::newRow("text without a UTF-8 form")
        << true << QByteArray(R"({"events_widget_payload_v1":"{\"generatedAt\":\"\ud800\"}"})") << false;
    QTest::newRow("empty object") << true << storeWith(QStringLiteral("{}")) << true;
    QTest::newRow("the app's payload") << true << storeWith(QString::fromUtf8(valid)) << true;
}

void PayloadReaderTest::loadFromStore()
{
    QFETCH(bool, storeExists);
    QFETCH(QByteArray, storeFile);
    QFETCH(bool, readable);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    if (storeExists)
        test::writeStoreFile(root.path(), storeFile);
    QCOMPARE(loadPayload(root.path()).has_value(), readable);
}

QTEST_GUILESS_MAIN(PayloadReaderTest)
#include "tst_payload_reader.moc"
