// The AI tutor's chat as a student uses it, against the relay stand-in: a question and its answer;
// the relay failing while the chat is open (its own message, a time-out, a reply that is no JSON);
// renaming the chat; a quick run of questions, TeX and documents on a busy machine.
#include "ai_steps.h"

#include "relay_server.h"
#include "pages/ai/ai_chat_page.h"
#include "services/ai/ai_chat_service.h"

#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using quillora::test::WalkApp;
using namespace quillora::test::ai_steps;

namespace {

// What a phone's other apps take while it lives: two threads kept busy. (Not every core: the
// other suites running beside this one already share the machine.)
class BusyMachine {
public:
    BusyMachine()
    {
        for (int i = 0; i < 2; ++i)
            m_threads.emplace_back([this] {
                volatile double sink = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    for (int k = 0; k < 100000; ++k)
                        sink = sink + k;
            });
    }
    ~BusyMachine()
    {
        m_stop = true;
        for (std::thread &thread : m_threads)
            thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// The longest time the UI thread went without turning its event loop (no frame, no tap handled)
// while it lives, seen by a timer that wants to tick every 20 ms, on the harness's progress clock
// (a crowded machine that keeps the thread from a core is no stall of the app's).
class StallWatch {
public:
    StallWatch()
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.elapsedMs();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_timer.start();
    }
    qint64 longestMs() const { return std::max(m_longest, m_clock.elapsedMs() - m_last); }

private:
    quillora::test::ProgressClock m_clock;
    QTimer m_timer;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// The memory the process holds now, in megabytes.
qint64 residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields.at(1).toLongLong() * 4096 / (1024 * 1024) : 0;
}

// How far above the bottom edge of the message list the lowest thing shown in it ends: the
// list's own margin when it rests on its newest message, more when it was left scrolled past it.
qreal blankBelowMessages(const WalkApp &app)
{
    QQuickItem *list = app.byName(QStringLiteral("messageList"));
    if (!list)
        return -1;
    const QRectF view = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    qreal lowest = view.top();
    const auto contentItem = list->property("contentItem").value<QQuickItem *>();
    for (QQuickItem *row : contentItem->childItems()) {
        if (!row->isVisible() || row->height() <= 0)
            continue;
        const QRectF rect = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
        if (rect.intersects(view))
            lowest = std::max(lowest, std::min(rect.bottom(), view.bottom()));
    }
    return view.bottom() - lowest;
}

// As soon as the page takes the next question (the tutor has answered the last one): picks the
// tool chip when one is named, else types the text and sends it without waiting for the screen to
// come to rest.
void sendWhenReady(WalkApp &app, const QString &text, const QString &toolChip = QString())
{
    QVERIFY2(app.waitFor([&] { return app.byName(QStringLiteral("sendButton"))
                                   && app.byName(QStringLiteral("sendButton"))->isEnabled(); }),
        "the page never took the next question");
    if (!toolChip.isEmpty()) {
        app.tap(toolChip);
        QQuickItem *label = app.byText(toolChip);
        QVERIFY2(label && label->parentItem() && label->parentItem()->property("selected").toBool(),
            qPrintable(QStringLiteral("the chip %1 is not selected").arg(toolChip)));
        return;
    }
    app.typeInto(app.byName(QStringLiteral("chatInput")), text);
    app.tapWithoutWaiting(app.byName(QStringLiteral("sendButton")));
}

// Where the list holds its newest message (the one with the highest place in the chat), or the
// waiting bubble while an answer is on its way; -1 when it holds none.
int newestRow(const QAbstractItemModel *model, bool waitingFirst = true)
{
    int newest = -1;
    int newestSource = -1;
    for (int row = 0; model && row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (model->data(index, model->roleNames().key("kind")).toString() == QStringLiteral("waiting")) {
            if (waitingFirst)
                return row;
            continue;
        }
        const int source = model->data(index, model->roleNames().key("sourceIndex")).toInt();
        if (source > newestSource) {
            newestSource = source;
            newest = row;
        }
    }
    return newest;
}

QAbstractItemModel *listModel(QQuickItem *list)
{
    return qobject_cast<QAbstractItemModel *>(list->property("model").value<QObject *>());
}

// The chat's newest row: "waiting" while an answer is on its way, else "user" or "ai".
QString newestRowKind(QQuickItem *list)
{
    const QAbstractItemModel *model = listModel(list);
    const int row = newestRow(model);
    if (row < 0)
        return QString();
    const QModelIndex newest = model->index(row, 0);
    if (model->data(newest, model->roleNames().key("kind")).toString() == QStringLiteral("waiting"))
        return QStringLiteral("waiting");
    return model->data(newest, model->roleNames().key("isUser")).toBool() ? QStringLiteral("user") : QStringLiteral("ai");
}

// A slow drag of the finger that does not wait for the screen to rest (the send button turns
// while an answer is on its way, so it never does).
void dragWhileBusy(QQuickWindow *window, QPointF from, QPointF to)
{
    QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from.toPoint());
    const int steps = 20;
    for (int i = 1; i <= steps; ++i) {
        QTest::qWait(30);
        QTest::mouseMove(window, (from + (to - from) * (qreal(i) / steps)).toPoint());
    }
    QTest::qWait(100);
    QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to.toPoint());
}

