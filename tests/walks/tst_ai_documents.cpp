// The tutor's documents as a student reads them: study materials asked for in the chat open as a
// mind map that is readable on a phone, pans, zooms and opens a conceptNode's flashcards; the tutor
// page of a diary event says so when its chat cannot be made, and opens it on the next try.
#include "ai_steps.h"

#include <QTest>

using quillora::platform::CloudFaults;
using quillora::platform::CloudService;
using quillora::test::WalkApp;
using namespace quillora::test::ai_steps;

namespace {

QRectF sceneRect(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The text size of a mind-map label as the student sees it, in pixels.
qreal shownTextSize(QQuickItem *label)
{
    const qreal scale = sceneRect(label).height() / std::max<qreal>(1, label->height());
    return label->property("font").value<QFont>().pixelSize() * scale;
}

QQuickItem *labelOf(QQuickItem *node)
{
    for (QQuickItem *child : node->childItems())
        if (child->objectName() == QLatin1String("mindMapLabel"))
            return child;
    return nullptr;
}

// The visible node that shows this text.
QQuickItem *nodeShowing(const WalkApp &app, const QString &text)
{
    for (QQuickItem *node : app.allByName(QStringLiteral("mindMapNode")))
        if (QQuickItem *label = labelOf(node); label && label->property("text").toString() == text)
            return node;
    return nullptr;
}

} // namespace

class AiDocumentsWalk : public QObject {
    Q_OBJECT

private slots:
    void studyMaterialsOpenAsAReadableMindMap()
    {
        WalkApp app(withRelay());
        QVERIFY2(app.waitForName(QStringLiteral("aiButton")), qPrintable(screenText(app)));
        app.tap(QStringLiteral("aiButton"));
        QVERIFY(app.waitForName(QStringLiteral("chatInput")));
        app.tap(QStringLiteral("Study materials"));
        ask(app, QStringLiteral("Cells nucleus membrane ribosome"));
        QQuickItem *card = app.waitForName(QStringLiteral("documentCard"));
        QVERIFY2(card, qPrintable(screenText(app)));
        app.tap(card);
        QQuickItem *surface = app.waitForName(QStringLiteral("mindMapSurface"));
        QVERIFY2(surface, qPrintable(screenText(app)));

        // Every label on screen is at least 12 pixels high, and the map sits in the middle of
        // its view rather than in a strip at the top.
        const QList<QQuickItem *> nodes = app.allByName(QStringLiteral("mindMapNode"));
        QVERIFY(nodes.size() >= 2);
        QRectF shown;
        for (QQuickItem *node : nodes) {
            QQuickItem *label = labelOf(node);
            QVERIFY(label);
            QVERIFY2(shownTextSize(label) >= 12 - 0.01,
                qPrintable(QStringLiteral("%1 at %2 px").arg(label->property("text").toString()).arg(shownTextSize(label))));
            shown |= sceneRect(node);
        }
        const QRectF view = sceneRect(surface);
        QVERIFY2(std::abs(shown.center().y() - view.center().y()) < view.height() / 6,
            qPrintable(QStringLiteral("map %1..%2 in view %3..%4").arg(shown.top()).arg(shown.bottom()).arg(view.top()).arg(view.bottom())));

        // A drag to the left brings the concepts at the right into view.
        QQuickItem *root = nodeShowing(app, QStringLiteral("Cells nucleus membrane ribosome"));
        QVERIFY(root);
        const qreal rootX = sceneRect(root).x();
        app.drag(view.center() + QPointF(150, 0), view.center() - QPointF(200, 0), 600);
        QVERIFY2(sceneRect(root).x() < rootX - 200, qPrintable(QString::number(sceneRect(root).x())));
        QQuickItem *conceptNode = nodeShowing(app, QStringLiteral("membrane"));
        QVERIFY2(conceptNode, qPrintable(screenText(app)));

        // Two fingers apart zoom in about them.
        QQuickItem *label = labelOf(conceptNode);
        const qreal before = shownTextSize(label);
        app.pinch(surface, 1.6);
        QVERIFY2(shownTextSize(label) > before * 1.2, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(shownTextSize(label))));

        // A conceptNode with flashcards opens them; a tap turns the card over.
        conceptNode = nodeShowing(app, QStringLiteral("membrane"));
        QVERIFY2(conceptNode, qPrintable(screenText(app)));
        app.tap(conceptNode);
        QVERIFY2(app.waitForText(QStringLiteral("membrane?")), qPrintable(screenText(app)));
        QVERIFY(app.eventuallyShows(QStringLiteral("QUESTION")));
        app.tap(QStringLiteral("membrane?"));
        QVERIFY2(app.waitForText(QStringLiteral("ANSWER")), qPrintable(screenText(app)));
        QVERIFY2(app.qmlProblems().isEmpty(), qPrintable(app.qmlProblems().join("\n")));
    }

