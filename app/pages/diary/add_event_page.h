#pragma once

#include "classes/event_diary.h"
#include "components/diary/event_attachments_section.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// The add/edit event sheet: the one form through which a homework, test, reminder or study-plan
// session is created or changed. AddEventPage.qml lays it out; this view-model holds the form's
// state and makes every decision, so it can be driven without QML.
//
// The sheet closes itself through closeRequested: true after a save or a delete, no value after
// Cancel. Whatever closes it, files staged in the sheet and not committed are discarded when the
// view-model goes away.
class AddEventPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Inputs, set before start().
    Q_PROPERTY(QDateTime date READ date WRITE setDate NOTIFY formChanged)
    Q_PROPERTY(QVariant eventToEdit READ eventToEditValue WRITE setEventToEditValue NOTIFY formChanged)
    Q_PROPERTY(QString initialCategory READ initialCategory WRITE setInitialCategory NOTIFY formChanged)
    Q_PROPERTY(qreal screenHeight READ screenHeight WRITE setScreenHeight NOTIFY formChanged)

    Q_PROPERTY(bool editing READ editing NOTIFY formChanged)
    Q_PROPERTY(QString selectedCategory READ selectedCategory NOTIFY formChanged)
    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY formChanged)
    Q_PROPERTY(QVariantList categoryTabs READ categoryTabs NOTIFY formChanged)
    Q_PROPERTY(bool showsLinkedHeader READ showsLinkedHeader NOTIFY formChanged)
    Q_PROPERTY(QString linkedHeaderText READ linkedHeaderText NOTIFY formChanged)
    Q_PROPERTY(QString linkedHeaderGlyph READ linkedHeaderGlyph NOTIFY formChanged)
    Q_PROPERTY(QString dateText READ dateText NOTIFY formChanged)

    Q_PROPERTY(bool showsSubjectField READ showsSubjectField NOTIFY formChanged)
    Q_PROPERTY(bool subjectRequired READ subjectRequired NOTIFY formChanged)
    Q_PROPERTY(QVariantList subjectItems READ subjectItems NOTIFY formChanged)
    Q_PROPERTY(int subjectIndex READ subjectIndex NOTIFY formChanged)
    Q_PROPERTY(QString subjectError READ subjectError NOTIFY formChanged)
    // The chosen subject when it is a valid one (empty otherwise), and its display name.
    Q_PROPERTY(QString validSubjectId READ validSubjectId NOTIFY formChanged)
    Q_PROPERTY(QString validSubjectName READ validSubjectName NOTIFY formChanged)

    Q_PROPERTY(bool showsNotes READ showsNotes NOTIFY formChanged)
    Q_PROPERTY(QString notes READ notes WRITE setNotes NOTIFY formChanged)
    Q_PROPERTY(bool notesRequired READ notesRequired NOTIFY formChanged)
    Q_PROPERTY(QString notesError READ notesError NOTIFY formChanged)
    Q_PROPERTY(bool showsDurationChip READ showsDurationChip NOTIFY formChanged)
    Q_PROPERTY(QString durationText READ durationText NOTIFY formChanged)
    Q_PROPERTY(QString durationMinutesText READ durationMinutesText NOTIFY formChanged)

    Q_PROPERTY(bool showsScheduleCard READ showsScheduleCard NOTIFY formChanged)
    Q_PROPERTY(bool scheduled READ isScheduled NOTIFY formChanged)
    Q_PROPERTY(QString scheduleSubtitle READ scheduleSubtitle NOTIFY formChanged)
    Q_PROPERTY(QString scheduleTimeText READ scheduleTimeText NOTIFY formChanged)

    Q_PROPERTY(QVariantList links READ linksJson WRITE setLinksJson NOTIFY formChanged)
    // The attachment rows (saved and staged), in the attachments section's variant form.
    Q_PROPERTY(QVariantList attachments READ attachmentsJson WRITE setAttachmentsJson NOTIFY attachmentsChanged)

    Q_PROPERTY(bool showsStudyPlanBanner READ showsStudyPlanBanner NOTIFY formChanged)
    Q_PROPERTY(bool showsAiButton READ showsAiButton NOTIFY formChanged)

    Q_PROPERTY(bool saving READ isSaving NOTIFY formChanged)
    Q_PROPERTY(bool compact READ compact NOTIFY formChanged)

