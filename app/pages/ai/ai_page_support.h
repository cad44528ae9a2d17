#pragma once

#include "models/ai_message.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QVariantMap>

class AppLocalizations;

// What the AI screens share about generated documents and the times they show. Kept apart from
// the screens so that every rule can be checked without a window.
namespace ai_pages {

// The page a generated document opens in.
enum class DocumentViewer { Learning, Exercise, Summary, Plain };

// The message types that are generated documents rather than chat bubbles.
bool isDocumentType(const QString &type);

// A document card of the chat: its title, colour and viewer. Flashcards and mind maps are study
// materials; "learning_materials" and unknown types are a generic document.
struct ChatCardStyle {
    QString title;
    QColor color;
    DocumentViewer viewer;
};
ChatCardStyle chatCardStyle(const AppLocalizations &catalog, const QString &type);

// A document row of the documents page and the tutor page: the type's name when the document
// names no title, its gradient, its icon (Material icon name) and viewer.
struct DocumentStyle {
    QString fallbackTitle;
    QColor from;
    QColor to;
    QString icon;
    DocumentViewer viewer;
};
DocumentStyle documentsPageStyle(const AppLocalizations &catalog, const QString &type);
DocumentStyle tutorDocumentStyle(const AppLocalizations &catalog, const QString &type);

// The title of a document: the metadata's "title", else the "title" of its "learning_materials"
// map, else the fallback. The tutor page trims the titles it reads; the documents page does not.
QString documentTitle(const QVariantMap &metadata, const QString &fallback, bool trimmed);

// True when the chat must fetch the related result before opening the card: the metadata names
// one and lacks the inline content the type's viewer reads.
bool needsRelatedResult(const QString &type, const QVariantMap &metadata);

// "Just now", minutes, hours within the first 24 hours; then by calendar days: "Yesterday <time>",
// days, then the short date and time.
QString chatMessageTime(const AppLocalizations &catalog, const QDateTime &created, const QDateTime &now);
// Calendar days (local dates) since the chat's last change: "Today, <time>", "Yesterday", days,
// then the date.
QString historyUpdateTime(const AppLocalizations &catalog, const QDateTime &updated, const QDateTime &now);
// The short date, " · " and the time of day.
QString tutorDocumentTime(const AppLocalizations &catalog, const QDateTime &created);
// The locale's numeric year-month-day date.
QString shortDate(const AppLocalizations &catalog, const QDate &date);

} // namespace ai_pages
