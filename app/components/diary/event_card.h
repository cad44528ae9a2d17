#pragma once

#include "classes/event_diary.h"
#include "services/database/subject_catalog_matcher.h"

#include <QColor>
#include <QString>
#include <QVariantMap>

class AppLocalizations;

// What an event card of the day view and an event row of the month page show. The cards ignore
// the stored title: they build theirs from the category and the subject.
class EventCard {
public:
    // The subject's name: the user's name for its trimmed key, else the built-in subject's, else empty.
    static QString subjectName(const EventDiary &event, const SubjectDisplayMaps &subjects, const AppLocalizations &catalog);
    static QColor subjectColor(const EventDiary &event, const SubjectDisplayMaps &subjects);
    // "Homework - Math"; a study session reads "Math - Study plan"; without a subject name (none, a
    // blank or an unknown id): the category alone.
    static QString displayTitle(const EventDiary &event, const SubjectDisplayMaps &subjects, const AppLocalizations &catalog);
    // The notes; a study session without notes shows its title; otherwise "No notes".
    static QString displayNotes(const EventDiary &event, const AppLocalizations &catalog);
    static bool showsNoNotes(const EventDiary &event);
    // The subject colour when the event has a subject, else the category colour.
    static QColor accentColor(const EventDiary &event, const SubjectDisplayMaps &subjects);
    // Everything the card's QML paints: title, notes, noNotes, accent, done, durationText,
    // reminderText, hasReminderChip, hasAttachments, hasLinks, hasSubject, hasDocuments.
    static QVariantMap cardData(const EventDiary &event, const SubjectDisplayMaps &subjects, const AppLocalizations &catalog);

    // The month page's row: "Homework - Math", the reminder's time (empty without one), the colour.
    static QString calendarItemTitle(const EventDiary &event, const SubjectDisplayMaps &subjects, const AppLocalizations &catalog);
    static QString calendarItemTime(const EventDiary &event, const AppLocalizations &catalog);
    static QVariantMap calendarItemData(const EventDiary &event, const SubjectDisplayMaps &subjects, const AppLocalizations &catalog);
};
