#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class AppLocalizations;

// The school-year rollover. School years start in September: once per calendar year, when every
// term of the past year has ended, the gate page offers to archive the old terms and create the
// two default semesters of the new year. This class decides whether to offer it and does the work;
// it acts on the active profile's database.
class ScholasticYearManager {
public:
    static inline const QString kLastYearCheckKey = QStringLiteral("last_year_check");

    static ScholasticYearManager &instance();

    // From September on, when no answer was recorded this calendar year.
    bool checkNewScholasticYear() const;
    // The calendar allows it and the stored periods call for it: either no active period but some
    // (archived) period exists, or every active period has ended.
    QCoro::Task<bool> shouldShowNewYearConfiguration();
    QCoro::Task<void> archiveCurrentYear();
    // The first semester (1 September to 31 January) and the second (1 February to 30 June) of the
    // school year that starts in `year` (in `year - 1` before September), named from the catalog;
    // a semester whose name an active period already has, or whose first and last day a stored
    // period (archived too) already has, is skipped.
    QCoro::Task<void> createNewYearPeriods(int year, const AppLocalizations &catalog);
    QCoro::Task<void> setLastCheckedYear(int year);
    std::optional<int> getLastCheckedYear() const;

private:
    ScholasticYearManager() = default;
};
