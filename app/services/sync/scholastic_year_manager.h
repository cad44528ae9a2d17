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
    // school year that starts in `year` (in `year - 1` before September), named from the catalog,
    // for the profile `profileId` (whose database is the active one). Their ids are semesterId's,
    // so two devices of the account that make the same school year write the same two records.
    // A semester that is stored already (its id, or its first and last day, archived too), or
    // whose name an active period already has, is skipped.
    QCoro::Task<void> createNewYearPeriods(int year, const AppLocalizations &catalog, QString profileId);
    // The id of the rollover's semester `index` (0 first, 1 second) of the school year starting in
    // `startYear` for the profile: 10^11 + (a number from the profile id) * 10^5 + startYear * 10
    // + index, below 10^12. Ids made from the clock are times in milliseconds above that (after
    // 2001), so these never meet a new local id, and the ids the store made before stay as they
    // are.
    static qint64 semesterId(const QString &profileId, int startYear, int index);
    QCoro::Task<void> setLastCheckedYear(int year);
    std::optional<int> getLastCheckedYear() const;

private:
    ScholasticYearManager() = default;
};
