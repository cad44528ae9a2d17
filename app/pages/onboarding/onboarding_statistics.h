#pragma once

#include <QList>
#include <QString>
#include <QVariantMap>

class AppLocalizations;

// The fixed figures the onboarding shows: per school level, per subject (a fixed table, else
// figures derived from a stable hash of the subject id, so a subject always shows the same
// numbers) and the testimonials of the reviews page.
namespace OnboardingStatistics {

struct SchoolLevelStyle {
    QString code;
    quint32 color;
};

// The six school levels in the order the level page lists them, with their colours.
const QList<SchoolLevelStyle> &schoolLevels();
// The colour of a level code; #667EEA for an unknown one.
quint32 colorForLevel(const QString &level);

// 30-bit string hash over the UTF-16 code units; never 0.
quint32 stableHash(const QString &text);

// {"percentage", "improvement", "title", "description"}; an unknown level reads as "other".
QVariantMap getStatisticsForLevel(const QString &level, const AppLocalizations &catalog);
// {"percentage", "improvement", "subjectName", "description"}.
QVariantMap getStatisticsForSubject(const QString &subjectId, const AppLocalizations &catalog,
                                    const QString &subjectName);
// The short level label shown on a testimonial card ("Student" for an unknown level).
QString schoolLevelLabel(const QString &level, const AppLocalizations &catalog);
// Five cards: {"name", "initials", "schoolLevel", "rating", "text", "color"}; the authors' names
// follow the catalog's language.
QList<QVariantMap> getTestimonialsForLevel(const QString &level, const AppLocalizations &catalog);

} // namespace OnboardingStatistics
