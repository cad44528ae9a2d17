#pragma once

#include "models/ai_message.h"
#include "pages/onboarding/trial_result_watch.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <memory>


// The study-material try-out of the AI trial: a topic, prefilled with the subject's name. The
// prefilled topic gets prepared flashcards and a mind map after a short pause; any other topic goes
// to the AI relay with the learning-materials tool, and the page waits for the generated message in
// the chat (at most 45 seconds after the relay call). The material opens in the learning page;
// closing it completes the try-out. Every failure ends in the error state, whose button still
// leaves the page as completed.
class TrialMaterialPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant subject READ subject WRITE setSubject NOTIFY changed)
    Q_PROPERTY(QString topic READ topic WRITE setTopic NOTIFY changed)
    Q_PROPERTY(QString defaultTopic READ defaultTopic NOTIFY changed)
    // "ready", "loading" or "error".
    Q_PROPERTY(QString flowState READ flowState NOTIFY changed)
    Q_PROPERTY(QString loadingMessage READ loadingMessage NOTIFY changed)
    Q_PROPERTY(QVariantMap material READ material NOTIFY changed)
public:
    enum class FlowState { Ready, Loading, Error };

    // The pauses and the limit, shortened by tests. The limit is measured on the device's clock
    // (Clock), looked at every `deadlineCheck`.
    struct Timing {
        std::chrono::milliseconds preparedMaterial{2500};
        std::chrono::milliseconds messageCycle{2000};
        std::chrono::milliseconds resultLimit{45000};
        std::chrono::milliseconds deadlineCheck{250};
    };
    // Shows the material (the learning page) and completes when the student closes it.
    using Viewer = std::function<QCoro::Task<void>(QVariantMap material)>;

    static inline const QString kPageUrl = QStringLiteral("qrc:/Quillora/pages/onboarding/TrialMaterialPage.qml");
    static inline const QString kTool = QStringLiteral("create_learning_materials");

    explicit TrialMaterialPageState(QObject *parent = nullptr);
    ~TrialMaterialPageState() override;

    void setTiming(const Timing &timing) { m_timing = timing; }
    void setViewer(Viewer viewer) { m_viewer = std::move(viewer); }

    QVariant subject() const { return m_subject; }
    void setSubject(const QVariant &subject);
    QString topic() const { return m_topic; }
    void setTopic(const QString &topic);
    QString defaultTopic() const { return m_defaultTopic; }
    FlowState state() const { return m_state; }
    QString flowState() const;
    QString loadingMessage() const;
    QVariantMap material() const { return m_material; }

    static QStringList loadingMessages();
    // The prepared flashcards and mind map on `topic`, in the learning-materials format.
    static QVariantMap preparedMaterial(const QString &topic);
    // The generated message among `messages` that carries the material (none: -1).
    static int resultIndex(const QList<AiMessage> &messages);

    Q_INVOKABLE void generate();
    QCoro::Task<void> generateMaterial();

signals:
    void changed();
    // The page closes with this answer (true: the try-out was completed).
    void finished(bool completed);

private:
    QCoro::Task<void> askRelay(QString topic);
    QCoro::Task<void> takeResult(AiMessage message, QString uid);
    QCoro::Task<void> view();
    void onMessages(const QList<AiMessage> &messages);
    void startMessages();
    void stopWaiting();
    void fail();

    Timing m_timing;
    Viewer m_viewer;
    QVariant m_subject;
    QString m_topic;
    QString m_defaultTopic;
    FlowState m_state = FlowState::Ready;
    QVariantMap m_material;
    int m_messageIndex = 0;
    QTimer m_messages;
    TrialResultWatch m_watch;
    QString m_uid;
    bool m_taken = false;
};