public:
    static inline const QString kHomework = QStringLiteral("homework");
    static inline const QString kStudyPlan = QStringLiteral("study_plan");
    static constexpr int kNotesMaxLength = 500;
    static constexpr int kMinDuration = 0;
    static constexpr int kMaxDuration = 1440;
    static constexpr qreal kCompactBelowHeight = 600;

    // What the AI chat is opened with from the sheet: the selected subject as chosen (not
    // validated), the prompt and the tool the chat must use.
    struct AiChatArgs {
        std::optional<QString> subjectId;
        QString prompt;
        QString forcedTool;
    };
    using AiChatOpener = std::function<QCoro::Task<void>(QPointer<QObject> context, AiChatArgs args)>;
    // Installs the AI chat page the sheet's AI button opens; the opener completes when the chat
    // page has closed. Without one the entry stores the event and closes the sheet.
    static void setAiChatPage(AiChatOpener opener);

    explicit AddEventPageState(QObject *parent = nullptr);
    ~AddEventPageState() override;

    // Opening: the inputs, then the state's initial values, the subjects and the notification
    // service (not awaited).
    void open(const QDateTime &selectedDate, const std::optional<EventDiary> &eventToEdit = std::nullopt,
        const std::optional<QString> &initialCategory = std::nullopt);
    Q_INVOKABLE void start();

    QDateTime date() const { return m_inputDate; }
    void setDate(const QDateTime &date);
    QVariant eventToEditValue() const;
    void setEventToEditValue(const QVariant &value);
    QString initialCategory() const { return m_initialCategory.value_or(QString()); }
    void setInitialCategory(const QString &category);
    qreal screenHeight() const { return m_screenHeight; }
    void setScreenHeight(qreal height);

    bool editing() const { return m_eventToEdit.has_value(); }
    QString selectedCategory() const { return m_selectedCategory; }
    QColor accentColor() const;
    QVariantList categoryTabs() const;
    bool showsLinkedHeader() const;
    QString linkedHeaderText() const;
    QString linkedHeaderGlyph() const;
    QDateTime selectedDate() const { return m_selectedDate; }
    QString dateText() const;

    bool showsSubjectField() const;
    bool subjectRequired() const;
    QVariantList subjectItems() const;
    int subjectIndex() const;
    QString subjectError() const { return m_subjectError; }
    QString validSubjectId() const { return validatedSubjectId(m_selectedSubjectId).value_or(QString()); }
    QString validSubjectName() const { return resolveSubjectName(validatedSubjectId(m_selectedSubjectId)); }
    std::optional<QString> selectedSubjectId() const { return m_selectedSubjectId; }

    bool showsNotes() const;
    QString notes() const { return m_notes; }
    void setNotes(const QString &notes);
    bool notesRequired() const;
    QString notesError() const { return m_notesError; }
    bool showsDurationChip() const { return m_selectedCategory == kStudyPlan; }
    QString durationText() const;
    std::optional<qint64> durationMinutes() const { return m_durationMinutes; }
    // The duration dialog's starting text: the minutes, or empty.
    QString durationMinutesText() const { return m_durationMinutes ? QString::number(*m_durationMinutes) : QString(); }

    bool showsScheduleCard() const;
    bool isScheduled() const { return m_isScheduled; }
    std::optional<QDateTime> scheduledDateTime() const { return m_scheduledDateTime; }
    QString scheduleSubtitle() const;
    QString scheduleTimeText() const;

    QList<EventLink> links() const { return m_links; }
    void setLinks(const QList<EventLink> &links);
    QVariantList linksJson() const;
    void setLinksJson(const QVariantList &links);

    // Files picked in the sheet and not yet saved with the event.
    QStringList stagedFiles() const { return m_stagedFiles; }
    void setStagedFiles(const QStringList &files) { m_stagedFiles = files; }
    // The attachment rows: the event's saved attachments, then the files staged in the sheet.
    QList<AttachmentEntry> attachments() const { return m_attachments; }
    void setAttachments(const QList<AttachmentEntry> &entries);
    QVariantList attachmentsJson() const { return AttachmentEntry::toVariantList(m_attachments); }
    void setAttachmentsJson(const QVariantList &entries) { setAttachments(AttachmentEntry::fromVariantList(entries)); }

    bool showsStudyPlanBanner() const;
    bool showsAiButton() const { return m_selectedCategory != kStudyPlan; }

    bool isSaving() const { return m_isSaving; }
    bool compact() const { return m_screenHeight > 0 && m_screenHeight < kCompactBelowHeight; }
    // How the sheet closed: none while open or after Cancel.
    std::optional<bool> result() const { return m_result; }

    // The form's rules.
    // The reminder time offered by default: 16:00 of the day; for today after 16:00, now plus an hour.
    static QDateTime defaultScheduleFor(const QDateTime &selectedDate, const QDateTime &now);
    // The trimmed id when it names an offered subject (the stored ones, or the defaults while none
    // are stored), else none.
    std::optional<QString> validatedSubjectId(const std::optional<QString> &id) const;
    // The display name of a subject id; empty when it names none.
    QString resolveSubjectName(const std::optional<QString> &id) const;
    // "Homework - Math"; a category without a subject (or an unnamed one) gives its title alone; an
    // edited study-plan session keeps its own title.
    QString generateTitle() const;
    // A whole number of minutes within 0..1440; none for anything else.
    static std::optional<qint64> parseDuration(const QString &text);

    // User actions.
    Q_INVOKABLE void selectCategory(const QString &key);
    // A value of subjectItems.
    Q_INVOKABLE void selectSubject(const QString &value);
    Q_INVOKABLE void pickDate();
    QCoro::Task<void> selectDate();
    Q_INVOKABLE void setScheduled(bool on);
    QCoro::Task<void> toggleScheduled(bool on);
    Q_INVOKABLE void pickScheduleTime();
    QCoro::Task<void> selectScheduleTime();
    // The duration dialog's text; false (and no change) unless it is a valid duration.
    Q_INVOKABLE bool applyDurationText(const QString &text);
    Q_INVOKABLE void save();
    QCoro::Task<void> saveEvent();
    Q_INVOKABLE void requestDelete();
    QCoro::Task<void> showDeleteConfirmation();
    QCoro::Task<void> deleteEvent();
    Q_INVOKABLE void cancel();

    // The study-plan banner: stores the event, then options, generation, preview and the
    // sessions. Nothing while the sheet is saving or a field fails its check.
    Q_INVOKABLE void openStudyPlanFlow();
    QCoro::Task<void> runStudyPlanFlow();
    // The AI button: stores the event and opens the AI chat with a prompt made of it.
    Q_INVOKABLE void openAiWithPrompt();
    QCoro::Task<void> runAiEntry();
    // The event's title, followed by the notes when there are any.
    QString generateAiPrompt() const;

