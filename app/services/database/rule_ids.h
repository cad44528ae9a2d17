#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QtGlobal>

// Ids of the records a rule makes for the account. Two devices that apply the same rule to the
// same inputs give the record the same id, so their writes meet in one record instead of two.
// Each rule has a range of its own, all below the ids taken from the clock (milliseconds, above
// 10^12 since September 2001) and above the small ids early versions of the store counted up:
//
//   10,000,000,000 ..  49,999,999,999  a new file's default periods: the periods of one set share
//                                      id / 16 (it follows from the days of the whole set), and the
//                                      rest is the period's index in the set
//   50,000,000,000 ..  99,999,999,999  the period made to cover a day (from its days)
//  100,000,000,000 .. 899,999,999,999  the school-year rollover's semesters (semesterId)
//  900,000,000,000 .. 999,999,999,999  the period made for a deleted period's records (coverPeriodId)
//
// The first two ranges hold rows a device makes for itself: where the account already holds
// periods, such a row that the student has not touched is this device's own and never goes up.
// (A default set the student confirmed as the region proposed it takes its ids too, and goes up
// as the student's write.)
// Below them, 1,000,000,000 .. 9,999,999,999 holds the records made again for what a student
// entered under a record that yielded to the account's deletion (from the id they replace).
// Periods of every range above are made by a rule, not by the student: where one overlaps a
// period the student made, it is the one that yields. The rollover's semesters are made on the
// student's answer to the new school year, but their days are the rule's: like a default set the
// student confirmed, they yield to a period whose days the student chose, and stand before the
// defaults and the periods made to cover a day. Ids taken from the clock, and the small ids of
// early versions, are the student's.
namespace rule_ids {

inline constexpr qint64 kRemadeBase = 1'000'000'000LL;

inline constexpr qint64 kDefaultPeriodBase = 10'000'000'000LL;
inline constexpr qint64 kFillInPeriodBase = 50'000'000'000LL;
inline constexpr qint64 kSemesterBase = 100'000'000'000LL;
inline constexpr qint64 kCoverPeriodBase = 900'000'000'000LL;
inline constexpr qint64 kClockIdFloor = 1'000'000'000'000LL;
// Ids a default set has room for: a set of at most this many periods.
inline constexpr qint64 kDefaultSetSlots = 16;

// A number in [base, base + span) that follows from `key` alone.
inline qint64 fromKey(const QByteArray &key, qint64 base, qint64 span)
{
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
    quint64 number = 0;
    for (int i = 0; i < 8; ++i)
        number = (number << 8) | quint8(digest.at(i));
    return base + qint64(number % quint64(span));
}

// True for the ids of the periods a device makes for itself (its defaults and its fill-ins).
inline bool isDeviceOwnPeriod(qint64 id)
{
    return id >= kDefaultPeriodBase && id < kSemesterBase;
}

// Who made a period, from its id alone, so every device tells it the same way.
enum class PeriodMaker { student, defaultSet, fillIn, semester, cover };

inline PeriodMaker periodMakerOf(qint64 id)
{
    if (id >= kDefaultPeriodBase && id < kFillInPeriodBase)
        return PeriodMaker::defaultSet;
    if (id >= kFillInPeriodBase && id < kSemesterBase)
        return PeriodMaker::fillIn;
    if (id >= kSemesterBase && id < kCoverPeriodBase)
        return PeriodMaker::semester;
    if (id >= kCoverPeriodBase && id < kClockIdFloor)
        return PeriodMaker::cover;
    return PeriodMaker::student;
}

// The set a default period belongs to: the same number for every period of one set.
inline qint64 defaultSetOf(qint64 id)
{
    return (id - kDefaultPeriodBase) / kDefaultSetSlots;
}

} // namespace rule_ids
