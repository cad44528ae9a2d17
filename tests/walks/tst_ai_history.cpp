// The tutor's chat history as a student uses it: a chat picked from the history is shown; the
// chat on screen deleted from the history leaves the page on a new chat, which the next question
// starts; after a restart the history still holds the chats. A chat picked back rests on its
// newest message, and a question sent to it comes into view with its answer.
#include "ai_steps.h"
#include "relay_server.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QStyleHints>
#include <QTest>

using quillora::test::WalkApp;
using namespace quillora::test::ai_steps;

namespace {

// The texts of the tooltips drawn now (tooltips are popups of the window's overlay).
QStringList shownToolTips(const WalkApp &app)
{
    QStringList texts;
    const std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
        if (item->isVisible() && item->inherits("QQuickText") && !item->property("text").toString().isEmpty())
            texts << item->property("text").toString();
        for (QQuickItem *child : item->childItems())
            collect(child);
    };
    for (QQuickItem *layer : app.window()->contentItem()->childItems()) {
        if (!layer->inherits("QQuickOverlay"))
            continue;
        for (QQuickItem *popup : layer->childItems())
            if (popup->isVisible() && popup->opacity() > 0.01 && popup->parent() && popup->parent()->inherits("QQuickToolTip"))
                collect(popup);
    }
    return texts;
}

// The bubble of the student's question and the one of its answer (the stand-in's answers repeat
// the question on a line of their own), null when not on screen.
QQuickItem *bubbleOf(const WalkApp &app, const QString &question, bool answer)
{
    for (QQuickItem *bubble : app.allByName(QStringLiteral("messageText"))) {
        const QString text = bubble->property("markdown").toString();
        if (answer ? text.contains(question + QLatin1Char('\n')) : text == question)
            return bubble;
    }
    return nullptr;
}

// The question and its answer are both shown whole.
bool questionAndAnswerInView(const WalkApp &app, const QString &question)
{
    QQuickItem *asked = bubbleOf(app, question, false);
    QQuickItem *answer = bubbleOf(app, question, true);
    return asked && answer && app.isWhollyVisible(asked) && app.isWhollyVisible(answer);
}

} // namespace

class AiHistoryWalk : public QObject {
    Q_OBJECT

private slots:
    // The history: another chat is picked and shown; the chat on screen is deleted from the
    // history, and the page moves to a new chat that the next question starts.
    void historyPicksAndDeletes()
    {
        WalkApp app(withRelay());
        openChat(app);
        ask(app, QStringLiteral("Volcanoes erupt how?"));
        QVERIFY(answered(app, QStringLiteral("Volcanoes erupt how?")));
        app.tap(QStringLiteral("newChatButton"));
        QVERIFY2(app.waitFor([&] { return app.showsText(QStringLiteral("Hi! How can I help you?")); }), qPrintable(screenText(app)));
        ask(app, QStringLiteral("Earthquakes measured how?"));
        QVERIFY(answered(app, QStringLiteral("Earthquakes measured how?")));

        // Pick the older chat.
        app.tap(QStringLiteral("historyButton"));
        QVERIFY2(app.waitForText(QStringLiteral("Volcanoes erupt how?")), qPrintable(screenText(app)));
        app.tap(QStringLiteral("Volcanoes erupt how?"));
        QVERIFY2(app.openPopups().size() == 1, "the history stayed open after a pick");
        QVERIFY2(answered(app, QStringLiteral("Volcanoes erupt how?")), qPrintable(screenText(app)));
        QVERIFY(!showsMessage(app, QStringLiteral("Earthquakes measured how?")));

        // Delete the chat on screen from the history: the delete asks in red first.
        app.tap(QStringLiteral("historyButton"));
        QVERIFY(app.waitForName(QStringLiteral("chatRow")));
        QQuickItem *title = app.byText(QStringLiteral("Volcanoes erupt how?"));
        QQuickItem *row = nullptr;
        for (QQuickItem *candidate : app.allByName(QStringLiteral("chatRow")))
            if (candidate->isAncestorOf(title))
                row = candidate;
        QVERIFY2(row, qPrintable(screenText(app)));
        QQuickItem *deleteButton = nullptr;
        for (QQuickItem *candidate : app.allByName(QStringLiteral("deleteChatButton")))
            if (row->isAncestorOf(candidate))
                deleteButton = candidate;
        app.tap(deleteButton);
        QVERIFY2(app.waitForText(QStringLiteral("Delete chat")), qPrintable(screenText(app)));
        QQuickItem *confirm = app.byText(QStringLiteral("Delete"));
        QVERIFY(confirm);
        const QVariant labelColour = confirm->property("labelColor").isValid() ? confirm->property("labelColor") : confirm->property("color");
        QCOMPARE(labelColour.value<QColor>(), QColor(0xE5, 0x39, 0x35));
        app.tap(confirm);
        QVERIFY2(toastShown(app, QStringLiteral("Chat deleted.")), qPrintable(app.toasts().join(" | ")));
        app.tap(QStringLiteral("closeHistoryButton"));
        QCOMPARE(app.openPopups().size(), 1);
        QVERIFY2(app.eventuallyShows(QStringLiteral("Hi! How can I help you?")), qPrintable(screenText(app)));
        QVERIFY(!showsMessage(app, QStringLiteral("Volcanoes erupt how?")));

        // The next question starts a new chat and is answered there; nothing goes under the
        // deleted one.
        ask(app, QStringLiteral("Tsunamis start how?"));
        QVERIFY2(answered(app, QStringLiteral("Tsunamis start how?")), qPrintable(screenText(app)));
        const QMap<QString, QVariantMap> chats = storedChats(app, QStringLiteral("lastMessage"));
        QVERIFY2(!chats.contains(QStringLiteral("Volcanoes erupt how?")), qPrintable(chats.keys().join(" | ")));
        QVERIFY2(chats.contains(QStringLiteral("Tsunamis start how?")), qPrintable(chats.keys().join(" | ")));
        QCOMPARE(storedMessageCount(app, chats.value(QStringLiteral("Tsunamis start how?")).value(QStringLiteral("id")).toString()), 2);

        // After a restart the history still holds the two chats.
        app.restart();
        openChat(app);
        app.tap(QStringLiteral("historyButton"));
        QVERIFY2(app.waitForText(QStringLiteral("Tsunamis start how?")), qPrintable(screenText(app)));
        QVERIFY(app.eventuallyShows(QStringLiteral("Earthquakes measured how?")));
        QVERIFY(!app.showsText(QStringLiteral("Volcanoes erupt how?")));
    }

