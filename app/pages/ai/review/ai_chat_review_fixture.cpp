/*
 * Builds sample data for looking at the AI chat pages in fixed states. prepare switches the app to
 * a local cloud, signs in anonymously, points the relay settings at a local server that does not
 * answer, and then writes the chats that the scenario name asks for. The work is asynchronous: the
 * chat arguments and the ready flag are set at its end, followed by readyChanged, so a reader
 * waits for that before using them. The object is a single instance shared by C++ and QML.
 */
#include "pages/ai/review/ai_chat_review_fixture.h"

#include "app_localizations.h"
#include "classes/event_diary.h"
#include "l10n_qml.h"
#include "pages/review/review_fixture.h"
#include "models/ai_chat.h"
#include "models/ai_message.h"
#include "pages/ai/ai_chat_page.h"
#include "pages/ai/tutor_ai_page.h"
#include "platform/clock/clock.h"
#include "platform/cloud/cloud.h"
#include "platform/cloud/local/local_cloud.h"
#include "platform/files/paths.h"
#include "services/ai/ai_relay_settings.h"
#include "services/database/local_database_service.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QJSEngine>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTcpServer>
#include <QTcpSocket>

Q_LOGGING_CATEGORY(lcAiReview, "quillora.review.ai")

using namespace quillora::platform;

namespace {

// One message to be written by writeChat. The scenarios fill it by position in braces, so the
// order of the fields matters; minutesAgo counts back from the current time of Clock.
struct ReviewMessage {
    QString sender;
    QString content;
    QString type;
    QVariantMap metadata;
    qint64 minutesAgo;
};

CloudTimestamp minutesAgo(qint64 minutes)
{
    // A positive number lies in the past: 9 becomes 540 seconds before now.
    return CloudTimestamp::fromDate(Clock::instance().now().addSecs(-minutes * 60));
}

// Stores a chat with its messages and returns the chat's id. The parameters are taken by value
// because the coroutine suspends at each write, and references could outlive what they point to.
QCoro::Task<QString> writeChat(QString uid, QString title, std::optional<QString> eventId, qint64 updatedMinutesAgo,
    std::optional<QString> lastMessage, QList<ReviewMessage> messages)
{
    CloudDocuments &docs = Cloud::app().documents();
    const QString chatsPath = QString::fromLatin1("users/%1/chats").arg(uid);
    // The id is drawn up front, as both the chat's own path and the path of its messages are built
    // from it.
    const QString chatId = docs.newDocumentId();
    AiChat chat;
    chat.userId = uid;
    chat.title = title;
    chat.eventId = eventId;
    // The chat starts an hour before its last update: updated 5 minutes ago means created 65
    // minutes ago. Messages older than that would predate their chat.
    chat.createdAt = minutesAgo(updatedMinutesAgo + 60);
    chat.updatedAt = minutesAgo(updatedMinutesAgo);
    chat.lastMessage = lastMessage;
    chat.messageCount = messages.size();
    co_await docs.set(chatsPath + QLatin1Char('/') + chatId, chat.toJson());
    for (const ReviewMessage &m : messages) {
        AiMessage message;
        message.chatId = chatId;
        message.content = m.content;
        message.sender = m.sender;
        message.type = m.type;
        message.metadata = m.metadata;
        message.createdAt = minutesAgo(m.minutesAgo);
        // Each write is awaited before the next, so the messages are stored in list order; their
        // createdAt comes from minutesAgo and not from the moment of writing.
        co_await docs.add(QString::fromLatin1("%1/%2/messages").arg(chatsPath, chatId), message.toJson());
    }
    co_return chatId;
}

QVariantMap summaryData(const AppLocalizations &t, const QString &topic)
{
    // One section and no key points, conclusion or icon name, so the optional parts stay absent.
    // The formula's backslashes are doubled for C++ only; the stored text has single ones.
    return {
        {QString::fromLatin1("title"), topic},
        {QString::fromLatin1("introduction"), t.aiSummaryIntroduction()},
        {QString::fromLatin1("sections"), QVariantList{QVariantMap{{QString::fromLatin1("title"), topic},
                                         {QString::fromLatin1("content"), QString::fromLatin1("$$x = \\frac{-b \\pm \\sqrt{b^2-4ac}}{2a}$$")}}}},
    };
}

} // namespace

AiChatReviewFixture *AiChatReviewFixture::instance()
{
    static AiChatReviewFixture *fixture = new AiChatReviewFixture();
    return fixture;
}

AiChatReviewFixture *AiChatReviewFixture::create(QQmlEngine *, QJSEngine *)
{
    AiChatReviewFixture *fixture = instance();
    // Without C++ ownership the QML engine could delete the object that the static pointer in
    // instance still refers to.
    QJSEngine::setObjectOwnership(fixture, QJSEngine::CppOwnership);
    return fixture;
}