    // The flashcards tab of study materials opened from a longer chat: a tap turns the card over
    // and reaches nothing of the chat lying under the page (a summary's card there).
    void flashcardTapStaysOnTheCard()
    {
        WalkApp app(withRelay());
        openChat(app);
        ask(app, QStringLiteral("What is the derivative of x^2?"));
        QVERIFY(answered(app, QStringLiteral("What is the derivative of x^2?")));
        app.tap(QStringLiteral("Summary"));
        ask(app, QStringLiteral("The French Revolution causes and effects"));
        QVERIFY2(app.waitForText(QStringLiteral("Summary: The French Revolution causes and effects")), qPrintable(screenText(app)));
        app.tap(QStringLiteral("Study materials"));
        ask(app, QStringLiteral("Photosynthesis light reactions"));
        QVERIFY2(app.waitForText(QStringLiteral("Study materials generated")), qPrintable(screenText(app)));
        // Where the summary's card lies in the chat.
        QQuickItem *summaryCard = app.byText(QStringLiteral("Summary: The French Revolution causes and effects"));
        const QPointF under = summaryCard->mapToScene(QPointF(summaryCard->width() / 2, summaryCard->height() / 2));
        app.tap(QStringLiteral("Study materials generated"));
        QQuickItem *tabs = app.waitForName(QStringLiteral("tabs"));
        QVERIFY2(tabs, qPrintable(screenText(app)));
        app.tapAt(tabs->mapToScene(QPointF(tabs->width() * 0.75, tabs->height() / 2)));
        QVERIFY2(app.waitForText(QStringLiteral("Photosynthesis?")), qPrintable(screenText(app)));
        const auto popups = app.openPopups().size();

        app.tapAt(QPointF(app.window()->width() / 2.0, under.y()));
        QVERIFY2(app.waitForText(QStringLiteral("ANSWER")), qPrintable(screenText(app)));
        QCOMPARE(app.openPopups().size(), popups);
        QVERIFY2(!app.showsText(QStringLiteral("Introduction")), "the summary under the page opened");
        QVERIFY(app.eventuallyShows(QStringLiteral("Study Material")));
    }

    void tutorPageTellsWhenItsChatCannotBeMade()
    {
        WalkApp app(withRelay());
        QVERIFY(app.waitForName(QStringLiteral("dayPager")));
        app.tap(QStringLiteral("add"));
        QVERIFY2(app.waitForName(QStringLiteral("subjectField")), qPrintable(screenText(app)));
        app.tap(QStringLiteral("subjectField"));
        app.tap(QStringLiteral("Art"));
        app.typeInto(app.byName(QStringLiteral("notesField")), QStringLiteral("Still life drawing"));
        app.tap(QStringLiteral("saveButton"));
        declineTheReviewQuestion(app);
        QVERIFY2(app.waitForName(QStringLiteral("tutorFolder")), qPrintable(screenText(app)));
        app.tap(QStringLiteral("tutorFolder"));
        QVERIFY2(app.waitForName(QStringLiteral("tutorChatButton")), qPrintable(screenText(app)));

        // The cloud refuses the new chat once: the student is told, and nothing opens.
        CloudFaults faults;
        faults.failCode = QStringLiteral("unavailable");
        faults.failMessage = QStringLiteral("The service is unavailable.");
        faults.failCount = 1;
        faults.services = CloudService::Documents;
        faults.pathContains = QStringLiteral("/chats");
        app.clearToasts();
        app.setCloudFaults(faults);
        app.tap(QStringLiteral("tutorChatButton"));
        QVERIFY2(toastShown(app, QStringLiteral("We couldn't open the chat. Please try again.")),
            qPrintable(app.toasts().join(" | ")));
        QVERIFY(!app.byName(QStringLiteral("chatInput")));

        // The next tap makes the chat and opens it.
        app.tap(QStringLiteral("tutorChatButton"));
        QVERIFY2(app.waitForName(QStringLiteral("chatInput")), qPrintable(screenText(app)));
        QVERIFY2(app.qmlProblems().isEmpty(), qPrintable(app.qmlProblems().join("\n")));
    }
};

QTEST_MAIN(AiDocumentsWalk)
#include "tst_ai_documents.moc"