// Turns of the mouse wheel over the point, one notch each, a moment apart, without waiting for
// the screen to rest (it does not while an answer is on its way). Each notch carries the time it
// is turned at, as the system's do: a list that sees no time pass between two ignores the later.
void wheelWhileBusy(QQuickWindow *window, QPointF at, int notches, int angleDelta)
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    for (int i = 0; i < notches; ++i) {
        QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, angleDelta), Qt::NoButton, Qt::NoModifier,
            Qt::NoScrollPhase, false);
        event.setTimestamp(quint64(1000 + clock.elapsed()));
        QCoreApplication::sendEvent(window, &event);
        QTest::qWait(60);
    }
}

// Where each message bubble on screen lies in the window, by its text.
QMap<QString, qreal> bubblePlaces(const WalkApp &app)
{
    QMap<QString, qreal> places;
    for (QQuickItem *bubble : app.allByName(QStringLiteral("messageText")))
        places.insert(bubble->property("markdown").toString(), bubble->mapToScene(QPointF()).y());
    return places;
}

// The places `places` reads once they have stayed the same for some frames in a row, the list
// given standing still (a list that builds rows near the ones shown corrects their places as it
// measures them); empty when they never rest.
QMap<QString, qreal> restingPlaces(WalkApp &app, const std::function<QMap<QString, qreal>()> &places, int frames,
    const QQuickItem *list = nullptr)
{
    QMap<QString, qreal> seen = places();
    int still = 0;
    const bool rested = app.waitFor([&] {
        QTest::qWait(16);
        const QMap<QString, qreal> now = places();
        still = now == seen && !(list && list->property("moving").toBool()) ? still + 1 : 0;
        seen = now;
        return still >= frames;
    });
    return rested ? seen : QMap<QString, qreal>();
}

QMap<QString, qreal> restingBubblePlaces(WalkApp &app)
{
    return restingPlaces(app, [&app] { return bubblePlaces(app); }, 5);
}

// How the bubbles read before lie now: empty when each lies where it lay (one cut by the list's
// edge may have dropped out of the count of visible ones; a shifted list moves all the others).
QString rowsMoved(const QMap<QString, qreal> &before, const QMap<QString, qreal> &after)
{
    int kept = 0;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            continue;
        ++kept;
        if (qAbs(after.value(it.key()) - it.value()) >= 1)
            return QStringLiteral("\"%1\" moved from %2 to %3").arg(it.key().left(30)).arg(it.value()).arg(after.value(it.key()));
    }
    if (kept >= 1 && kept >= before.size() - 1)
        return {};
    return QStringLiteral("%1 of %2 bubbles still shown: %3 before, %4 after")
        .arg(kept)
        .arg(before.size())
        .arg(QStringList(before.keys()).join(" | ").left(200), QStringList(after.keys()).join(" | ").left(200));
}

