/*
 * Turns a message's type, metadata and times into what the AI screens show: label, colours, icon,
 * viewer, title and age. The functions keep no state; the catalog supplies the wording and the
 * caller passes the current time where an age is needed, so one moment can serve a whole list.
 * Types are matched by exact text, and an unknown one gets the generic label and the plain viewer.
 * Ages of a day or more are counted in local calendar days, not in blocks of 24 hours.
 */
#include "pages/ai/ai_page_support.h"

#include "app_localizations.h"
#include "services/ai/ai_chat_service.h"
#include "utils/localized_date_time_format.h"

namespace ai_pages {

namespace {

// These texts are compared with stored message types, case included. "flashcards", "mind_map" and
// "learning_materials" also serve as metadata keys below, so changing one affects both uses.
const QString kFlashcards = QStringLiteral("flashcards");
const QString kMindmap = QStringLiteral("mindmap");
const QString kMindMapUnderscore = QStringLiteral("mind_map");
const QString kExercise = QStringLiteral("exercise");
const QString kSummary = QStringLiteral("summary");
const QString kLearningMaterials = QStringLiteral("learning_materials");

bool hasKey(const QVariantMap &map, const QString &key)
{
    return map.contains(key);
}

// A metadata value read as text the way a title is shown; maps and lists give nothing.
QString textOf(const QVariant &value)
{
    // A key missing from the metadata arrives here as an invalid variant and, like a null, counts
    // as no title.
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::QVariantMap:
    case QMetaType::QVariantList:
    // Needs its own case because QVariant turns a string list of one entry into that entry, which
    // would then pass for a title.
    case QMetaType::QStringList:
        return QString();
    default:
        // Simple values are accepted too: a title stored as the number 42 reads "42".
        return value.toString();
    }
}

} // namespace

bool isDocumentType(const QString &type)
{
    return AiChatService::documentTypes().contains(type);
}

ChatCardStyle chatCardStyle(const AppLocalizations &catalog, const QString &type)
{
    // Both spellings of the mind map share the card of the flashcards, since one viewer shows them
    // all.
    if (type == kFlashcards || type == kMindmap || type == kMindMapUnderscore)
        return {catalog.aiStudyMaterials(), QColor(0xFF009688), DocumentViewer::Learning};
    if (type == kExercise)
        return {catalog.aiExercise(), QColor(0xFFFF9800), DocumentViewer::Exercise};
    if (type == kSummary)
        return {catalog.aiSummary(), QColor(0xFF4CAF50), DocumentViewer::Summary};
    return {catalog.aiGeneratedDocument(), QColor(0xFF9E9E9E), DocumentViewer::Plain};
}

// The values are given by position and must follow the member order of DocumentStyle: label, two
// gradient colours, icon name, viewer. The label doubles as the title of a document that has none.
DocumentStyle documentsPageStyle(const AppLocalizations &catalog, const QString &type)
{
    if (type == kFlashcards)
        return {catalog.aiFlashcards(), QColor(0xFF2196F3), QColor(0xFF40C4FF), QStringLiteral("style"), DocumentViewer::Learning};
    if (type == kMindmap)
        return {catalog.aiMindMap(), QColor(0xFF9C27B0), QColor(0xFF7C4DFF), QStringLiteral("account_tree"), DocumentViewer::Learning};
    if (type == kExercise)
        return {catalog.aiExercise(), QColor(0xFFFF9800), QColor(0xFFFF6E40), QStringLiteral("calculate"), DocumentViewer::Exercise};
    if (type == kSummary)
        return {catalog.aiSummary(), QColor(0xFF4CAF50), QColor(0xFF8BC34A), QStringLiteral("summarize"), DocumentViewer::Summary};
    return {catalog.aiGeneratedDocument(), QColor(0xFF9E9E9E), QColor(0xFF607D8B), QStringLiteral("description"), DocumentViewer::Plain};
}

// Of the three style functions only this one has a case for "learning_materials". Each keeps its
// own list of types and colours, so a new type has to be added to each one separately.
DocumentStyle tutorDocumentStyle(const AppLocalizations &catalog, const QString &type)
{
    if (type == kFlashcards)
        return {catalog.aiFlashcards(), QColor(0xFF2196F3), QColor(0xFF03A9F4), QStringLiteral("style"), DocumentViewer::Learning};
    if (type == kMindmap || type == kMindMapUnderscore)
        return {catalog.aiMindMap(), QColor(0xFF9C27B0), QColor(0xFF673AB7), QStringLiteral("account_tree"), DocumentViewer::Learning};
    if (type == kLearningMaterials)
        return {catalog.aiStudyMaterials(), QColor(0xFF009688), QColor(0xFF1DE9B6), QStringLiteral("school"), DocumentViewer::Learning};
    if (type == kExercise)
        return {catalog.aiExercise(), QColor(0xFFFF9800), QColor(0xFFFF5722), QStringLiteral("calculate"), DocumentViewer::Exercise};
    if (type == kSummary)
        return {catalog.aiSummary(), QColor(0xFF4CAF50), QColor(0xFF8BC34A), QStringLiteral("summarize"), DocumentViewer::Summary};
    return {catalog.aiGeneratedDocument(), QColor(0xFF9E9E9E), QColor(0xFF757575), QStringLiteral("description"), DocumentViewer::Plain};
}

