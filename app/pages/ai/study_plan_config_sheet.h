#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <optional>

// What the student chose in the options sheet.
struct StudyPlanOptions {
    QString descrizione;
    std::optional<int> livelloAnsia;
    std::optional<int> difficolta;
    bool saltaWeekend = false;
    bool includiOggi = false;

    QVariantMap toMap() const;
    static StudyPlanOptions fromMap(const QVariantMap &map);
};

// The study-plan options sheet: topic description, difficulty and anxiety ratings, start today and
// skip weekends, for one dated event. It refuses to plan for an event today or in the past.
// StudyPlanConfigSheet.qml lays it out; the sheet closes with the options (as a map) after Generate
// and with no value after Close or a swipe.
class StudyPlanConfigSheetState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QDateTime eventDate READ eventDate WRITE setEventDate NOTIFY changed)
    Q_PROPERTY(QString initialDescription READ initialDescription WRITE setInitialDescription NOTIFY changed)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY changed)
    Q_PROPERTY(int daysUntilEvent READ daysUntilEvent NOTIFY changed)
    Q_PROPERTY(bool refused READ refused NOTIFY changed)
    Q_PROPERTY(bool hasWeekendDays READ hasWeekendDays NOTIFY changed)
    Q_PROPERTY(int difficulty READ difficulty NOTIFY changed)
    Q_PROPERTY(int anxiety READ anxiety NOTIFY changed)
    Q_PROPERTY(bool startToday READ startToday WRITE setStartToday NOTIFY changed)
    Q_PROPERTY(bool skipWeekend READ skipWeekend WRITE setSkipWeekend NOTIFY changed)
    Q_PROPERTY(bool canGenerate READ canGenerate NOTIFY changed)
    Q_PROPERTY(QString difficultyText READ difficultyText NOTIFY changed)
    Q_PROPERTY(QString anxietyText READ anxietyText NOTIFY changed)
    Q_PROPERTY(QString generateText READ generateText NOTIFY changed)
    Q_PROPERTY(QVariantMap labels READ labels NOTIFY changed)
public:
    explicit StudyPlanConfigSheetState(QObject *parent = nullptr);

    QDateTime eventDate() const { return m_eventDate; }
    void setEventDate(const QDateTime &date);
    QString initialDescription() const { return m_initialDescription; }
    void setInitialDescription(const QString &text);
    QString description() const { return m_description; }
    void setDescription(const QString &text);

    // Calendar days from today to the event's day; negative when it is past.
    int daysUntilEvent() const { return m_daysUntilEvent; }
    bool refused() const { return m_daysUntilEvent <= 0; }
    bool hasWeekendDays() const { return m_hasWeekendDays; }
    // 0 while not chosen.
    int difficulty() const { return m_difficulty.value_or(0); }
    int anxiety() const { return m_anxiety.value_or(0); }
    bool startToday() const { return m_startToday; }
    void setStartToday(bool on);
    bool skipWeekend() const { return m_skipWeekend; }
    void setSkipWeekend(bool on);
    bool canGenerate() const { return m_difficulty && m_anxiety && m_daysUntilEvent > 0; }

    QString difficultyText() const;
    QString anxietyText() const;
    QString generateText() const;
    // The text of a rating value 1-5; the "choose" prompt for anything else.
    static QString difficultyLabel(int value);
    static QString anxietyLabel(int value);
    // The titles and section labels without their decorative glyphs: "title", "subtitle",
    // "notes", "notesHint", "difficulty", "anxiety", "startToday", "startTodaySubtitle",
    // "skipWeekend", "skipWeekendSubtitle", "warning", "errorTitle", "errorSubtitle", "close".
    QVariantMap labels() const;

    // "📝 Topic description" -> "Topic description": the leading run of characters that are
    // neither letters nor digits goes.
    static QString stripLeadingDecoration(const QString &text);
    // "Generate Plan ✨" -> "Generate Plan": the trailing run of characters that are neither
    // letters, digits nor ")" goes.
    static QString stripTrailingDecoration(const QString &text);

    // Reads the clock: the days until the event, the weekend row and the start-today default.
    Q_INVOKABLE void start();
    Q_INVOKABLE void setDifficulty(int value);
    Q_INVOKABLE void setAnxiety(int value);
    // Closes the sheet with the options; nothing while generation is not allowed.
    Q_INVOKABLE void generate();
    Q_INVOKABLE void close();

    StudyPlanOptions options() const;

signals:
    void changed();
    void closeRequested(const QVariant &result);

private:
    QDateTime m_eventDate;
    QString m_initialDescription;
    QString m_description;
    bool m_descriptionSet = false;
    int m_daysUntilEvent = 0;
    bool m_hasWeekendDays = false;
    std::optional<int> m_difficulty;
    std::optional<int> m_anxiety;
    bool m_startToday = false;
    bool m_skipWeekend = false;
    bool m_closed = false;
};

class StudyPlanConfigSheet {
public:
    static inline const QString kSheetUrl = QStringLiteral("qrc:/Quillora/pages/ai/StudyPlanConfigSheet.qml");
    // Shows the options sheet for the event and completes with the chosen options, or none when
    // the sheet was closed without generating.
    static QCoro::Task<std::optional<StudyPlanOptions>> show(QDateTime eventDate, QString initialDescription,
        QColor accentColor);
    // The sheet's initial properties (kept out of the coroutine body).
    static QVariantMap sheetProperties(const QDateTime &eventDate, const QString &initialDescription,
        const QColor &accentColor);
};
