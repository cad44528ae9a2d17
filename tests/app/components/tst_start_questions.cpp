// The start's questions take turns: none before the start's language check has ended and the
// window it rebuilt is the only one showing dialogs, one at a time in the order they came, and
// none of a start that is over (nor does one of those hold a later start's turn).
#include "components/dialogs/modal_host.h"
#include "components/dialogs/start_questions.h"
#include "redux/app_start.h"

#include <QCoro/QCoroSignal>
#include <QTest>

namespace {

// A question that notes its start and waits until the test lets it end.
class Gate : public QObject {
    Q_OBJECT
public:
    void open() { emit opened(); }
signals:
    void opened();
};

StartQuestions::Question noting(QStringList *log, QString name, Gate *gate)
{
    return [log, name, gate]() -> QCoro::Task<void> {
        log->append(name);
        co_await qCoro(gate, &Gate::opened);
        log->append(name + QStringLiteral(" answered"));
    };
}

// A question answered at once (the student had been asked before: nothing to show).
StartQuestions::Question answeredAtOnce(QStringList *log, QString name)
{
    return [log, name]() -> QCoro::Task<void> {
        log->append(name);
        co_return;
    };
}

void turnEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class TestStartQuestions : public QObject {
    Q_OBJECT

private slots:
    void questionsWaitForTheKeptWindowAndTakeTurns()
    {
        AppStart &start = AppStart::instance();
        start.begin();
        start.beginLanguageCheck();
        ModalHost *host = ModalHost::instance();
        host->attach(); // the first window's dialog layer

        QStringList log;
        Gate first;
        Gate second;
        const StartQuestions::Question review = noting(&log, QStringLiteral("review"), &first);
        const StartQuestions::Question prompt = noting(&log, QStringLiteral("prompt"), &second);
        auto asking = StartQuestions::instance().ask(review);
        auto prompting = StartQuestions::instance().ask(prompt);
        turnEvents();
        QVERIFY(log.isEmpty());

        // The check ends having changed the language: a second window is built before the end
        // is told, and the questions wait until the first window's layer has gone.
        host->attach();
        start.endLanguageCheck(start.number());
        QVERIFY(start.languageCheckRunning());
        turnEvents();
        QVERIFY(!start.languageCheckRunning());
        QVERIFY(log.isEmpty());
        host->detach();
        turnEvents();
        QCOMPARE(log, QStringList({"review"}));

        // One at a time, in order.
        first.open();
        turnEvents();
        QCOMPARE(log, QStringList({"review", "review answered", "prompt"}));
        second.open();
        turnEvents();
        QCOMPARE(log.last(), QStringLiteral("prompt answered"));
        QVERIFY(asking.isReady() && prompting.isReady());
        host->detach();
    }

    // Several questions wait while the window is rebuilt, then take their turns one after
    // another within a few events, each ending at once or while the next waits. Nobody holds on to
    // their tasks (as at the app's start), so each question's frame goes as soon as it ends, and
    // no wake-up of a turn may reach a frame that has gone.
    void questionsThatEndWhileOthersWaitLeaveNothingBehind()
    {
        AppStart &start = AppStart::instance();
        start.begin();
        start.beginLanguageCheck();
        ModalHost *host = ModalHost::instance();
        host->attach();

        QStringList log;
        Gate held;
        const QStringList names{"notices", "review", "prompts", "new year", "later"};
        for (const QString &name : names) {
            const StartQuestions::Question question = name == QLatin1String("prompts")
                ? noting(&log, name, &held)
                : answeredAtOnce(&log, name);
            auto asking = StartQuestions::instance().ask(question);
        }
        turnEvents();
        QVERIFY(log.isEmpty());

        // The window is rebuilt in the account's language while they wait.
        host->attach();
        start.endLanguageCheck(start.number());
        turnEvents();
        host->detach();
        QTRY_COMPARE(log, QStringList({"notices", "review", "prompts"}));
        held.open();
        QTRY_COMPARE(log, QStringList({"notices", "review", "prompts", "prompts answered", "new year", "later"}));

        // The queue goes on working for the questions asked after them.
        const StartQuestions::Question last = answeredAtOnce(&log, QStringLiteral("last"));
        auto asking = StartQuestions::instance().ask(last);
        QTRY_VERIFY(asking.isReady());
        QCOMPARE(log.last(), QStringLiteral("last"));
        turnEvents();
        host->detach();
    }

    void aQuestionOfAStartThatIsOverIsDropped()
    {
        AppStart &start = AppStart::instance();
        start.begin();
        start.beginLanguageCheck();
        QStringList log;
        Gate gate;
        const StartQuestions::Question question = noting(&log, QStringLiteral("new year"), &gate);
        auto asking = StartQuestions::instance().ask(question);
        start.begin(); // the app started again meanwhile
        turnEvents();
        QVERIFY(asking.isReady());
        QVERIFY(log.isEmpty());

        // A question of that earlier start still open holds no turn of the new one.
        Gate open;
        const StartQuestions::Question earlier = noting(&log, QStringLiteral("earlier"), &open);
        auto stillOpen = StartQuestions::instance().ask(earlier);
        turnEvents();
        QCOMPARE(log, QStringList({"earlier"}));
        start.begin();
        Gate next;
        const StartQuestions::Question later = noting(&log, QStringLiteral("later"), &next);
        auto asked = StartQuestions::instance().ask(later);
        turnEvents();
        QCOMPARE(log, QStringList({"earlier", "later"}));
        next.open();
        open.open();
        turnEvents();
        QVERIFY(asked.isReady() && stillOpen.isReady());
    }
};

QTEST_GUILESS_MAIN(TestStartQuestions)
#include "tst_start_questions.moc"
