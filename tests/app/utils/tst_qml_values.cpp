// Ids and records that went through QML come back with doubles for numbers; the one reader turns
// them into what the record readers accept.
#include "classes/vote.h"
#include "utils/qml_values.h"

#include <QJSEngine>
#include <QTest>

// Checks single ids through idFrom and idText, whole rows through rowFrom, and then a Vote record
// that has really been through a QJSEngine. The table covers what counts as an id, while the later
// tests check that rowFrom converts whole doubles without disturbing the other field types.
class TstQmlValues : public QObject {
    Q_OBJECT

private slots:
    void idFrom_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected"); // invalid = none
        // Too large for 32 bits but below 2^53, so a double holds it exactly and the same number
        // can be expected from every input form.
        const qint64 ms = 1772618400000;
        QTest::newRow("integer") << QVariant(qint64(ms)) << QVariant(ms);
        QTest::newRow("small int") << QVariant(25) << QVariant(qint64(25));
        QTest::newRow("whole double") << QVariant(double(ms)) << QVariant(ms);
        // 2^53 itself is still accepted. The next row, 2^54, would fit a qint64 but is refused:
        // above 2^53 neighbouring integers share one double, so the id could be a different
        // record's.
        QTest::newRow("2^53") << QVariant(9007199254740992.0) << QVariant(qint64(9007199254740992));
        QTest::newRow("beyond 2^53") << QVariant(18014398509481984.0) << QVariant();
        QTest::newRow("fraction") << QVariant(12.5) << QVariant();
        QTest::newRow("nan") << QVariant(std::nan("")) << QVariant();
        QTest::newRow("text") << QVariant(QStringLiteral("1772618400000")) << QVariant(ms);
        QTest::newRow("text with blanks and sign") << QVariant(QStringLiteral(" -7 ")) << QVariant(qint64(-7));
        QTest::newRow("empty text") << QVariant(QString()) << QVariant();
        QTest::newRow("fraction text") << QVariant(QStringLiteral("1.5")) << QVariant();
        QTest::newRow("hex text") << QVariant(QStringLiteral("0x1F")) << QVariant();
        QTest::newRow("lone sign") << QVariant(QStringLiteral("-")) << QVariant();
        // Twenty digits exceed the qint64 maximum of 9223372036854775807, so the result must be
        // none and not a clamped or wrapped id.
        QTest::newRow("overflowing text") << QVariant(QStringLiteral("99999999999999999999")) << QVariant();
        // QVariant would convert true to 1, so a flag has to be refused by its type or it would
        // pass as id 1.
        QTest::newRow("flag") << QVariant(true) << QVariant();
        QTest::newRow("undefined") << QVariant() << QVariant();
        // Unlike the undefined row, this variant is valid and holds a nullptr, so checking
        // isValid() alone does not catch it.
        QTest::newRow("null") << QVariant::fromValue(nullptr) << QVariant();
        QTest::newRow("js number") << QVariant::fromValue(QJSValue(double(ms))) << QVariant(ms);
    }
    void idFrom()
    {
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        const auto id = qml_values::idFrom(value);
        // Presence is compared first, because the value may only be read from the optional when
        // there is one.
        QCOMPARE(id.has_value(), expected.isValid());
        if (id)
            QCOMPARE(*id, expected.toLongLong());
        // An id written out by idText must read back as the same id.
        if (id)
            QCOMPARE(qml_values::idFrom(qml_values::idText(*id)), id);
    }

    void plainKeepsWhatIsNotAWholeNumber()
    {
        const QVariantMap given{{QStringLiteral("id"), 1772618400000.0},
            {QStringLiteral("vote"), 6.75},
            {QStringLiteral("notes"), QStringLiteral("12")},
            {QStringLiteral("done"), true},
            {QStringLiteral("none"), QVariant::fromValue(nullptr)},
            {QStringLiteral("nested"), QVariantList{QVariantMap{{QStringLiteral("color"), 4294967295.0}}, 2.5}}};
        const QVariantMap row = qml_values::rowFrom(given);
        // The type is checked as well as the value, since toLongLong() would also convert an
        // untouched double and hide a missing conversion.
        QCOMPARE(row.value(QStringLiteral("id")).metaType().id(), QMetaType::LongLong);
        QCOMPARE(row.value(QStringLiteral("id")).toLongLong(), 1772618400000);
        QCOMPARE(row.value(QStringLiteral("vote")).toDouble(), 6.75);
        // idFrom would take the text "12" as an id, but rowFrom must leave it as text: only
        // numbers are converted in a row.
        QCOMPARE(row.value(QStringLiteral("notes")).metaType().id(), QMetaType::QString);
        QCOMPARE(row.value(QStringLiteral("done")).metaType().id(), QMetaType::Bool);
        QVERIFY(row.value(QStringLiteral("none")).isNull());
        const QVariantList nested = row.value(QStringLiteral("nested")).toList();
        // The conversion goes down through lists and maps. 4294967295 does not fit a signed 32-bit
        // int, so it has to arrive as LongLong.
        QCOMPARE(nested.at(0).toMap().value(QStringLiteral("color")).metaType().id(), QMetaType::LongLong);
        QCOMPARE(nested.at(1).toDouble(), 2.5);
        QVERIFY(qml_values::rowFrom(QVariant(QStringLiteral("not a row"))).isEmpty());
    }

    // A stored grade handed to a script and back, as a sheet's property and its answer travel.
    void aRecordSurvivesTheTripThroughScript()
    {
        Vote vote;
        vote.id = 1772618400000;
        vote.subjectId = 1772618400123;
        vote.category = QStringLiteral("orale");
        vote.vote = 7.0;
        vote.date = QDateTime::fromMSecsSinceEpoch(1765705800000);
        vote.weight = 15;
        // Declared before the script values so that it is destroyed after them.
        QJSEngine engine;
        // The script puts the record one level down, under "vote", so the numbers to convert are
        // not in the outermost map.
        const QJSValue copy = engine.evaluate(QStringLiteral("(function(row) { return { vote: row }; })"))
                                  .call({engine.toScriptValue(QVariantMap(vote.toMap()))});
        const QVariant answer = copy.toVariant();
        // Without rowFrom the same map makes Vote::fromMap throw, which shows that the conversion
        // in the next step is needed.
        QVERIFY_THROWS_EXCEPTION(std::exception, Vote::fromMap(answer.toMap().value(QStringLiteral("vote")).toMap()));
        const Vote back = Vote::fromMap(qml_values::rowFrom(answer).value(QStringLiteral("vote")).toMap());
        QCOMPARE(back.id, vote.id);
        QCOMPARE(back.subjectId, vote.subjectId);
        // 7.0 is a whole number, so rowFrom may hand it over as an integer; fromMap must still
        // read the grade as 7.0.
        QCOMPARE(back.vote, 7.0);
        QCOMPARE(back.date, vote.date);
        QCOMPARE(back.weight, vote.weight);
    }
};

QTEST_GUILESS_MAIN(TstQmlValues)
#include "tst_qml_values.moc"