// The chat's rows on screen, by the key of each, with where the top of each lies in the window.
QMap<QString, qreal> rowPlaces(QQuickItem *list)
{
    QMap<QString, qreal> places;
    auto *model = qobject_cast<QAbstractItemModel *>(list->property("model").value<QObject *>());
    const auto contentItem = list->property("contentItem").value<QQuickItem *>();
    if (!model || !contentItem)
        return places;
    const int keyRole = model->roleNames().key("key");
    const QRectF view = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
    for (QQuickItem *row : contentItem->childItems()) {
        const QVariant index = row->property("index");
        if (!index.isValid() || !row->isVisible() || row->height() <= 0)
            continue;
        // A row still being made lies at the list's top until the list lays it out.
        QQuickItem *laidOut = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, laidOut), Q_ARG(int, index.toInt()));
        if (laidOut != row)
            continue;
        const QRectF rect = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
        if (rect.intersects(view))
            places.insert(model->data(model->index(index.toInt(), 0), keyRole).toString(), rect.top());
    }
    return places;
}

// The row places once the list has stood still for a few frames; empty when it never does.
QMap<QString, qreal> restingRowPlaces(WalkApp &app, QQuickItem *list)
{
    return restingPlaces(app, [list] { return rowPlaces(list); }, 8, list);
}

// How the rows on screen before lie now: empty when every one of them still in the chat lies
// where it lay, to a pixel or two.
QString rowsShifted(QQuickItem *list, const QMap<QString, qreal> &before, const QMap<QString, qreal> &after)
{
    auto *model = qobject_cast<QAbstractItemModel *>(list->property("model").value<QObject *>());
    QSet<QString> keys;
    for (int row = 0; row < model->rowCount(); ++row)
        keys.insert(model->data(model->index(row, 0), model->roleNames().key("key")).toString());
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!keys.contains(it.key()))
            continue;
        if (!after.contains(it.key()))
            return QStringLiteral("the row %1 left the screen (it lay at %2)").arg(it.key()).arg(it.value());
        if (qAbs(after.value(it.key()) - it.value()) > 2)
            return QStringLiteral("the row %1 moved from %2 to %3").arg(it.key()).arg(it.value()).arg(after.value(it.key()));
    }
    return {};
}

// The formulas of the chat's rows still shown as their stand-in text, waiting to be typeset.
int pendingFormulas(QQuickItem *item)
{
    int pending = 0;
    if (QByteArray(item->metaObject()->className()).startsWith("MathFormula")
        && item->property("status").toString() == QStringLiteral("pending"))
        ++pending;
    for (QQuickItem *child : item->childItems())
        pending += pendingFormulas(child);
    return pending;
}

// Waits until every formula of the list is typeset: fails only when the typesetting stops coming
// (a crowded machine typesets a long answer slowly, a formula at a time).
bool formulasTypeset(WalkApp &app, QQuickItem *list)
{
    for (int left = pendingFormulas(list); left > 0; left = pendingFormulas(list)) {
        if (!app.waitFor([&] { return pendingFormulas(list) < left; }))
            return false;
    }
    return true;
}

// The newest message's key.
QString newestRowKey(QQuickItem *list)
{
    const QAbstractItemModel *model = listModel(list);
    const int row = newestRow(model, false);
    return row < 0 ? QString() : model->data(model->index(row, 0), model->roleNames().key("key")).toString();
}

// The tutor's answer written into the chat by the service behind the relay, as it does when it
// answers late: an answer with formulas.
void writeLateAnswer(const WalkApp &app, const QString &content)
{
    const auto user = AuthService::instance().currentUser();
    const QMap<QString, QVariantMap> chats = storedChats(app);
    QVERIFY(user && chats.size() == 1);
    auto documents = app.cloud()->createAdminDocuments();
    const QVariantMap message{{QStringLiteral("chatId"), chats.first().value(QStringLiteral("id"))},
        {QStringLiteral("content"), content}, {QStringLiteral("sender"), QStringLiteral("ai")},
        {QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("imageUrls"), QVariantList()},
        {QStringLiteral("metadata"), QVariantMap{{QStringLiteral("is_latex"), true}}},
        {QStringLiteral("createdAt"), quillora::platform::CloudFieldValue::serverTimestamp()}};
    quillora::test::await(documents->add(QStringLiteral("users/%1/chats/%2/messages").arg(user->uid, chats.first().value(QStringLiteral("id")).toString()),
        message));
}