void AiChatReviewFixture::prepare(const QString &scenario)
{
    m_ready = false;
    // The object and the scenario are passed as parameters, not captured: parameters are kept in
    // the coroutine's frame, while captures live in the lambda object, which is gone after this
    // statement, long before the coroutine ends.
    auto preparing = [](QPointer<AiChatReviewFixture> self, QString scenario) -> QCoro::Task<void> {
        try {
            const AppLocalizations &t = L10n::instance()->catalog();
            LocalCloudOptions options;
            options.passwordHashRounds = 1000;
            // Set before the sign-in, so that the account and the chats written under its uid land
            // in the same local cloud.
            Cloud::setBackend(LocalCloud::open(options));
            const QString uid = (co_await Cloud::app().auth().signInAnonymously()).uid;

            // A relay that takes the request and never answers: a sent message keeps waiting.
            if (!self->m_silentRelay) {
                // Created once and kept for later scenarios. listen is given no port, so the
                // system picks a free one, which serverPort then reports for the settings below.
                self->m_silentRelay = new QTcpServer(self);
                self->m_silentRelay->listen(QHostAddress::LocalHost);
                QObject::connect(self->m_silentRelay, &QTcpServer::newConnection, self->m_silentRelay, [server = self->m_silentRelay] {
                    // Takes every waiting connection and keeps its socket as a child of the
                    // server. Nothing reads from a socket or closes it, so the client sees an open
                    // connection without a reply.
                    while (QTcpSocket *socket = server->nextPendingConnection())
                        socket->setParent(server);
                });
            }
            // This replaces the relay settings in the app's data folder, and does so on each call,
            // since the port can differ from one run to the next. The key is only a filler: the
            // silent server does not read it.
            QFile settings(QDir(Paths::dataDir()).filePath(AiRelaySettings::kSettingsFile));
            if (settings.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                settings.write(QJsonDocument(QJsonObject{
                    {QString::fromLatin1("url"), QString::fromLatin1("http://127.0.0.1:%1").arg(self->m_silentRelay->serverPort())},
                    {QString::fromLatin1("apiKey"), QString::fromLatin1("review")}}).toJson());
                settings.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
                settings.close();
            }

            // The sample texts come from the app's own catalog, so the pages are filled in the
            // current language.
            const QString math = t.defaultSubjectMath();
            const QString topic = t.onboardingAiDemoHomeworkSubtitle();
            const QString question = t.tutorAiPromptSolveExercise(math, topic);
            const QString summaryPrompt = t.tutorAiPromptSummary(math, topic);
            AiChatPageArgs args;

            // Both scenarios share the first question and answer; "chat-documents" adds a summary
            // request and its document. The ages fall from 9 to 3 minutes, so the list runs from
            // oldest to newest.
            if (scenario == QLatin1String("chat-waiting") || scenario == QLatin1String("chat-documents")) {
                QList<ReviewMessage> messages{
                    {QString::fromLatin1("user"), question, QString::fromLatin1("text"), {}, 9},
                    {QString::fromLatin1("ai"),
                        QString::fromLatin1("%1\n\n$$ax^2 + bx + c = 0$$\n\n$$x = \\frac{-b \\pm \\sqrt{b^2-4ac}}{2a}$$\n\n%2")
                            .arg(t.aiExerciseSolutionTitle(), t.onboardingAiDemoInstantHelpSubtitle()),
                        QString::fromLatin1("text"), {{QString::fromLatin1("is_latex"), true}}, 8},
                };
                if (scenario == QLatin1String("chat-documents")) {
                    messages << ReviewMessage{QString::fromLatin1("user"), summaryPrompt, QString::fromLatin1("text"), {}, 4};
                    messages << ReviewMessage{QString::fromLatin1("ai"), topic, QString::fromLatin1("summary"), summaryData(t, topic), 3};
                }
                // Taken after the optional pair is appended, so the preview is the newest message
                // in either case: the worked answer or the summary's topic.
                const std::optional<QString> last = messages.last().content;
                const std::optional<QString> noEvent;
                const QString chatId = co_await writeChat(uid, question, noEvent, 3, last, messages);
                // Only the id, user and title are filled in here, not the counts and times stored
                // by writeChat. The id is what ties these arguments to the stored chat.
                AiChat chat;
                chat.id = chatId;
                chat.userId = uid;
                chat.title = question;
                args.existingChat = chat;
                // Only the waiting scenario brings a prompt; once sent, it meets the silent relay
                // and stays unanswered.
                if (scenario == QLatin1String("chat-waiting"))
                    args.initialPrompt = t.tutorAiPromptMaterials(math, t.onboardingAiDemoHomeworkSubtitle());
            } else if (scenario == QLatin1String("history")) {
                const QStringList subjects{t.defaultSubjectMath(), t.defaultSubjectHistory(), t.defaultSubjectPhysics(), t.defaultSubjectScience(),
                    t.defaultSubjectGeography(), t.defaultSubjectBiology()};
                // Eight chats over six subjects, so chats 6 and 7 wrap round to math and history
                // and repeat the titles of chats 0 and 1 with older dates. Even numbers ask for a
                // summary, odd ones for an exercise. The ages table needs an entry for each pass
                // of the loop.
                for (int i = 0; i < 8; ++i) {
                    const QString prompt = i % 2 == 0 ? t.tutorAiPromptSummary(subjects.at(i % subjects.size()), topic)
                                                      : t.tutorAiPromptSolveExercise(subjects.at(i % subjects.size()), topic);
                    // Today, yesterday, then days and weeks back.
                    static const qint64 ages[] = {20, 60 * 26, 60 * 24 * 3, 60 * 24 * 5, 60 * 24 * 9, 60 * 24 * 15, 60 * 24 * 30, 60 * 24 * 45};
                    // Arguments are built first: temporaries inside a co_await expression are not safe
                    // with this compiler.
                    std::optional<QString> last;
                    // The fourth chat, five days old, has no last message, which gives the history
                    // one entry without a preview.
                    if (i != 3)
                        last = prompt;
                    const qint64 age = ages[i];
                    const QList<ReviewMessage> none;
                    const std::optional<QString> noEvent;
                    co_await writeChat(uid, prompt, noEvent, age, last, none);
                }
            } else if (scenario == QLatin1String("documents")) {
                // Four document types whose titles sit in different places: at the top level of
                // the metadata, nested under "learning_materials" with an empty message text, or
                // missing from the metadata altogether, as in the exercise. Here the list runs
                // from newest to oldest.
                const QList<ReviewMessage> messages{
                    {QString::fromLatin1("ai"), t.onboardingAiDemoInstantHelpSubtitle(), QString::fromLatin1("summary"), summaryData(t, topic), 5},
                    {QString::fromLatin1("ai"), QString(), QString::fromLatin1("flashcards"),
                        {{QString::fromLatin1("learning_materials"), QVariantMap{{QString::fromLatin1("title"), t.defaultSubjectHistory()}}}}, 20},
                    {QString::fromLatin1("ai"), t.onboardingAiDemoHomeworkSubtitle(), QString::fromLatin1("exercise"), {}, 40},
                    {QString::fromLatin1("ai"), t.aiEmptyCarouselFlashcardQuestion(), QString::fromLatin1("mindmap"),
                        {{QString::fromLatin1("title"), t.defaultSubjectScience()}}, 60},
                };
                const std::optional<QString> noEvent;
                const std::optional<QString> noLast;
                co_await writeChat(uid, question, noEvent, 5, noLast, messages);
            } else if (scenario == QLatin1String("tutor")) {
                ReviewFixture::instance()->openSchoolWeek();
                EventDiary event;
                event.category = QString::fromLatin1("test");
                event.title = t.defaultSubjectMath() + QString::fromLatin1(": ") + topic;
                event.notes = topic;
                event.subjectId = QString::fromLatin1("math");
                event.date = Clock::instance().now().addDays(2);
                // Set by hand, because the documents below are written straight into the cloud and
                // not generated through the app.
                event.hasTutorAiDocuments = true;
                const qint64 id = LocalDatabaseService::instance().insertEvent(event);
                // The row id from the database becomes the event's id as text, 7 as "7", and below
                // the chat's eventId. This links chat and event, so it has to happen before
                // eventId is copied.
                event.id = QString::number(id);
                const QList<ReviewMessage> messages{
                    {QString::fromLatin1("user"), summaryPrompt, QString::fromLatin1("text"), {}, 50},
                    {QString::fromLatin1("ai"), t.onboardingAiDemoInstantHelpSubtitle(), QString::fromLatin1("summary"), summaryData(t, topic), 48},
                    {QString::fromLatin1("ai"), QString(), QString::fromLatin1("learning_materials"),
                        {{QString::fromLatin1("learning_materials"), QVariantMap{{QString::fromLatin1("title"), topic}}}}, 30},
                    {QString::fromLatin1("ai"), t.onboardingAiDemoHomeworkSubtitle(), QString::fromLatin1("exercise"), {}, 10},
                };
                const QString title = *event.title;
                const std::optional<QString> eventId = event.id;
                const std::optional<QString> noLast;
                co_await writeChat(uid, title, eventId, 10, noLast, messages);
                self->m_event = QVariant::fromValue(event);
            }
            if (!self)
                co_return;
            // Scenarios without a chat to open, and unknown names, pass on default arguments and
            // still become ready.
            self->m_chatArgs = QVariant::fromValue(args);
            // Raised after the arguments are stored and before the signal, so that a slot on
            // readyChanged reads the finished state.
            self->m_ready = true;
            emit self->readyChanged();
        } catch (const std::exception &e) {
            // Nobody awaits this coroutine, so an exception would go unnoticed if it were not
            // logged here. The ready flag stays false and readyChanged is not sent.
            qCWarning(lcAiReview) << "AI review fixture not built:" << e.what();
        }
    }(this, scenario);
}
