/*
 * Checks how JSON documents become learning materials, exercise solutions and summaries, and what
 * their page states then expose. Each document goes from JSON text to a QVariantMap, then either
 * through a static parse, which gives no value on a wrong type, or through setData on a page
 * state. The page states are also loaded repeatedly, so each setData has to replace what the one
 * before it left.
 */
#include "pages/ai/document_pages.h"

#include <QJsonDocument>
#include <QTest>

namespace {

// Text that is not a JSON object yields an empty map with no error here, so a typo in a literal
// shows up only in the checks that follow.
QVariantMap json(const char *text)
{
    return QJsonDocument::fromJson(text).object().toVariantMap();
}

// In the raw string the doubled backslash reaches the JSON parser, which reads it as one. The
// second card has no answer and the index list mixes 0 with 1.0, both on purpose for the checks
// below.
const char *kMaterials = R"({"title": "Cells",
  "flashcards": [{"question": "What is \\(x^2\\)?", "answer": "A square"}, {"question": "Q2"}],
  "mind_map": {"central_topic": "Cell", "branches": [{"topic": "Parts",
      "concepts": [{"text": "Nucleus", "related_flashcards": [0, 1.0]}],
      "sub_branches": [{"topic": "Deep", "concepts": []}]}]}})";

} // namespace

class TestDocumentPages : public QObject {
    Q_OBJECT

private slots:
    void learningMaterialsWrappedOrNotReadTheSame()
    {
        const QVariantMap plain = json(kMaterials);
        const auto unwrapped = LearningMaterials::parse(plain);
        // The number 5 as outer title neither fails the parse nor alters the result: the fields
        // are read from the inner map.
        const auto wrapped = LearningMaterials::parse({{"learning_materials", plain}, {"title", 5}});
        // QVERIFY leaves the function on failure, so the results are not dereferenced when empty.
        QVERIFY(unwrapped && wrapped);
        QCOMPARE(wrapped->toJson(), unwrapped->toJson());
        QCOMPARE(unwrapped->flashcards.size(), 2);
        // A missing answer reads as empty text; only a value of the wrong type is an error.
        QCOMPARE(unwrapped->flashcards.at(1).answer, QString());
        // The index 1.0 is accepted as the integer 1, while the text "1" fails in the test below.
        QCOMPARE(unwrapped->mindMap->branches.at(0).concepts.at(0).relatedFlashcards, (QList<int>{0, 1}));
        QCOMPARE(unwrapped->mindMap->branches.at(0).subBranches.at(0).topic, QStringLiteral("Deep"));
        // The JSON form reads back to the same record.
        const LearningMaterials back = LearningMaterials::fromJson(unwrapped->toJson());
        QCOMPARE(back.toJson(), unwrapped->toJson());
    }

