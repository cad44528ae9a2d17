// The shared lenient readers and the cloud timestamp: odd input falls back, never throws.
#include "models/cloud_timestamp.h"
#include "utils/value_readers.h"

#include <QTest>

// Qt Test fills the table from a slot ending in _data, then runs the slot without that ending once
// per row. A new odd input therefore needs only a row, but column names and types must match the
// QFETCH calls.
class TstValueReaders : public QObject {
    Q_OBJECT

private slots:
    void lenientFlag_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("expected");
        QTest::newRow("invalid") << QVariant() << true;
        // A typed null is still a valid QVariant, so a reader that tests only isValid() would miss
        // it. It must give true, as a missing value does.
        QTest::newRow("sql NULL") << QVariant(QMetaType::fromType<qlonglong>()) << true;
        QTest::newRow("json null") << QVariant::fromValue(nullptr) << true;
        QTest::newRow("int 2") << QVariant(2) << true;
        QTest::newRow("int 0") << QVariant(qlonglong(0)) << false;
        QTest::newRow("bool false") << QVariant(false) << false;
        // Catches a reader that converts to an integer first: 0.5 would be cut to 0 and come out
        // false.
        QTest::newRow("double 0.5") << QVariant(0.5) << true;
        QTest::newRow("double 0") << QVariant(0.0) << false;
        QTest::newRow("TRUE with blanks") << QVariant(QStringLiteral("  TRUE ")) << true;
        QTest::newRow("text 1") << QVariant(QStringLiteral(" 1 ")) << true;
        // Unrecognised text gives false, whereas a missing value or an unexpected type such as the
        // list below gives true.
        QTest::newRow("text yes") << QVariant(QStringLiteral("yes")) << false;
        QTest::newRow("text 0") << QVariant(QStringLiteral("0")) << false;
        // The list's content plays no part: it holds a single 0 and still counts as true.
        QTest::newRow("a list") << QVariant(QVariantList{0}) << true;
    }
    void lenientFlag()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, expected);
        QCOMPARE(record_values::lenientFlag(value), expected);
    }

    void tryParseInt_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected"); // invalid = none
        QTest::newRow("integer") << QVariant(qlonglong(42)) << QVariant(qlonglong(42));
        QTest::newRow("decimal text with blanks") << QVariant(QStringLiteral(" 17 ")) << QVariant(qlonglong(17));
        QTest::newRow("signed") << QVariant(QStringLiteral("-5")) << QVariant(qlonglong(-5));
        // The prefix selects base 16: 1 * 16 + 15 = 31.
        QTest::newRow("hex") << QVariant(QStringLiteral("0x1F")) << QVariant(qlonglong(31));
        // Too large for 32 bits, so the value must stay 64-bit all the way through.
        QTest::newRow("13 digits") << QVariant(QStringLiteral("1709651220000")) << QVariant(qlonglong(1709651220000));
        QTest::newRow("fraction text") << QVariant(QStringLiteral("1.5")) << QVariant();
        QTest::newRow("key") << QVariant(QStringLiteral("math")) << QVariant();
        QTest::newRow("empty") << QVariant(QString()) << QVariant();
        // Twenty nines exceed the 64-bit maximum of about 9.22e18; the result is none, not a
        // wrapped or clamped number.
        QTest::newRow("overflow") << QVariant(QStringLiteral("99999999999999999999")) << QVariant();
        // A double is refused even when it is whole, and the flag below does not become 1.
        QTest::newRow("double") << QVariant(3.0) << QVariant();
        QTest::newRow("flag") << QVariant(true) << QVariant();
        QTest::newRow("null") << QVariant() << QVariant();
    }
    void tryParseInt()
    {
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        const auto parsed = record_values::tryParseInt(value);
        // Presence is compared first because an invalid QVariant converts to 0: without this check
        // a wrongly parsed 0 could not be told from none.
        QCOMPARE(parsed.has_value(), expected.isValid());
        if (parsed)
            QCOMPARE(*parsed, expected.toLongLong());
    }

    void toText_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("int") << QVariant(qlonglong(7)) << QStringLiteral("7");
        // The ".0" keeps a whole double distinct from the integer 7 in the row above.
        QTest::newRow("whole double") << QVariant(7.0) << QStringLiteral("7.0");
        QTest::newRow("fraction") << QVariant(7.25) << QStringLiteral("7.25");
        // The exponent has no padding zero, unlike the "1.5e-07" that QString::number gives.
        QTest::newRow("tiny") << QVariant(1.5e-7) << QStringLiteral("1.5e-7");
        QTest::newRow("flag") << QVariant(true) << QStringLiteral("true");
        QTest::newRow("text") << QVariant(QStringLiteral("x")) << QStringLiteral("x");
    }
    void toText()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        QCOMPARE(record_values::toText(value), expected);
    }

    // ISO moments as documents carry them; a text without zone is local time (Europe/Rome here).
    void parseIsoMoment_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("expectedMicros"); // -1 = none
        // Scaled from milliseconds to microseconds, the unit in which the parsed moment is
        // compared.
        const qint64 utc = QDateTime(QDate(2024, 3, 5), QTime(14, 7), Qt::UTC).toMSecsSinceEpoch() * 1000;
        QTest::newRow("utc") << QStringLiteral("2024-03-05T14:07:00Z") << utc;
        // All six decimals must survive; a reader working in milliseconds would lose the last 456
        // microseconds.
        QTest::newRow("utc micros") << QStringLiteral("2024-03-05T14:07:00.123456Z") << utc + 123456;
        QTest::newRow("offset") << QStringLiteral("2024-03-05T16:07:00+02:00") << utc;
        // Rome is one hour ahead of UTC in early March, so 15:07 there is 14:07 UTC. The row holds
        // only if the process runs in a zone with that offset.
        QTest::newRow("local, blank separator") << QStringLiteral("2024-03-05 15:07:00") << utc;
        // The expected midnight is built in local time too, so this row follows the zone of the
        // process.
        QTest::newRow("local date") << QStringLiteral("2024-03-05")
                                    << QDateTime(QDate(2024, 3, 5), QTime(0, 0)).toMSecsSinceEpoch() * 1000;
        QTest::newRow("not a date") << QStringLiteral("yesterday") << qint64(-1);
        // It has the shape of a date, but month 13 must be refused and not rolled over into the
        // next January.
        QTest::newRow("month 13") << QStringLiteral("2024-13-05") << qint64(-1);
    }
    void parseIsoMoment()
    {
        QFETCH(QString, text);
        QFETCH(qint64, expectedMicros);
        const auto moment = record_values::parseIsoMoment(text);
        QCOMPARE(moment.has_value(), expectedMicros != -1);
        if (moment)
            QCOMPARE(moment->microsecondsSinceEpoch(), expectedMicros);
    }

    void typedReadsRejectWrongTypes()
    {
        // Each value has the wrong type for its strict reader: "n" is a number written as text,
        // "t" a number where text is wanted.
        const QVariantMap row{{QStringLiteral("n"), QStringLiteral("12")}, {QStringLiteral("t"), 5}};
        // Strict where tryParseInt is lenient: digits in a text are not accepted as an integer
        // here.
        QVERIFY_THROWS_EXCEPTION(RecordFormatError, record_values::requireInt(row, QStringLiteral("n")));
        QVERIFY_THROWS_EXCEPTION(RecordFormatError, record_values::optionalText(row, QStringLiteral("t")));
        QVERIFY_THROWS_EXCEPTION(RecordFormatError, record_values::requireText(row, QStringLiteral("missing")));
        // Optional covers a missing key only; a present value of the wrong type throws, as "t"
        // does above.
        QVERIFY(!record_values::optionalText(row, QStringLiteral("missing")).has_value());
    }

    void timestampConversions_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<qint64>("nanos");
        QTest::newRow("epoch") << qint64(0) << qint64(0) << qint64(0);
        QTest::newRow("positive") << qint64(1709651220123) << qint64(1709651220) << qint64(123000000);
        // Seconds round down so that the nanoseconds stay positive: -1 ms is -1 s plus 999000000
        // ns. Cutting toward zero would give 0 s and -1000000 ns instead.
        QTest::newRow("before 1970") << qint64(-1) << qint64(-1) << qint64(999000000);
    }
    void timestampConversions()
    {
        QFETCH(qint64, ms);
        QFETCH(qint64, seconds);
        QFETCH(qint64, nanos);
        const CloudTimestamp t = CloudTimestamp::fromMillisecondsSinceEpoch(ms);
        QCOMPARE(t.seconds(), seconds);
        QCOMPARE(t.nanoseconds(), nanos);
        QCOMPARE(t.millisecondsSinceEpoch(), ms);
        // The round trips must be exact, which works because each timestamp starts from whole
        // milliseconds and has no finer part to lose.
        QCOMPARE(CloudTimestamp::fromDate(t.toDate()), t);
        QCOMPARE(CloudTimestamp::fromMicrosecondsSinceEpoch(ms * 1000), t);
    }

    void timestampTravelsInsideVariants()
    {
        const CloudTimestamp t(1709651220, 5);
        const QVariantMap document{{QStringLiteral("at"), QVariant::fromValue(t)}};
        QCOMPARE(record_values::optionalTimestamp(document, QStringLiteral("at")), t);
        // The maps are equal only if the timestamps inside the variants are compared by value; the
        // next line shows that a single nanosecond is enough to tell them apart.
        QVERIFY(document == QVariantMap({{QStringLiteral("at"), QVariant::fromValue(CloudTimestamp(1709651220, 5))}}));
        QVERIFY(document != QVariantMap({{QStringLiteral("at"), QVariant::fromValue(CloudTimestamp(1709651220, 6))}}));
        // The 5 ns are less than a microsecond and drop out, leaving exactly 1709651220 * 1000000.
        QCOMPARE(t.microsecondsSinceEpoch(), qint64(1709651220000000));
    }
};

QTEST_GUILESS_MAIN(TstValueReaders)
#include "tst_value_readers.moc"