    // On a small phone: a chat of five questions, left for another and picked back from the
    // history, shows its newest question and answer; a sixth question, its waiting bubble and its
    // answer come into view as they arrive. Scrolled up to read, the student is not pulled down
    // by an answer; the way back to the newest brings it into view.
    void aChatPickedBackRestsOnItsNewestMessage()
    {
        WalkApp::Options options = withRelay();
        options.windowSize = QSize(360, 640);
        WalkApp app(options);
        openChat(app);
        const QStringList questions{QStringLiteral("First: rivers flow where?"), QStringLiteral("Second: clouds form how?"),
            QStringLiteral("Third: winds blow why?"), QStringLiteral("Fourth: tides rise when?"),
            QStringLiteral("Fifth: glaciers move how?")};
        for (const QString &question : questions) {
            ask(app, question);
            QVERIFY2(answered(app, question), qPrintable(screenText(app)));
        }
        QVERIFY2(questionAndAnswerInView(app, questions.last()), qPrintable(screenText(app)));

        app.tap(QStringLiteral("newChatButton"));
        QVERIFY(app.waitFor([&] { return app.showsText(QStringLiteral("Hi! How can I help you?")); }));
        ask(app, QStringLiteral("Deserts stay dry why?"));
        QVERIFY(answered(app, QStringLiteral("Deserts stay dry why?")));

        app.tap(QStringLiteral("historyButton"));
        QVERIFY2(app.waitForText(questions.last()), qPrintable(screenText(app)));
        app.tap(questions.last());
        QVERIFY2(app.waitFor([&] { return questionAndAnswerInView(app, questions.last()); }), qPrintable(screenText(app)));
        app.settle();
        QVERIFY2(questionAndAnswerInView(app, questions.last()), qPrintable(screenText(app)));
        QVERIFY(!app.byName(QStringLiteral("newestButton")));

        // A sixth question: it and the waiting bubble show while the answer is awaited, then the
        // answer.
        app.relay()->switches().delay = std::chrono::milliseconds(1500);
        const QString sixth = QStringLiteral("Sixth: volcanoes sleep how long?");
        app.typeInto(app.byName(QStringLiteral("chatInput")), sixth);
        app.tapWithoutWaiting(app.byName(QStringLiteral("sendButton")));
        QVERIFY2(app.waitFor([&] {
            QQuickItem *asked = bubbleOf(app, sixth, false);
            QQuickItem *waiting = app.byName(QStringLiteral("waitingBubble"));
            return asked && waiting && app.isWhollyVisible(asked) && app.isWhollyVisible(waiting);
        }),
            qPrintable(screenText(app)));
        declineTheReviewQuestion(app);
        QVERIFY2(app.waitFor([&] { return questionAndAnswerInView(app, sixth); }), qPrintable(screenText(app)));
        app.settle();
        QVERIFY2(questionAndAnswerInView(app, sixth), qPrintable(screenText(app)));

        // Scrolled up to read older messages while a seventh answer is awaited.
        app.relay()->switches().delay = std::chrono::milliseconds(2500);
        const QString seventh = QStringLiteral("Seventh: lakes freeze when?");
        app.typeInto(app.byName(QStringLiteral("chatInput")), seventh);
        app.tapWithoutWaiting(app.byName(QStringLiteral("sendButton")));
        QVERIFY(app.waitFor([&] { return app.byName(QStringLiteral("waitingBubble")) != nullptr; }));
        QQuickItem *list = app.byName(QStringLiteral("messageList"));
        QVERIFY(list);
        app.flick(list, QPointF(0, 400), 300);
        app.settle();
        const QStringList reading = messagesFromTop(app);
        QVERIFY2(!reading.isEmpty(), qPrintable(screenText(app)));
        QVERIFY2(app.waitFor([&] { return app.byName(QStringLiteral("newestButton")) != nullptr; }), qPrintable(screenText(app)));
        // The answer arrives meanwhile; the student still reads where they were.
        QQuickItem *send = app.byName(QStringLiteral("sendButton"));
        QVERIFY2(app.waitFor([&] { return send->isEnabled(); }), "the answer did not arrive");
        app.pause(800);
        QVERIFY2(messagesFromTop(app).contains(reading.first()), "the answer pulled the student down from what they read");
        QVERIFY(!questionAndAnswerInView(app, seventh));
        app.tap(QStringLiteral("newestButton"));
        QVERIFY2(app.waitFor([&] { return questionAndAnswerInView(app, seventh); }), qPrintable(screenText(app)));
        QVERIFY(!app.byName(QStringLiteral("newestButton")));
    }

