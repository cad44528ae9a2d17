// Documents the AI relay generates: learning materials with nested mind maps, and exercise
// solutions. Reading is lenient about missing values and strict about the shape of record lists.
#include "models/exercise_solution.h"
#include "models/learning_materials.h"
#include "utils/value_readers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Text that is not valid JSON gives an empty map here and no error, so a typing mistake in a test
// document looks like a document whose values are all missing.
QVariantMap parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object().toVariantMap();
}

} // namespace

// The tests draw the line between what reading forgives and what it refuses. A missing or null
// value becomes an empty one, and a step number of 2.9 is cut to 2, but a number written as text
// throws RecordFormatError.
class TstGeneratedDocuments : public QObject {
    Q_OBJECT

private slots:
    void learningMaterialsRoundTrip()
    {
        // Branches nest three deep here, Regole, Catena and Profonda, to show that reading
        // recurses beyond the first sub-branch. The innermost one has only a topic, so its missing
        // lists must be accepted as well.
        const QVariantMap json = parse(
            "{\"title\":\"Derivate\",\"flashcards\":[{\"question\":\"d/dx x^2?\",\"answer\":\"2x\"}],"
            "\"mind_map\":{\"central_topic\":\"Derivate\",\"branches\":[{\"topic\":\"Regole\","
            "\"concepts\":[{\"text\":\"Prodotto\",\"related_flashcards\":[0,1.0]}],"
            "\"sub_branches\":[{\"topic\":\"Catena\",\"concepts\":[],\"sub_branches\":[{\"topic\":\"Profonda\"}]}]}]}}");
        const LearningMaterials m = LearningMaterials::fromJson(json);
        QCOMPARE(m.title, QStringLiteral("Derivate"));
        QCOMPARE(m.flashcards.size(), 1);
        QVERIFY(m.mind_map.has_value());
        const MindMapBranch &rules = m.mind_map->branches.at(0);
        // The 1.0 in the document is read as the whole number 1.
        QCOMPARE(rules.concepts.at(0).related_flashcards, (QList<qint64>{0, 1}));
        QCOMPARE(rules.sub_branches.at(0).sub_branches.at(0).topic, QStringLiteral("Profonda"));
        // Compares records and not JSON text, because keys missing from the input may be written
        // out with their empty values.
        QCOMPARE(LearningMaterials::fromJson(m.toJson()), m);
    }

    void missingValuesReadAsEmpty()
    {
        const LearningMaterials m = LearningMaterials::fromJson(parse("{\"mind_map\":null,\"flashcards\":null}"));
        QVERIFY(!m.mind_map.has_value());
        QVERIFY(m.flashcards.isEmpty());
        QCOMPARE(m.title, QString());
        // An absent mind map must still read as null after writing, not as a map without branches,
        // or the two could no longer be told apart.
        QVERIFY(record_values::isNull(m.toJson().value(QStringLiteral("mind_map"))));

        const ExerciseSolution s = ExerciseSolution::fromJson(
            parse("{\"introduction\":\"Dati\",\"steps\":[{\"description\":\"a\"},{\"step_number\":2.9,\"calculation\":\"1+1\"}]}"));
        QCOMPARE(s.steps.size(), 2);
        // The first step has no number and gets 0; it is not numbered by its place in the list.
        QCOMPARE(s.steps.at(0).step_number, qint64(0));
        // The fraction is cut off, not rounded: 2.9 gives 2, where rounding would give 3.
        QCOMPARE(s.steps.at(1).step_number, qint64(2));
        QCOMPARE(s.conclusion, QString());
        QCOMPARE(ExerciseSolution::fromJson(s.toJson()), s);
    }

    void malformedShapesFail_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("json");
        // Each row has a single value of the wrong kind, and in the mind map it sits several
        // levels down, so the error must travel up through all the nested readers. The text "1" is
        // refused although it could be converted to a number.
        QTest::newRow("flashcard that is text") << QStringLiteral("materials") << QByteArray("{\"flashcards\":[\"q\"]}");
        QTest::newRow("related flashcard as text") << QStringLiteral("materials")
                                                   << QByteArray("{\"mind_map\":{\"branches\":[{\"concepts\":[{\"related_flashcards\":[\"1\"]}]}]}}");
        QTest::newRow("step that is a number") << QStringLiteral("solution") << QByteArray("{\"steps\":[3]}");
        QTest::newRow("step number as text") << QStringLiteral("solution") << QByteArray("{\"steps\":[{\"step_number\":\"1\"}]}");
    }
    void malformedShapesFail()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, json);
        // Parsed outside the checks below, so the exception they expect can come only from
        // fromJson.
        const QVariantMap map = parse(json.constData());
        // Any other kind is read as an exercise solution, so a row for a further record type needs
        // its own branch here.
        if (kind == QLatin1String("materials"))
            QVERIFY_THROWS_EXCEPTION(RecordFormatError, LearningMaterials::fromJson(map));
        else
            QVERIFY_THROWS_EXCEPTION(RecordFormatError, ExerciseSolution::fromJson(map));
    }
};

QTEST_GUILESS_MAIN(TstGeneratedDocuments)
#include "tst_generated_documents.moc"
