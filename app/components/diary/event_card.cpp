/*
 * Turns an event into the texts, colours and flags that a day card and a month row paint. cardData
 * and calendarItemData gather them into maps whose string keys are the contract with the QML, so a
 * renamed key must change on both sides. Both build on subjectName and subjectColor, which look up
 * the trimmed subject id in the user's maps first and then fall back to the Subject class. Nothing
 * is kept between calls: the result depends on the event, the maps and the catalog passed in.
 */
#include "components/diary/event_card.h"

#include <QRegularExpression>

#include "app_localizations.h"
#include "classes/subject.h"
#include "utils/localized_date_time_format.h"
#include "utils/unbroken_text.h"

namespace {

const QString kSeparator = QStringLiteral(" - ");

// A missing id and an id of spaces both become the empty string, so callers need one isEmpty check
// for "no subject".
QString trimmedKey(const EventDiary &event)
{
    return event.subjectId.value_or(QString()).trimmed();
}

bool hasSubject(const EventDiary &event)
{
    return event.subjectId && !event.subjectId->isEmpty();
}

} // namespace

QString EventCard::subjectName(const EventDiary &event, const SubjectDisplayMaps &subjects, const AppLocalizations &catalog)
{
    const QString key = trimmedKey(event);
    if (key.isEmpty())
        return {};
    // The lookup tests for an entry, not for a non-empty name: once the user's map holds the key,
    // the built-in subject is no longer consulted.
    const auto found = subjects.nameById.constFind(key);
    // A catalog subject reads in the reader's language, whichever language its stored name was
    // written in (another device of the account may run in another language); a name the student
    // gave stays as stored.
    if (found != subjects.nameById.constEnd())
        return localizedSubjectName(catalog, *found, key);
    return Subject::getNameById(key, &catalog);
}

QColor EventCard::subjectColor(const EventDiary &event, const SubjectDisplayMaps &subjects)
{
    const QString key = trimmedKey(event);
    // Opaque grey stands for an event without a subject. It is returned before the lookup, so an
    // empty key reaches neither the map nor Subject.
    if (key.isEmpty())
        return QColor(0xFF9E9E9E);
    const auto found = subjects.colorById.constFind(key);
    // fromRgba takes the top byte as alpha, so the stored number must carry it: 0xFF4CAF50 is
    // opaque, while 0x004CAF50 would be invisible.
    if (found != subjects.colorById.constEnd())
        return QColor::fromRgba(QRgb(*found));
    return QColor::fromRgba(QRgb(Subject::getColorById(key)));
}

QString EventCard::displayTitle(const EventDiary &event, const SubjectDisplayMaps &subjects, const AppLocalizations &catalog)
{
    const QString category = EventDiary::getCategoryTitle(catalog, event.category);
    const QString name = subjectName(event, subjects, catalog);
    // A subject that names nothing (a blank or unknown id) leaves the category alone, never a
    // dangling separator.
    if (name.isEmpty())
        return category;
    // A study session puts the subject first; the other categories lead with the category.
    if (event.category == QLatin1String("study_plan"))
        return name + kSeparator + category;
    return category + kSeparator + name;
}

// Tells the card that displayNotes fell back to its placeholder. The study session condition is
// the same in both methods and must change in both together.
bool EventCard::showsNoNotes(const EventDiary &event)
{
    if (event.category == QLatin1String("study_plan") && event.title && !event.title->isEmpty())
        return false;
    return event.notes.isEmpty();
}

QString EventCard::displayNotes(const EventDiary &event, const AppLocalizations &catalog)
{
    // The card shows two lines: a blank line (a study session's title, an empty line, then its
    // note) would fill the second with nothing but the ellipsis.
    static const QRegularExpression blankLines(QStringLiteral("\\n(\\s*\\n)+"));
    // Trimming first removes blank lines at both ends, so the pattern meets just those between
    // lines: "Algebra\n\n  \nPage 12" becomes "Algebra\nPage 12". The work is done on a copy; the
    // event's own notes stay as they are.
    const QString notes = event.notes.trimmed().replace(blankLines, QStringLiteral("\n"));
    if (event.category == QLatin1String("study_plan") && event.title && !event.title->isEmpty())
        return notes.isEmpty() ? *event.title : notes;
    return event.notes.isEmpty() ? catalog.eventNoNotes() : notes;
}

QColor EventCard::accentColor(const EventDiary &event, const SubjectDisplayMaps &subjects)
{
    if (hasSubject(event))
        return subjectColor(event, subjects);
    return QColor::fromRgba(QRgb(EventDiary::getCategoryConfig(event.category).color));
}

QVariantMap EventCard::cardData(const EventDiary &event, const SubjectDisplayMaps &subjects, const AppLocalizations &catalog)
{
    // Read once for the whole map. The chip follows the active flag alone, but its text also needs
    // a date, so an active reminder without a date gives a chip with empty text.
    const std::optional<QDateTime> reminder = event.localNotificationDate();
    return {
        {QStringLiteral("id"), event.id.value_or(QString())},
        {QStringLiteral("title"), displayTitle(event, subjects, catalog)},
        {QStringLiteral("notes"), displayNotes(event, catalog)},
        {QStringLiteral("noNotes"), showsNoNotes(event)},
        {QStringLiteral("accent"), accentColor(event, subjects)},
        {QStringLiteral("done"), event.done},
        {QStringLiteral("durationText"), event.duration ? unbrokenText(catalog.eventDurationMinutes(int(*event.duration))) : QString()},
        {QStringLiteral("hasReminderChip"), event.localNotificationActive},
        {QStringLiteral("reminderText"), event.localNotificationActive && reminder
                ? LocalizedDateTimeFormat::formatTime(catalog, *reminder) : QString()},
        {QStringLiteral("hasAttachments"), event.hasAttachments},
        {QStringLiteral("hasLinks"), !event.links.isEmpty()},
        {QStringLiteral("hasSubject"), !trimmedKey(event).isEmpty()},
        {QStringLiteral("hasDocuments"), event.hasTutorAiDocuments},
    };
}

// Unlike displayTitle, this keeps the category first for a study session too, so the month row
// reads "Study plan - Math" where the card reads "Math - Study plan".
QString EventCard::calendarItemTitle(const EventDiary &event, const SubjectDisplayMaps &subjects, const AppLocalizations &catalog)
{
    const QString category = EventDiary::getCategoryTitle(catalog, event.category);
    const QString name = subjectName(event, subjects, catalog);
    return name.isEmpty() ? category : category + kSeparator + name;
}

QString EventCard::calendarItemTime(const EventDiary &event, const AppLocalizations &catalog)
{
    const std::optional<QDateTime> reminder = event.localNotificationDate();
    return reminder ? LocalizedDateTimeFormat::formatTime(catalog, *reminder) : QString();
}

// The colour comes from subjectColor, not accentColor: an event without a subject gets the grey
// here, not its category's colour.
QVariantMap EventCard::calendarItemData(const EventDiary &event, const SubjectDisplayMaps &subjects, const AppLocalizations &catalog)
{
    return {
        {QStringLiteral("id"), event.id.value_or(QString())},
        {QStringLiteral("title"), calendarItemTitle(event, subjects, catalog)},
        {QStringLiteral("time"), calendarItemTime(event, catalog)},
        {QStringLiteral("color"), subjectColor(event, subjects)},
    };
}