    // The student points at the history button and reads its tooltip; the tap opens the history
    // and the tooltip goes with it, and stays away while the sheet is dragged.
    void theHistoryTooltipGoesWhenTheSheetOpens()
    {
        // A device with a mouse: controls follow the pointer's hover.
        const bool hoverBefore = QGuiApplication::styleHints()->useHoverEffects();
        QGuiApplication::styleHints()->setUseHoverEffects(true);
        const auto restore = qScopeGuard([hoverBefore] { QGuiApplication::styleHints()->setUseHoverEffects(hoverBefore); });
        WalkApp app(withRelay());
        openChat(app);
        QQuickItem *button = app.byName(QStringLiteral("historyButton"));
        QVERIFY(button);
        QTest::mouseMove(app.window(), button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        QVERIFY2(app.waitFor([&] { return shownToolTips(app).contains(QStringLiteral("Chat history")); }),
            qPrintable(shownToolTips(app).join(" | ")));

        app.tap(button);
        QQuickItem *close = app.waitForName(QStringLiteral("closeHistoryButton"));
        QVERIFY2(close, qPrintable(screenText(app)));
        // It fades out with the sheet's arrival.
        QVERIFY2(app.waitFor([&] { return shownToolTips(app).isEmpty(); }), qPrintable(shownToolTips(app).join(" | ")));

        // Dragged up by its header, step by step.
        const QPointF from = close->mapToScene(QPointF(-80, close->height() / 2));
        QTest::mousePress(app.window(), Qt::LeftButton, Qt::NoModifier, from.toPoint());
        for (int step = 1; step <= 12; ++step) {
            QTest::mouseMove(app.window(), (from - QPointF(0, step * 12)).toPoint(), 30);
            QVERIFY2(shownToolTips(app).isEmpty(), qPrintable(QStringLiteral("step %1: %2").arg(step).arg(shownToolTips(app).join(" | "))));
        }
        QTest::mouseRelease(app.window(), Qt::LeftButton, Qt::NoModifier, (from - QPointF(0, 144)).toPoint(), 30);
        app.settle();
        QVERIFY2(shownToolTips(app).isEmpty(), qPrintable(shownToolTips(app).join(" | ")));
        QVERIFY(app.byName(QStringLiteral("closeHistoryButton")));
    }

    // The rename button's tooltip goes when its dialog opens over it; the dialog takes the typing
    // and the back key.
    void theRenameTooltipGoesUnderItsDialog()
    {
        const bool hoverBefore = QGuiApplication::styleHints()->useHoverEffects();
        QGuiApplication::styleHints()->setUseHoverEffects(true);
        const auto restore = qScopeGuard([hoverBefore] { QGuiApplication::styleHints()->setUseHoverEffects(hoverBefore); });
        WalkApp app(withRelay());
        openChat(app);
        ask(app, QStringLiteral("Volcanoes erupt how?"));
        QVERIFY(answered(app, QStringLiteral("Volcanoes erupt how?")));
        QQuickItem *button = app.waitForName(QStringLiteral("renameButton"));
        QVERIFY2(button, qPrintable(screenText(app)));
        QTest::mouseMove(app.window(), button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        QVERIFY2(app.waitFor([&] { return shownToolTips(app).contains(QStringLiteral("Rename chat")); }),
            qPrintable(shownToolTips(app).join(" | ")));

        app.tap(button);
        QQuickItem *field = app.waitForName(QStringLiteral("renameField"));
        QVERIFY2(field, qPrintable(screenText(app)));
        QVERIFY2(app.waitFor([&] { return shownToolTips(app).isEmpty(); }), qPrintable(shownToolTips(app).join(" | ")));
        QTest::keyClick(app.window(), Qt::Key_A, Qt::ControlModifier);
        app.type(QStringLiteral("Volcanoes"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("Volcanoes"));
        app.back();
        QVERIFY2(!app.byName(QStringLiteral("renameField")), "the back key left the rename dialog open");
        QVERIFY2(app.byName(QStringLiteral("renameButton")), "the back key also left the chat");
    }
};

QTEST_MAIN(AiHistoryWalk)
#include "tst_ai_history.moc"
