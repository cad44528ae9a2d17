// The chat try-out: the prefilled question is answered with the prepared text without the relay;
// any other question goes the relay's way, whose failure (here: nobody signed in) ends in the
// friendly time-out, after which the page can still be left as completed.
#include "l10n_qml.h"
#include "pages/onboarding/trial_chat_page.h"
#include "platform/cloud/cloud.h"
#include "platform/cloud/local/local_cloud.h"

#include <QTest>

using namespace quillora::platform;

class TestTrialChatPage : public QObject {
    Q_OBJECT

    std::shared_ptr<LocalCloud> m_cloud;

    static TrialChatPageState::Timing quick()
    {
        TrialChatPageState::Timing timing;
        timing.preparedAnswer = std::chrono::milliseconds(30);
        timing.messageCycle = std::chrono::milliseconds(10);
        return timing;
    }

private slots:
    void initTestCase() { L10n::instance()->setLanguage("en"); }

    void init()
    {
        LocalCloudOptions options;
        options.passwordHashRounds = 1000;
        m_cloud = LocalCloud::open(options);
        Cloud::setBackend(m_cloud); // nobody signed in
    }

    void cleanup()
    {
        Cloud::setBackend(nullptr);
        m_cloud.reset();
    }

    void prefilledQuestionGetsThePreparedAnswer()
    {
        TrialChatPageState chat;
        chat.setTiming(quick());
        chat.setSubject(QVariantMap{{"id", "math"}, {"name", "Math"}});
        QCOMPARE(chat.question(), QStringLiteral("What is the most effective study method for Math?"));
        QCOMPARE(chat.defaultPrompt(), chat.question());
        chat.send();
        QVERIFY(chat.loading());
        QVERIFY(chat.chatShown());
        QVERIFY(!chat.canContinue());
        QCOMPARE(chat.loadingMessage(), TrialChatPageState::loadingMessages().first());
        QTRY_VERIFY(!chat.loading());
        QVERIFY(chat.answer().startsWith(QStringLiteral("Great question!")));
        QVERIFY(!chat.timedOut());
        QVERIFY(chat.canContinue());
    }

    void otherQuestionGoesToTheRelay()
    {
        TrialChatPageState chat;
        chat.setTiming(quick());
        chat.setQuestion(chat.defaultPrompt() + QStringLiteral(" "));  // the same once trimmed
        chat.send();
        QTRY_VERIFY(!chat.loading());
        QVERIFY(!chat.answer().isEmpty());

        TrialChatPageState other;
        other.setTiming(quick());
        other.setQuestion(QStringLiteral("What is the most effective study method!"));
        other.send();
        QTRY_VERIFY(!other.loading());
        QVERIFY(other.timedOut());
        QVERIFY(other.answer().isEmpty());
        QVERIFY(other.canContinue());

        TrialChatPageState blank;
        blank.setQuestion(QStringLiteral("   "));
        blank.send();
        QVERIFY(!blank.chatShown());
    }
};

QTEST_MAIN(TestTrialChatPage)
#include "tst_trial_chat_page.moc"
