#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QVariantList>

#include <memory>
#include <QtQml/qqmlregistration.h>

// The console-styled waiting page shown while a plan is generated: five messages typed one after
// another, in a loop, until the caller dismisses the page. StudyPlanLoadingPage.qml draws it and
// animates each line; this view-model keeps the message cycle and its timings.
class StudyPlanLoadingPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString subjectName READ subjectName WRITE setSubjectName NOTIFY changed)
    Q_PROPERTY(QVariantList lines READ lines NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY changed)
public:
    static constexpr int kPauseAfterLastMs = 2000;
    static constexpr int kRestartDelayMs = 500;

    explicit StudyPlanLoadingPageState(QObject *parent = nullptr);

    QString subjectName() const { return m_subjectName; }
    void setSubjectName(const QString &name);
    QStringList messages() const;
    // The visible lines: "text" (the full message) and "duration" (its typing animation, ms).
    QVariantList lines() const;
    int visibleCount() const { return m_visible; }
    QString title() const;
    QString subtitle() const;

    // A message of `length` characters is typed in length x 10 + 400 ms...
    static int typingDurationMs(int length) { return length * 10 + 400; }
    // ...and the next one follows length x 15 + 1200 ms after it started.
    static int nextMessageDelayMs(int length) { return length * 15 + 1200; }
    // The characters shown `elapsedMs` into a line's animation: typing runs from 20 % to 100 % of it.
    Q_INVOKABLE static int typedLength(int length, int elapsedMs);
    // The line's opacity: it fades in (ease-out) over the first 40 %.
    Q_INVOKABLE static qreal lineOpacity(int length, int elapsedMs);

    Q_INVOKABLE void start();
    Q_INVOKABLE void stop();

signals:
    void changed();

private:
    void showNext();

    QString m_subjectName;
    int m_visible = 0;
    QTimer m_timer;
};

// The handle of one shown loading page. dismiss() closes that page only, once: a second call, or
// a call after the page has closed, does nothing.
class StudyPlanLoadingController : public QObject {
    Q_OBJECT
public:
    StudyPlanLoadingController(int sheetId, bool shown, QObject *parent = nullptr);
    // A controller that goes away takes its page with it, so no path leaves the page up.
    ~StudyPlanLoadingController() override { dismiss(); }
    void dismiss();
    bool isShown() const { return m_shown; }

private:
    int m_sheetId;
    bool m_shown;
};

class StudyPlanLoadingPage {
public:
    static inline const QString kPageUrl = QStringLiteral("qrc:/Quillora/pages/ai/StudyPlanLoadingPage.qml");
    // Shows the page over the whole window (the back key does not close it) and returns at once
    // with its controller; the caller owns the controller.
    static std::unique_ptr<StudyPlanLoadingController> push(QPointer<QObject> context, const QColor &accentColor,
        const QString &subjectName);
};
