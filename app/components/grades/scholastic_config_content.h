#pragma once

#include "classes/scholastic_period.h"
#include "models/grade_system.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QVariantList>
#include <optional>
#include <QtQml/qqmlregistration.h>

class AppLocalizations;
class Locale;
struct SheetOptions;

// The school-year set-up: how a year is cut into periods and which scales are suggested.
namespace scholastic_config {

// "university", "università" or "universita", trimmed and in any case.
bool isUniversityLevel(const QString &schoolLevel);

// The school year holding `now` (by the locale's calendar) cut into `count` periods named for the
// count ("Full year", "Semester n", "Trimester n", "Period n"), without ids, on `system`.
QList<ScholasticPeriod> generatePeriods(const Locale &locale, int count, GradeSystem system, const QDateTime &now,
    const AppLocalizations &catalog);

// The quick-pick scales of a locale: the country's usual ones, then the selected scale when it is
// not among them; more than four are cut to the first three plus the selected one.
QList<GradeSystem> recommendedSystems(const Locale &locale, const QString &schoolLevel, GradeSystem selected);

// True when two of the periods share a day.
bool anyOverlap(const QList<ScholasticPeriod> &periods);

// How the list of all scales is framed wherever it opens (the school-year set-up, the scale sheet
// of the settings): a card 12 from the window's sides and bottom, as the settings' scale sheet is,
// as high as its list; the list keeps to three quarters of the window and scrolls beyond.
SheetOptions allSystemsSheetOptions();

} // namespace scholastic_config

// The school-year form: period count chips, one card per period with its dates, the quick-pick
// scales and the list of all scales. Every change of the periods or the scale is reported through
// configChanged. ScholasticConfigContent.qml lays it out.
class ScholasticConfigContentState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString schoolLevel READ schoolLevel WRITE setSchoolLevel NOTIFY schoolLevelChanged)
    Q_PROPERTY(int periodCount READ periodCount NOTIFY periodsChanged)
    Q_PROPERTY(QVariantList periods READ periodRows NOTIFY periodsChanged)
    Q_PROPERTY(QString selectedSystem READ selectedSystemName NOTIFY systemChanged)
    Q_PROPERTY(QVariantList quickPicks READ quickPicks NOTIFY systemChanged)
    // The selected scale's card among the quick picks (-1 when it has none): the row shows it.
    Q_PROPERTY(int selectedQuickPick READ selectedQuickPick NOTIFY systemChanged)
public:
    // The range the date pickers offer.
    static inline const QDate kFirstPickable = QDate(2000, 1, 1);
    static inline const QDate kLastPickable = QDate(2100, 1, 1);
    static inline const QString kAllSystemsSheetUrl =
        QStringLiteral("qrc:/Quillora/components/grades/GradeSystemPickerSheet.qml");

    explicit ScholasticConfigContentState(QObject *parent = nullptr);

    QString schoolLevel() const { return m_schoolLevel; }
    void setSchoolLevel(const QString &level);
    int periodCount() const { return m_periodCount; }
    const QList<ScholasticPeriod> &periods() const { return m_periods; }
    GradeSystem selectedSystem() const { return m_selected; }
    QString selectedSystemName() const { return m_selected.name(); }
    // Per card: "name", "subtitle" (the days without year, grade_formats::shortDate: "09/01 - 01/30"
    // in American English), "fromText", "toText" (grade_formats::numericDate),
    // "startEditable" (only the first period's start can move).
    QVariantList periodRows() const;
    // Per quick-pick card: "system" (code), "name", "range", "passing", "selected".
    QVariantList quickPicks() const;
    int selectedQuickPick() const;
    QList<GradeSystem> recommended() const;
    // True while the periods (their count and days) and the scale are those applyLocaleDefaults
    // proposed: the region's default school year, untouched (changes undone count as none).
    bool showsProposal() const;

    // The locale's scale, period count and periods; only the first call acts.
    Q_INVOKABLE void applyLocaleDefaults();
    // A period-count chip: the periods are computed again and earlier date changes are dropped.
    Q_INVOKABLE void selectPeriodCount(int count);
    Q_INVOKABLE void selectSystem(const QString &code);
    // A picked first day of period `index`; false (with a warning) when it lies after its last day.
    bool updateStartDate(int index, const QDate &picked);
    // A picked last day of period `index`; the next period then starts the day after.
    bool updateEndDate(int index, const QDate &picked);

    Q_INVOKABLE void pickStart(int index);
    Q_INVOKABLE void pickEnd(int index);
    Q_INVOKABLE void showAllSystems();
    QCoro::Task<void> pickStartDate(int index);
    QCoro::Task<void> pickEndDate(int index);
    QCoro::Task<void> showAllGradeSystemsPicker();

    // Rows of the all-scales sheet: "system", "name", "detail", "selected".
    static QVariantList allSystemRows(const QString &selectedCode);

signals:
    void schoolLevelChanged();
    void periodsChanged();
    void systemChanged();
    void configChanged(const QList<ScholasticPeriod> &periods, GradeSystem system);

private:
    void generatePeriods();
    void report();

    QString m_schoolLevel;
    int m_periodCount = 2;
    GradeSystem m_selected = GradeSystem::decimal10;
    QList<ScholasticPeriod> m_periods;
    bool m_defaultsApplied = false;
    QList<ScholasticPeriod> m_proposedPeriods;
    std::optional<GradeSystem> m_proposedSystem;
};