// A long worked answer: a line of prose and a displayed formula for each step.
QString workedAnswer(int steps)
{
    QStringList lines;
    for (int step = 1; step <= steps; ++step)
        lines << QStringLiteral("Step %1: the next term.").arg(step)
              << QStringLiteral("$$x_{%1} = \\frac{%1}{\\sqrt{%1 + y^{2}}} + \\sum_{k=1}^{%1} \\frac{k}{k+1}$$").arg(step);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

class AiChatWalk : public QObject {
    Q_OBJECT

private slots:
    // On a small phone the student scrolls up to read while an answer is on its way: when it
    // arrives below, the rows being read stay where they are, however far up the student went
    // (a drag well clear of the newest rows, or a few turns of the wheel just after sending, the
    // waiting bubble just below), and the way back leads to it.
    void anAnswerArrivingBelowLeavesTheRowsReadInPlace_data()
    {
        QTest::addColumn<bool>("wheel");
        QTest::newRow("dragged well clear") << false;
        QTest::newRow("five wheel notches at once") << true;
    }
    void anAnswerArrivingBelowLeavesTheRowsReadInPlace()
    {
        QFETCH(bool, wheel);
        WalkApp::Options options = withRelay();
        options.windowSize = QSize(360, 640);
        WalkApp app(options);
        openChat(app);
        const QStringList questions{QStringLiteral("What is a prime number?"), QStringLiteral("Who wrote the Odyssey?"),
            QStringLiteral("What is photosynthesis?"), QStringLiteral("How far is the Moon?")};
        for (const QString &question : questions) {
            ask(app, question);
            QVERIFY2(answered(app, question), qPrintable(screenText(app)));
        }
        app.settle();

        app.relay()->switches().hold = true;
        app.typeInto(app.byName(QStringLiteral("chatInput")), QStringLiteral("Why do leaves fall?"));
        app.tapWithoutWaiting(app.byName(QStringLiteral("sendButton")));
        QQuickItem *list = app.byName(QStringLiteral("messageList"));
        QVERIFY(list);
        const QRectF view = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        if (wheel)
            wheelWhileBusy(app.window(), view.center(), 5, 120);
        QVERIFY(app.waitFor([&] { return app.relay()->heldCount() == 1; }));
        QCOMPARE(newestRowKind(list), QStringLiteral("waiting"));
        // The send button turns while the answer is on its way, so the screen never rests: the
        // steps wait for the list instead.
        const auto listAtRest = [&] { return !list->property("moving").toBool(); };
        if (!wheel) {
            QVERIFY(app.waitFor(listAtRest));
            dragWhileBusy(app.window(), QPointF(view.center().x(), view.top() + 60), QPointF(view.center().x(), view.bottom() - 40));
        }
        QVERIFY2(app.waitFor([&] { return listAtRest() && app.byName(QStringLiteral("newestButton")); }),
            "the list still follows its newest row");
        if (!wheel)
            QVERIFY2(!app.byName(QStringLiteral("waitingBubble")), "the waiting bubble is still in view");
        const QMap<QString, qreal> before = restingBubblePlaces(app);
        QVERIFY2(!before.isEmpty(), qPrintable(screenText(app)));

        QVERIFY(app.relay()->answerHeld());
        QVERIFY2(app.waitFor([&] { return newestRowKind(list) == QStringLiteral("ai"); }), qPrintable(newestRowKind(list)));
        app.settle();
        const QString moved = rowsMoved(before, bubblePlaces(app));
        QVERIFY2(moved.isEmpty(), qPrintable(moved));
        QVERIFY(app.byName(QStringLiteral("newestButton")));

        // The way back shows the answer.
        app.tap(QStringLiteral("newestButton"));
        QVERIFY2(app.waitFor([&] { return showsMessage(app, QStringLiteral("Why do leaves fall?\n")); }), qPrintable(screenText(app)));
    }

    // On a small phone the student scrolls up to read while a question is on its way, and the relay
    // replies without writing an answer: the rows read stay where they are when the wait for the
    // answer ends, when the answer comes late after all (a long one, with formulas), and while its
    // formulas are typeset. Scrolled up a little, the student has the newest rows close below, so
    // the answer is laid out and typeset as it arrives; scrolled further, only once the student
    // has scrolled back down to it.
    void theRowsReadStayWhenTheWaitEndsAndALateAnswerComes_data()
    {
        QTest::addColumn<bool>("wheel");
        QTest::addColumn<bool>("far");
        QTest::newRow("wheel notches, the answer far below") << true << true;
        QTest::newRow("a drag, the answer close below") << false << false;
        QTest::newRow("drags, the answer far below") << false << true;
    }
    void theRowsReadStayWhenTheWaitEndsAndALateAnswerComes()
    {
        QFETCH(bool, wheel);
        QFETCH(bool, far);
        WalkApp::Options options = withRelay();
        options.windowSize = QSize(360, 640);
        WalkApp app(options);
        openChat(app);
        const QStringList questions{QStringLiteral("What is a prime number?"), QStringLiteral("Who wrote the Odyssey?"),
            QStringLiteral("What is photosynthesis?"), QStringLiteral("How far is the Moon?"),
            QStringLiteral("Why is the sea salty?"), QStringLiteral("What is a verb?")};
        for (const QString &question : questions) {
            ask(app, question);
            QVERIFY2(answered(app, question), qPrintable(screenText(app)));
        }
        app.settle();

        app.relay()->switches().write = RelaySwitches::Write::Never;
        // The wait for the answer lasts until the walk ends it, once the student has scrolled up
        // (however long that takes on a crowded machine), as its time-out would.
        AiChatPageState::setAnswerWaitMs(24 * 3600 * 1000);
        const auto restoreWait = qScopeGuard([] { AiChatPageState::setAnswerWaitMs(0); });
        app.typeInto(app.byName(QStringLiteral("chatInput")), QStringLiteral("Why do leaves fall?"));
        app.tapWithoutWaiting(app.byName(QStringLiteral("sendButton")));
        QQuickItem *list = app.byName(QStringLiteral("messageList"));
        QVERIFY(list);
        const QRectF view = list->mapRectToScene(QRectF(0, 0, list->width(), list->height()));
        const QPointF nearTop(view.center().x(), view.top() + 60);
        const QPointF nearBottom(view.center().x(), view.bottom() - 40);
        const auto listAtRest = [&] { return !list->property("moving").toBool(); };
        // The student's scroll up to older rows, or back down: five notches of the wheel at once,
        // or a slow drag over most of the list.
        const auto scroll = [&](bool up) {
            if (wheel)
                wheelWhileBusy(app.window(), view.center(), 5, up ? 120 : -120);
            else
                dragWhileBusy(app.window(), up ? nearTop : nearBottom, up ? nearBottom : nearTop);
        };
        // Whether the list has made the row at this place (shown, or kept ready near the view).
        const auto rowMade = [&](int index) {
            const auto contentItem = list->property("contentItem").value<QQuickItem *>();
            const QList<QQuickItem *> rows = contentItem->childItems();
            return std::any_of(rows.begin(), rows.end(), [&](QQuickItem *row) {
                return row->property("index").isValid() && row->property("index").toInt() == index;
            });
        };
        if (!wheel) {
            QVERIFY(app.waitFor([&] { return newestRowKind(list) == QStringLiteral("waiting"); }));
            QVERIFY(app.waitFor(listAtRest));
        }
        scroll(true);
        // Far enough that neither the waiting bubble nor the question is made.
        const int waitingRow = newestRow(listModel(list));
        const int questionRow = newestRow(listModel(list), false);
        for (int i = 0; far && (rowMade(waitingRow) || rowMade(questionRow)) && i < 8; ++i) {
            QVERIFY(app.waitFor(listAtRest));
            scroll(true);
        }
        QVERIFY2(app.waitFor([&] { return listAtRest() && app.byName(QStringLiteral("newestButton")); }),
            "the list still follows its newest row");
        QMap<QString, qreal> before = restingRowPlaces(app, list);
        QVERIFY(!before.isEmpty());
        QCOMPARE(newestRowKind(list), QStringLiteral("waiting"));

        // The wait ends with no answer: the waiting bubble goes.
        AiChatPageState *chatState = nullptr;
        for (QQuickItem *item = list; item && !chatState; item = item->parentItem())
            chatState = qobject_cast<AiChatPageState *>(item->property("state").value<QObject *>());
        QVERIFY(chatState);
        chatState->endAnswerWaitNow();
        QVERIFY2(app.waitFor([&] { return newestRowKind(list) == QStringLiteral("user"); }), qPrintable(newestRowKind(list)));
        app.settle();
        QString shifted = rowsShifted(list, before, restingRowPlaces(app, list));
        QVERIFY2(shifted.isEmpty(), qPrintable(QStringLiteral("when the wait ended: ") + shifted));

        // The answer comes late after all.
        writeLateAnswer(app, workedAnswer(30));
        QVERIFY2(app.waitFor([&] { return newestRowKind(list) == QStringLiteral("ai"); }), qPrintable(newestRowKind(list)));
        const QString answer = newestRowKey(list);
        QVERIFY(formulasTypeset(app, list));
        shifted = rowsShifted(list, before, restingRowPlaces(app, list));
        QVERIFY2(shifted.isEmpty(), qPrintable(QStringLiteral("when the late answer came: ") + shifted));
        QVERIFY(app.byName(QStringLiteral("newestButton")));

        // The student goes back down to the answer's first lines, which are typeset as they come
        // into view: the rows on screen stay where they are while they are.
        // The places are read once the rows stand still: as rows near the view are made, the
        // list lays them out anew from what they measure and keeps the rows read in place.
        before = restingRowPlaces(app, list);
        for (int i = 0; !before.contains(answer) && i < 8; ++i) {
            scroll(false);
            QVERIFY(app.waitFor(listAtRest));
            before = restingRowPlaces(app, list);
        }
        QVERIFY2(before.contains(answer), qPrintable(QStringList(before.keys()).join(QStringLiteral(" | "))));
        QVERIFY(formulasTypeset(app, list));
        shifted = rowsShifted(list, before, restingRowPlaces(app, list));
        QVERIFY2(shifted.isEmpty(), qPrintable(QStringLiteral("while the answer's formulas were typeset: ") + shifted));
        QVERIFY2(app.qmlProblems().isEmpty(), qPrintable(app.qmlProblems().join("\n")));
    }

    void askTheTutorAndSeeItsAnswersAndFailures()
    {
        WalkApp app(withRelay());
        openChat(app);
        ask(app, QStringLiteral("Why is the sky blue?"));
        QVERIFY2(app.waitFor([&] { return showsMessage(app, QStringLiteral("Key points:")); }), qPrintable(screenText(app)));
        QVERIFY(answered(app, QStringLiteral("Why is the sky blue?")));

        // The relay answers with an error of its own: the student reads it while the chat is open.
        app.relay()->switches().status = 503;
        app.relay()->switches().errorReply = QStringLiteral("The tutor is resting");
        ask(app, QStringLiteral("And the sunset?"));
        QVERIFY2(toastShown(app, QStringLiteral("The tutor is resting")), qPrintable(app.toasts().join(" | ")));
        QCOMPARE(app.openPopups().size(), 1); // over the chat page, still open
        closeToasts(app);
        QVERIFY(app.byName(QStringLiteral("chatInput")));

        // The relay does not answer in time: the generic failure, no other dialog.
        app.relay()->switches().status = 0;
        app.relay()->switches().errorReply.clear();
        app.relay()->switches().hang = true;
        AiChatService::instance().setRequestTimeout(std::chrono::milliseconds(1500));
        ask(app, QStringLiteral("Still there?"));
        const bool generic = toastShown(app, QStringLiteral("Operation failed. Please try again later."));
        AiChatService::instance().setRequestTimeout(std::chrono::seconds(120));
        app.relay()->switches().hang = false;
        QVERIFY2(generic, qPrintable(app.toasts().join(" | ")));
        QVERIFY2(app.openPopups().size() == 1, qPrintable(screenText(app))); // the chat page alone
        QVERIFY(!app.showsText(QStringLiteral("Service unavailable")));
        closeToasts(app);

        // The next question is answered again.
        ask(app, QStringLiteral("What colour is the ocean?"));
        QVERIFY2(answered(app, QStringLiteral("What colour is the ocean?")),
            qPrintable(screenText(app)));
        QVERIFY(app.qmlProblems().isEmpty());
    }

    // A rename changes the title and nothing else: the chat keeps its count and last message.
    void renameKeepsTheCounters()
    {
        WalkApp app(withRelay());
        openChat(app);
        ask(app, QStringLiteral("Photosynthesis basics"));
        ask(app, QStringLiteral("Role of chlorophyll"));
        QVERIFY(answered(app, QStringLiteral("Role of chlorophyll")));

        // Each answer stands under its own question, whatever the phone's clock says: this
        // device's clock is hours behind the cloud's.
        const QStringList shown = messagesFromTop(app);
        QCOMPARE(shown.size(), 4);
        QCOMPARE(shown.at(0), QStringLiteral("Photosynthesis basics"));
        QVERIFY2(shown.at(1).contains(QStringLiteral("Photosynthesis basics\n")), qPrintable(shown.join(" | ")));
        QCOMPARE(shown.at(2), QStringLiteral("Role of chlorophyll"));
        QVERIFY2(shown.at(3).contains(QStringLiteral("Role of chlorophyll\n")), qPrintable(shown.join(" | ")));

        app.tap(QStringLiteral("renameButton"));
        QQuickItem *field = app.waitForName(QStringLiteral("renameField"));
        QVERIFY2(field, qPrintable(screenText(app)));
        app.tap(field);
        QTest::keyClick(app.window(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(app.window(), Qt::Key_Backspace);
        app.type(QStringLiteral("Plants"));
        app.tap(QStringLiteral("Save"));
        QVERIFY2(app.waitFor([&] { return app.byName(QStringLiteral("chatTitle"))
                                       && app.byName(QStringLiteral("chatTitle"))->property("text") == QStringLiteral("Plants"); }),
            qPrintable(screenText(app)));

        const QMap<QString, QVariantMap> chats = storedChats(app);
        QVERIFY2(chats.contains(QStringLiteral("Plants")), qPrintable(chats.keys().join(" | ")));
        const QVariantMap chat = chats.value(QStringLiteral("Plants"));
        QCOMPARE(chat.value(QStringLiteral("messageCount")).toInt(), 2);
        QCOMPARE(chat.value(QStringLiteral("lastMessage")).toString(), QStringLiteral("Role of chlorophyll"));

        // The history shows the new title with the last question.
        app.tap(QStringLiteral("historyButton"));
        QVERIFY2(app.waitForName(QStringLiteral("chatRow")), qPrintable(screenText(app)));
        QVERIFY(app.eventuallyShows(QStringLiteral("Plants")));
        QVERIFY(app.eventuallyShows(QStringLiteral("Role of chlorophyll")));
    }

    // The run that once froze the window for minutes while its memory grew: a new chat, a
    // question with TeX, a text, a summary and study materials, each sent as soon as the last is
    // answered, on a machine whose cores are all busy, so that answers arrive while the list is
    // still laying out. The window keeps turning, its memory stays flat, the bubbles already on
    // screen stay as they are (none is made again for each answer) and the list rests on the
    // newest message.
    void aQuickRunOnABusyMachineKeepsTheChatResponsive()
    {
        WalkApp app(withRelay());
        // The answer is written after the relay's reply, so that each send has ended when its
        // answer is shown and the next one may begin at once.
        app.relay()->switches().write = RelaySwitches::Write::AfterReply;
        openChat(app);
        ask(app, QStringLiteral("Warm up"));
        QVERIFY(answered(app, QStringLiteral("Warm up")));
        declineTheReviewQuestion(app);
        app.tap(QStringLiteral("newChatButton"));
        QVERIFY2(app.waitFor([&] { return app.showsText(QStringLiteral("Hi! How can I help you?")); }), qPrintable(screenText(app)));
        app.settle();

        const qint64 before = residentMb();
        {
            BusyMachine busy;
            StallWatch watch;
            const QString tex = QStringLiteral("solve $x^2-5x+6=0$ and \\frac{a}{b}");
            sendWhenReady(app, tex);
            QVERIFY2(answered(app, tex), qPrintable(screenText(app)));
            QHash<QString, QPointer<QQuickItem>> shownBefore;
            for (QQuickItem *bubble : app.allByName(QStringLiteral("messageText")))
                shownBefore.insert(bubble->property("markdown").toString(), bubble);
            sendWhenReady(app, QStringLiteral("Thanks, and the roots of x^2-1?"));
            // The new question's bubble joins the list; those on screen before stay as they were
            // (none is thrown away and laid out again).
            QVERIFY2(app.waitFor([&] { return showsMessage(app, QStringLiteral("Thanks, and the roots of x^2-1?")); }),
                qPrintable(screenText(app)));
            int kept = 0;
            for (QQuickItem *bubble : app.allByName(QStringLiteral("messageText"))) {
                const QString text = bubble->property("markdown").toString();
                if (!shownBefore.contains(text))
                    continue;
                QVERIFY2(shownBefore.value(text) == bubble, qPrintable(QStringLiteral("the bubble \"%1\" was made again").arg(text.left(40))));
                ++kept;
            }
            QVERIFY(kept > 0);
            QVERIFY2(answered(app, QStringLiteral("Thanks, and the roots of x^2-1?")), qPrintable(screenText(app)));
            sendWhenReady(app, QString(), QStringLiteral("Summary"));
            sendWhenReady(app, QStringLiteral("The French Revolution"));
            QVERIFY2(app.waitFor([&] { return app.showsTextContaining(QStringLiteral("Summary: The French Revolution")); }),
                qPrintable(screenText(app)));
            sendWhenReady(app, QString(), QStringLiteral("Study materials"));
            sendWhenReady(app, QStringLiteral("Photosynthesis light reactions"));
            QVERIFY2(app.waitFor([&] { return app.showsText(QStringLiteral("Study materials generated")); }),
                qPrintable(screenText(app)));
            QVERIFY2(watch.longestMs() < 5000, qPrintable(QStringLiteral("the window stood still for %1 ms").arg(watch.longestMs())));
        }
        declineTheReviewQuestion(app);
        app.settle();
        const qint64 after = residentMb();
        QVERIFY2(after - before < 300, qPrintable(QStringLiteral("memory grew from %1 MB to %2 MB").arg(before).arg(after)));

        // The list rests on the newest message, and the window still takes taps.
        QVERIFY2(blankBelowMessages(app) <= 13, qPrintable(QString::number(blankBelowMessages(app))));
        app.tap(QStringLiteral("Study materials generated"));
        QVERIFY2(app.waitForName(QStringLiteral("tabs")), qPrintable(screenText(app)));
        QVERIFY2(app.qmlProblems().isEmpty(), qPrintable(app.qmlProblems().join("\n")));
    }

    // The relay replies with something that is not JSON: the student is told, and the list still
    // ends at its last message, with no blank space below it.
    void aReplyThatIsNoJsonLeavesTheListAtItsEnd()
    {
        WalkApp app(withRelay());
        openChat(app);
        ask(app, QStringLiteral("Photosynthesis basics"));
        QVERIFY(answered(app, QStringLiteral("Photosynthesis basics")));
        ask(app, QStringLiteral("Role of chlorophyll"));
        QVERIFY(answered(app, QStringLiteral("Role of chlorophyll")));
        app.settle();
        QVERIFY2(blankBelowMessages(app) <= 13, qPrintable(QString::number(blankBelowMessages(app))));

        app.relay()->switches().replyFormat = RelaySwitches::ReplyFormat::NotJson;
        app.clearToasts();
        ask(app, QStringLiteral("And the Calvin cycle?"));
        QVERIFY2(app.waitFor([&] { return !app.toasts().isEmpty(); }), qPrintable(screenText(app)));
        closeToasts(app);
        QVERIFY2(app.waitFor([&] { return app.byName(QStringLiteral("sendButton")) && app.byName(QStringLiteral("sendButton"))->isEnabled(); }),
            "the page kept waiting");
        app.settle();
        QVERIFY2(blankBelowMessages(app) <= 13,
            qPrintable(QStringLiteral("%1 px blank below the last message").arg(blankBelowMessages(app))));
        QVERIFY(showsMessage(app, QStringLiteral("And the Calvin cycle?")));
    }
};

QTEST_MAIN(AiChatWalk)
#include "tst_ai_chat.moc"
