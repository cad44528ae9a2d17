#pragma once

#include "classes/event_diary.h"
#include "models/ai_chat.h"
#include "models/ai_message.h"
#include "pages/diary/add_event_page.h" // declares EventDiary as a meta-type
#include "platform/clock/clock_timer.h"
#include "utils/record_list_model.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class AiMessageStream;

// The AI tutor of one diary event: one chat linked to the event, the documents generated in it,
// and a sheet that asks for a new summary, study materials or exercise solution about a topic.
// It keeps the event's hasTutorAiDocuments flag in line with whether the chat holds documents.
// TutorAiPage.qml lays it out.
class TutorAiPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The event (an EventDiary in a QVariant), set once before start().
    Q_PROPERTY(QVariant event READ eventValue WRITE setEventValue NOTIFY eventChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString displayTitle READ displayTitle NOTIFY eventChanged)
    Q_PROPERTY(QString subjectName READ subjectName NOTIFY subjectNameChanged)
    Q_PROPERTY(QString notes READ notesText NOTIFY eventChanged)
    Q_PROPERTY(bool hasChat READ hasChat NOTIFY chatChanged)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY chatChanged)
    Q_PROPERTY(bool chatHasId READ chatHasId NOTIFY chatChanged)
    Q_PROPERTY(bool documentsLoading READ documentsLoading NOTIFY documentsChanged)
    // The chat's documents as cards, keyed by the document's id.
    Q_PROPERTY(RecordListModel *documents READ documentModel CONSTANT)
    Q_PROPERTY(bool waitingForDocument READ waitingForDocument NOTIFY waitingChanged)
    Q_PROPERTY(QVariantList tools READ tools CONSTANT)
    Q_PROPERTY(QStringList draftImages READ draftImageUrls NOTIFY draftImagesChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    // The kinds of document the bottom bar offers, in its order.
    enum class Tool { Summary, LearningMaterials, SolveExercise };

    static inline const QString kPageUrl = QStringLiteral("qrc:/Quillora/pages/ai/TutorAiPage.qml");
    static inline const QString kSheetUrl = QStringLiteral("qrc:/Quillora/pages/ai/TutorCreateSheet.qml");
    static inline const int kDefaultDocumentWaitMs = 25000;

    explicit TutorAiPageState(QObject *parent = nullptr);
    ~TutorAiPageState() override;

    static QCoro::Task<void> show(QPointer<QObject> context, EventDiary event);
    // How long the page waits for a requested document (tests shorten it); 0 restores 25 s.
    static void setDocumentWaitMs(int ms);

    // The relay tool, the sheet title and the prompt of a tool.
    static QString relayTool(Tool tool);
    static QString sheetTitle(Tool tool);
    // The prompt for a topic; subject is the display name, else the key, else empty.
    static QString prompt(Tool tool, const QString &subject, const QString &topic);

    QVariant eventValue() const { return QVariant::fromValue(m_event); }
    void setEventValue(const QVariant &event);
    void setEvent(const EventDiary &event);
    const EventDiary &event() const { return m_event; }
    bool loading() const { return m_loading; }
    QString displayTitle() const;
    QString subjectName() const { return m_subjectName; }
    QString notesText() const;
    bool hasChat() const { return m_chat.has_value(); }
    bool signedIn() const;
    bool chatHasId() const { return m_chat && m_chat->id; }
    const std::optional<AiChat> &chat() const { return m_chat; }
    bool documentsLoading() const { return m_documentsLoading; }
    const QList<AiMessage> &documents() const { return m_documents; }
    QVariantList documentRows() const;
    RecordListModel *documentModel() { return &m_documentModel; }
    bool waitingForDocument() const { return m_waiting; }
    QVariantList tools() const;
    QStringList draftImages() const { return m_draftImages; }
    QStringList draftImageUrls() const;
    bool busy() const { return m_busy; }

    // Looks up the event's chat and the subject's name.
    Q_INVOKABLE void start();
    QCoro::Task<void> loadChat();
    Q_INVOKABLE void openChat();
    QCoro::Task<void> openEventChat();
    // The chat of the event, created when it has none; none without a user or an event id.
    QCoro::Task<std::optional<AiChat>> ensureChat();

    Q_INVOKABLE void openCreateSheet(int tool);
    // The sheet's Create button: checks the topic, then sends the request; the sheet closes
    // (createSheetCloseRequested) once the chat is there.
    Q_INVOKABLE void submitCreate(int tool, const QString &topic);
    QCoro::Task<void> create(Tool tool, QString topic);
    Q_INVOKABLE void attachDraftFromCamera();
    Q_INVOKABLE void attachDraftFromGallery();
    QCoro::Task<void> attachDraft(bool camera);
    void addDraftImage(const QString &file);
    Q_INVOKABLE void removeDraftImage(int index);

    // The document with that id; one gone meanwhile is left alone.
    Q_INVOKABLE void open(const QString &documentId);
    QCoro::Task<void> openDocument(AiMessage document);
    Q_INVOKABLE void requestDelete(const QString &documentId);
    QCoro::Task<void> deleteDocument(AiMessage document);

    // The chat's document stream emitted this list.
    void onDocuments(const QList<AiMessage> &documents);
    // Writes the event's flag: the stored row is read again and only the flag changes; the
    // cloud event of the active profile gets the same flag.
    QCoro::Task<void> syncEventFlag(bool value);

signals:
    void eventChanged();
    void loadingChanged();
    void subjectNameChanged();
    void chatChanged();
    void documentsChanged();
    void waitingChanged();
    void draftImagesChanged();
    void busyChanged();
    void createSheetCloseRequested();

private:
    std::optional<QString> eventId() const;
    std::optional<QString> subjectKey() const;
    void loadSubjectName();
    void watchDocuments();
    void setWaiting(bool waiting);
    void setBusy(bool busy);
    const AiMessage *documentWithId(const QString &documentId) const;

    EventDiary m_event;
    bool m_loading = true;
    QString m_subjectName;
    std::optional<AiChat> m_chat;
    std::unique_ptr<AiMessageStream> m_stream;
    bool m_documentsLoading = false;
    QList<AiMessage> m_documents;
    RecordListModel m_documentModel{this};
    QSet<QString> m_shownIds;
    QSet<QString> m_baselineIds;
    bool m_waiting = false;
    std::optional<Tool> m_waitingTool;
    // On the process clock, so a test decides whether the wait or the reply ends first.
    quillora::platform::ClockTimer m_waitTimer;
    bool m_syncing = false;
    QStringList m_draftImages;
    bool m_busy = false;
};
