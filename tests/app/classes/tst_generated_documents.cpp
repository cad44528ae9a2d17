// Documents the AI relay generates: learning materials with nested mind maps, and exercise
// solutions. Reading is lenient about missing values and strict about the shape of record lists.
#include "classes/generated_documents.h"
#include "utils/value_readers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

namespace {

// Text that is not valid JSON gives an empty map without any error, so a typo in a sample looks
// like missing values to the test using it.
QVariantMap parse(const char *json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object().toVariantMap();
}

} // namespace

class TstGeneratedDocuments : public QObject {
    Q_OBJECT

private slots:
    void learningMaterialsRoundTrip()
    {
        const QVariantMap json = parse(
            "{\"title\":\"Derivate\",\"flashcards\":[{\"question\":\"d/dx x^2?\",\"answer\":\"2x\"}],"
            "\"mind_map\":{\"central_topic\":\"Derivate\",\"branches\":[{\"topic\":\"Regole\","
            "\"concepts\":[{\"text\":\"Prodotto\",\"related_flashcards\":[0,1.0]}],"
            "\"sub_branches\":[{\"topic\":\"Catena\",\"concepts\":[],\"sub_branches\":[{\"topic\":\"Profonda\"}]}]}]}}");
        const LearningMaterials m = LearningMaterials::fromMap(json);
        QCOMPARE(m.title, QStringLiteral("Derivate"));
        QCOMPARE(m.flashcards.size(), 1);
        QVERIFY(m.mindMap.has_value());
        // Refers into `m`, which must outlive it.
        const MindMapBranch &rules = m.mindMap->branches.at(0);
        // The sample mixes 0 and 1.0: a whole number written with a fraction part is still
        // accepted as an index.
        QCOMPARE(rules.concepts.at(0).relatedFlashcards, (QList<int>{0, 1}));
        // Three levels down, the innermost branch has a topic and nothing else, so its concepts
        // and sub-branches are read as empty.
        QCOMPARE(rules.subBranches.at(0).subBranches.at(0).topic, QStringLiteral("Profonda"));
        QCOMPARE(LearningMaterials::fromMap(m.toMap()).toMap(), m.toMap());
    }

    void missingValuesReadAsEmpty()
    {
        // An explicit null is treated like a missing key.
        const LearningMaterials m = LearningMaterials::fromMap(parse("{\"mind_map\":null,\"flashcards\":null}"));
        QVERIFY(!m.mindMap.has_value());
        QVERIFY(m.flashcards.isEmpty());
        QCOMPARE(m.title, QString());

        const ExerciseSolution s = ExerciseSolution::fromMap(
            parse("{\"introduction\":\"Dati\",\"steps\":[{\"description\":\"a\"},{\"step_number\":2.9,\"calculation\":\"1+1\"}]}"));
        QCOMPARE(s.steps.size(), 2);
        QCOMPARE(s.steps.at(0).stepNumber, 0);
        // The first step has no number and reads as 0; the second has 2.9, which is cut to 2 and
        // not rounded to 3.
        QCOMPARE(s.steps.at(1).stepNumber, 2);
        QCOMPARE(s.conclusion, QString());
        QCOMPARE(ExerciseSolution::fromMap(s.toMap()), s);
    }

    // A value of the wrong type is an error where a missing one is not, and it must surface from
    // any depth: the text "1" sits four levels down in the second row, yet the outermost fromMap
    // throws.
    void malformedShapesFail_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("json");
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
        // The samples must be valid JSON: a broken one would become an empty map, which reads
        // without an exception and fails the test.
        const QVariantMap map = parse(json.constData());
        if (kind == QLatin1String("materials"))
            QVERIFY_THROWS_EXCEPTION(RecordFormatError, LearningMaterials::fromMap(map));
        else
            QVERIFY_THROWS_EXCEPTION(RecordFormatError, ExerciseSolution::fromMap(map));
    }
};

QTEST_GUILESS_MAIN(TstGeneratedDocuments)
#include "tst_generated_documents.moc"