signals:
    void formChanged();
    void attachmentsChanged();
    // The sheet closes with this value (invalid: no result).
    void closeRequested(const QVariant &result);

private:
    const EventCategoryConfig &config() const;
    void loadSubjects();
    void loadEventData();
    void loadAttachments();
    // Lists the event's stored attachments in place of the rows, after its staged files were committed.
    void showSavedAttachments(const QString &remoteId);
    void updateDefaultSchedule();
    void setSaving(bool saving);
    bool validate();
    void close(const QVariant &result);
    void changed() { emit formChanged(); }
    // Stores the event for one of the AI entries (insert or update) and from then on edits the
    // stored event, so a further entry or Save never creates a second one. Throws on failure.
    // The event as the form describes it: the edited event with the form's changes, or a new one.
    EventDiary formRecord(const QString &title, bool done, const std::optional<QString> &subjectId,
        const std::optional<CloudTimestamp> &reminder, const CloudTimestamp &stamp) const;
    EventDiary storeForEntry(bool done, const CloudTimestamp &stamp);

    QDateTime m_inputDate;
    std::optional<EventDiary> m_eventToEdit;
    std::optional<QString> m_initialCategory;
    qreal m_screenHeight = 0;
    bool m_started = false;

    QString m_selectedCategory = kHomework;
    QDateTime m_selectedDate;
    QString m_notes;
    std::optional<QString> m_selectedSubjectId;
    bool m_isDone = false;
    bool m_isScheduled = false;
    bool m_isImportant = false;
    std::optional<QDateTime> m_scheduledDateTime;
    std::optional<qint64> m_durationMinutes;
    bool m_isSaving = false;
    QList<QVariantMap> m_subjects;
    QStringList m_stagedFiles;
    QList<AttachmentEntry> m_attachments;
    QList<EventLink> m_links;
    QString m_subjectError;
    QString m_notesError;
    std::optional<bool> m_result;
    bool m_closed = false;
};

class AddEventPage {
public:
    static inline const QString kSheetUrl = QStringLiteral("qrc:/Quillora/pages/diary/AddEventPage.qml");
    // Opens the sheet on the date (editing `eventToEdit` when given); true after a save or a
    // delete, none otherwise.
    static QCoro::Task<std::optional<bool>> showAsBottomSheet(QPointer<QObject> context, QDateTime date,
        std::optional<EventDiary> eventToEdit = std::nullopt, std::optional<QString> initialCategory = std::nullopt);
    // The sheet's initial properties (kept out of the coroutine body).
    static QVariantMap sheetProperties(const QDateTime &date, const std::optional<EventDiary> &eventToEdit,
        const std::optional<QString> &initialCategory);
};

Q_DECLARE_METATYPE(EventDiary)