// Looks in three places in turn: the metadata's own title, the title inside its learning
// materials, then the fallback.
QString documentTitle(const QVariantMap &metadata, const QString &fallback, bool trimmed)
{
    // Trimming decides what counts as empty: a title of two spaces is passed over when `trimmed`
    // is set, and is returned as it stands when it is not.
    const auto cleaned = [trimmed](const QString &text) { return trimmed ? text.trimmed() : text; };
    const QString own = cleaned(textOf(metadata.value(QStringLiteral("title"))));
    if (!own.isEmpty())
        return own;
    const QVariant materials = metadata.value(kLearningMaterials);
    // Only a map can hold an inner title; a text or a list under this key is skipped.
    if (materials.typeId() == QMetaType::QVariantMap) {
        const QString inner = cleaned(textOf(materials.toMap().value(QStringLiteral("title"))));
        if (!inner.isEmpty())
            return inner;
    }
    return fallback;
}

// True when the metadata names a related result but lacks the content its type is shown from. Only
// the presence of keys is tested: an exercise with "relatedResultId" alone gives true, and adding
// "steps", even with a null value, gives false.
bool needsRelatedResult(const QString &type, const QVariantMap &metadata)
{
    if (!hasKey(metadata, QStringLiteral("relatedResultId")))
        return false;
    if (type == kExercise)
        return !hasKey(metadata, QStringLiteral("steps"));
    if (type == kFlashcards)
        return !hasKey(metadata, kFlashcards) && !hasKey(metadata, kLearningMaterials);
    // The map is looked for under "mind_map" for both spellings of the type.
    if (type == kMindmap || type == kMindMapUnderscore)
        return !hasKey(metadata, kMindMapUnderscore) && !hasKey(metadata, kLearningMaterials);
    if (type == kLearningMaterials)
        return !hasKey(metadata, kLearningMaterials);
    // Either part is enough for a summary to count as complete.
    if (type == kSummary)
        return !hasKey(metadata, QStringLiteral("sections")) && !hasKey(metadata, QStringLiteral("introduction"));
    return false;
}

QString shortDate(const AppLocalizations &catalog, const QDate &date)
{
    const QString locale = catalog.localeCode();
    return LocalizedDateTimeFormat::formatDate(locale, QStringLiteral("yMd"), date);
}

QString chatMessageTime(const AppLocalizations &catalog, const QDateTime &created, const QDateTime &now)
{
    // The divisions below drop the remainder: 90 seconds are 1 minute and 3599 seconds are 59.
    const qint64 seconds = created.secsTo(now);
    const qint64 minutes = seconds / 60;
    const qint64 hours = minutes / 60;
    const qint64 days = hours / 24;
    // Also catches a message stamped ahead of this device's clock, whose negative difference stays
    // below 1.
    if (minutes < 1)
        return catalog.aiJustNow();
    if (hours < 1)
        return catalog.aiMinutesAgo(int(minutes));
    const QDateTime local = created.toLocalTime();
    // Past the first day the label names days, which are counted as calendar days: a message of
    // 20:44 read at 02:44 two dates later is two days old, not "yesterday". A day of 25 hours
    // (clocks turned back) can hold a whole day's elapsed time: it still reads in hours.
    const qint64 calendarDays = local.date().daysTo(now.toLocalTime().date());
    // A message of 20:44 read at 02:44 the next morning has crossed a date, but `days` is still 0,
    // so it reads as 6 hours ago.
    if (days < 1 || calendarDays < 1)
        return catalog.aiHoursAgo(int(hours));
    // Reached only after 24 full hours: 10:00 read at 11:00 the next day is yesterday's.
    if (calendarDays == 1)
        return catalog.aiYesterdayAt(LocalizedDateTimeFormat::formatTime(catalog, local));
    // Two to six days are counted; from the seventh the date is written out, because a weekday's
    // distance no longer helps.
    if (calendarDays < 7)
        return catalog.aiDaysAgo(int(calendarDays));
    return shortDate(catalog, local.date()) + QLatin1Char(' ') + LocalizedDateTimeFormat::formatTime(catalog, local);
}

QString historyUpdateTime(const AppLocalizations &catalog, const QDateTime &updated, const QDateTime &now)
{
    const QDateTime local = updated.toLocalTime();
    // Calendar days between the two local dates: a chat of 20:44 read after midnight is
    // yesterday's, however few hours ago it was. A change stamped a little ahead of this
    // device's clock still reads as today.
    const qint64 days = local.date().daysTo(now.toLocalTime().date());
    if (days <= 0)
        return catalog.aiTodayAt(LocalizedDateTimeFormat::formatTime(catalog, local));
    // Unlike chatMessageTime(), no time of day is added here, and the date below stands alone too.
    if (days == 1)
        return catalog.aiYesterday();
    if (days < 7)
        return catalog.aiDaysAgo(int(days));
    return shortDate(catalog, local.date());
}

// Gives the date and time themselves rather than an age, so the label needs no current time and
// does not go stale while it is shown.
QString tutorDocumentTime(const AppLocalizations &catalog, const QDateTime &created)
{
    const QDateTime local = created.toLocalTime();
    return shortDate(catalog, local.date()) + QStringLiteral(" · ") + LocalizedDateTimeFormat::formatTime(catalog, local);
}

} // namespace ai_pages
