#include "app_localizations.h"
#include "services/database/local_database_service.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDb)

namespace {

struct SeedSubject {
    int id;
    QString (AppLocalizations::*name)() const;
    const char *iconName;
    qint64 color;
};

// The 25 catalog subjects as a new database receives them: seed id, name message, icon, colour.
const SeedSubject kSeed[] = {
    {1, &AppLocalizations::defaultSubjectMath, "calculate", 0xFFE53935},
    {2, &AppLocalizations::languageItalian, "menu_book", 0xFF43A047},
    {3, &AppLocalizations::defaultSubjectHistory, "history_edu", 0xFFFB8C00},
    {4, &AppLocalizations::languageEnglish, "language", 0xFF1E88E5},
    {5, &AppLocalizations::defaultSubjectScience, "science", 0xFF8E24AA},
    {6, &AppLocalizations::defaultSubjectGeography, "public", 0xFF00ACC1},
    {7, &AppLocalizations::defaultSubjectArt, "palette", 0xFFD81B60},
    {8, &AppLocalizations::defaultSubjectMusic, "music_note", 0xFF5E35B1},
    {9, &AppLocalizations::defaultSubjectPe, "sports_soccer", 0xFF6D4C41},
    {10, &AppLocalizations::defaultSubjectTech, "computer", 0xFF546E7A},
    {11, &AppLocalizations::defaultSubjectBiology, "biotech", 0xFF689F38},
    {12, &AppLocalizations::defaultSubjectChemistry, "science", 0xFF303F9F},
    {13, &AppLocalizations::defaultSubjectLaw, "gavel", 0xFFF57C00},
    {14, &AppLocalizations::defaultSubjectEconomy, "attach_money", 0xFF388E3C},
    {15, &AppLocalizations::defaultSubjectElectronics, "electrical_services", 0xFF1976D2},
    {16, &AppLocalizations::defaultSubjectElectrotechnics, "flash_on", 0xFFFBC02D},
    {17, &AppLocalizations::defaultSubjectPhilosophy, "psychology", 0xFF1B5E20},
    {18, &AppLocalizations::defaultSubjectPhysics, "functions", 0xFF00796B},
    {19, &AppLocalizations::languageFrench, "translate", 0xFFC2185B},
    {20, &AppLocalizations::defaultSubjectGreek, "account_balance", 0xFF5D4037},
    {21, &AppLocalizations::defaultSubjectInformatics, "computer", 0xFF0097A7},
    {22, &AppLocalizations::defaultSubjectLatin, "history_edu", 0xFF4E342E},
    {23, &AppLocalizations::languagePortuguese, "translate", 0xFFAFB42B},
    {24, &AppLocalizations::languageSpanish, "translate", 0xFFE91E63},
    {25, &AppLocalizations::languageGerman, "translate", 0xFFFBC02D},
};

} // namespace

void LocalDatabaseService::insertDefaultSubjects(const QSqlDatabase &db)
{
    const AppLocalizations &cat = l10n();
    for (const SeedSubject &seed : kSeed) {
        const QString name = (cat.*seed.name)();
        try {
            sql::insert(db, QStringLiteral("subjects"),
                {{QStringLiteral("id"), seed.id},
                 {QStringLiteral("subject"), name},
                 {QStringLiteral("color"), seed.color},
                 {QStringLiteral("weight"), 1},
                 {QStringLiteral("iconName"), QString::fromLatin1(seed.iconName)}});
        } catch (const DatabaseError &) {
            qCDebug(lcDb).noquote() << "Materia già esistente: " + name;
        }
    }
}