    void wrongTypesFailTheWholeDocument_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("kind");
        QTest::newRow("number as question") << QByteArray(R"({"flashcards": [{"question": 3}]})") << "learning";
        QTest::newRow("map as flashcards") << QByteArray(R"({"flashcards": {"question": "q"}})") << "learning";
        // One bad index deep inside a concept is enough to fail the whole document.
        QTest::newRow("text index") << QByteArray(R"({"mind_map": {"branches": [{"concepts": [{"related_flashcards": ["1"]}]}]}})") << "learning";
        // Even an empty list is refused, since a mind map has to be an object.
        QTest::newRow("list as mind map") << QByteArray(R"({"mind_map": []})") << "learning";
        QTest::newRow("text step number") << QByteArray(R"({"steps": [{"step_number": "1"}]})") << "exercise";
        QTest::newRow("number as introduction") << QByteArray(R"({"introduction": 1})") << "exercise";
        QTest::newRow("text as sections") << QByteArray(R"({"sections": "none"})") << "summary";
    }

    void wrongTypesFailTheWholeDocument()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, kind);
        const QVariantMap map = QJsonDocument::fromJson(data).object().toVariantMap();
        QString error;
        // The kind picks the parser and the matching page state, and both must refuse the same
        // map. The learning page reports this as not loaded, the other two as failed.
        if (kind == "learning") {
            QVERIFY(!LearningMaterials::parse(map, &error));
            LearningPageState page;
            page.setData(map);
            QVERIFY(!page.loaded());
        } else if (kind == "exercise") {
            QVERIFY(!ExerciseSolution::parse(map, &error));
            ExercisePageState page;
            page.setData(map);
            QVERIFY(page.failed());
        } else {
            QVERIFY(!SummaryDocument::parse(map, &error));
            SummaryPageState page;
            page.setData(map);
            QVERIFY(page.failed());
        }
        QVERIFY(!error.isEmpty());
    }

    void learningPageViews()
    {
        LearningPageState page;
        page.setData(json(kMaterials));
        QVERIFY(page.loaded() && page.showsMindMap() && page.showsFlashcards());

        // A mind map without branches is no view; flashcards alone are one.
        page.setData(json(R"({"flashcards": [{"question": "q", "answer": "a"}], "mind_map": {"central_topic": "x"}})"));
        // The same page showed a mind map a moment ago, so this also checks that the earlier view
        // is gone.
        QVERIFY(page.loaded() && !page.showsMindMap() && page.showsFlashcards());
        page.setData(json(R"({"mind_map": {"central_topic": "x", "branches": []}})"));
        // Loaded does not mean there is something to show: a valid document may offer neither
        // view.
        QVERIFY(page.loaded() && !page.showsMindMap() && !page.showsFlashcards());
    }

    void exerciseTexts()
    {
        ExercisePageState page;
        page.setData(json(R"({"title": "Eq", "introduction": "The **result** holds",
            "steps": [{"step_number": 1, "description": "Take v_0", "calculation": "x = 2"},
                      {"step_number": 2.0, "description": "", "calculation": " $x = 2$"}],
            "conclusion": "**Done**"})"));
        QVERIFY(!page.failed());
        QCOMPARE(page.title(), QStringLiteral("Eq"));
        QCOMPARE(page.introduction(), QStringLiteral("The result holds"));
        const QVariantList steps = page.steps();
        QCOMPARE(steps.size(), 2);
        // A bare v_0 inside prose is wrapped in single dollars as inline math.
        QCOMPARE(steps.at(0).toMap().value("description").toString(), QStringLiteral("Take $v_0$"));
        // A calculation without dollars is wrapped as a whole in double dollars.
        QCOMPARE(steps.at(0).toMap().value("calculation").toString(), QStringLiteral("$$x = 2$$"));
        QCOMPARE(steps.at(1).toMap().value("number").toInt(), 2);
        // This one already has its dollars, so it stays as it is, leading space included.
        QCOMPARE(steps.at(1).toMap().value("calculation").toString(), QStringLiteral(" $x = 2$"));
        QCOMPARE(page.conclusion(), QStringLiteral("Done"));

        // An empty list of steps is a valid exercise, and the title "Eq" from the previous load
        // must not remain.
        page.setData(json(R"({"steps": []})"));
        QVERIFY(!page.failed());
        QVERIFY(page.steps().isEmpty());
        QCOMPARE(page.title(), QString());
    }

    void summarySections()
    {
        SummaryPageState page;
        page.setData(QVariantMap());
        QVERIFY(page.empty() && !page.failed());

        page.setData(json(R"({"title": "Rome", "sections": [{"title": "Kings", "icon": "History", "content": "c"},
            {"content": "second", "icon": "rocket"}, {"title": "Lists"}], "key_points": ["a", 2, true]})"));
        QVERIFY(!page.failed());
        const QVariantList sections = page.sections();
        QCOMPARE(sections.size(), 3);
        // The document says "History" and the lookup uses "history": letter case does not matter.
        QCOMPARE(sections.at(0).toMap().value("icon").toString(), SummaryPageState::iconGlyph(QStringLiteral("history")));
        QCOMPARE(sections.at(1).toMap().value("title").toString(), QString()); // the page heads it "Section 2"
        // The number is the section's position counted from 1, so the second section gets 2
        // without naming it.
        QCOMPARE(sections.at(1).toMap().value("number").toInt(), 2);
        // An unknown icon name gives the same glyph as no name at all.
        QCOMPARE(sections.at(1).toMap().value("icon").toString(), SummaryPageState::iconGlyph(std::nullopt));
        // Key points are lenient where other fields are strict: a number and a boolean become
        // text.
        QCOMPARE(page.keyPoints(), (QStringList{"a", "2", "true"}));
        // Shows that a known name differs from the default glyph; if they were equal, the icon
        // checks above would prove little.
        QVERIFY(SummaryPageState::iconGlyph(QStringLiteral("book")) != SummaryPageState::iconGlyph(std::nullopt));
    }
};

QTEST_GUILESS_MAIN(TestDocumentPages)
#include "tst_document_pages.moc"
