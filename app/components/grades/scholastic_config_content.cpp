/*
 * Proposes the periods of a school year together with a grading scale, and lets the user change
 * both. The free functions work out periods, recommendations and overlaps from their arguments,
 * while ScholasticConfigContentState holds the selected scale, the period count and the periods.
 * applyLocaleDefaults makes the first proposal; the select and update methods then change it, and
 * an accepted change emits its own signal first and configChanged after it, through report. The
 * picker coroutines pass their results to those same methods, so the checks on a choice stay in
 * one place.
 */
#include "components/grades/scholastic_config_content.h"

#include "utils/ui/ui_texts.h"

#include "components/common/app_toast.h"
#include "components/kit/picker_dialogs.h"
#include "components/kit/sheet_host.h"
#include "l10n_qml.h"
#include "platform/clock/clock.h"
#include "models/grade_system_defaults.h"
#include "utils/locale_codes.h"
#include "utils/school_year_calendar.h"
#include "components/grades/grade_formats.h"

#include <algorithm>

using quillora::platform::Clock;

namespace scholastic_config {

bool isUniversityLevel(const QString &schoolLevel)
{
    // Trimming and lowercasing come first, so the comparisons need only lowercase spellings. The
    // accented one goes through fromUtf8 because a Latin-1 string would read its UTF-8 bytes as
    // separate characters.
    const QString level = schoolLevel.trimmed().toLower();
    return level == QLatin1String("university") || level == QString::fromUtf8("università")
        || level == QLatin1String("universita");
}

// The requested count picks the wording of the names, while the split decides the dates and how
// many periods come out. The periods all start with the same scale. The current time is a
// parameter, so the result does not depend on a clock read in here.
QList<ScholasticPeriod> generatePeriods(const Locale &locale, int count, GradeSystem system, const QDateTime &now,
    const AppLocalizations &catalog)
{
    const auto ranges = SchoolYearDefaults::forLocale(locale).splitInto(count, now);
    QList<ScholasticPeriod> periods;
    for (int i = 0; i < ranges.size(); ++i) {
        const int number = i + 1;
        ScholasticPeriod period;
        switch (count) {
        case 1:
            period.name = catalog.onboardingPeriodSingleYear();
            break;
        case 2:
            period.name = catalog.onboardingPeriodQuadrimester(number);
            break;
        case 3:
            period.name = catalog.onboardingPeriodTrimester(number);
            break;
        default:
            period.name = catalog.onboardingPeriodGeneric(number);
            break;
        }
        period.from = ranges.at(i).first;
        period.to = ranges.at(i).second;
        period.gradeSystem = system;
        periods << period;
    }
    return periods;
}

// Builds a short list of scales that always contains the selected one. A country with a row in the
// table wins over the language, so Italian in Switzerland gets the Swiss list; Italian with a
// country that has no row gets the Italian one. Other locales start from their default scale.
QList<GradeSystem> recommendedSystems(const Locale &locale, const QString &schoolLevel, GradeSystem selected)
{
    using G = GradeSystem;
    const QString country = LocaleCodes::countryOf(locale).trimmed().toUpper();
    const QString language = LocaleCodes::languageOf(locale).toLower();
    static const QList<QPair<QString, QList<G>>> byCountry = {
        {QStringLiteral("FR"), {G::decimal20, G::percentage, G::letters}},
        {QStringLiteral("CH"), {G::swiss6, G::percentage, G::letters}},
        {QStringLiteral("DE"), {G::germany6, G::percentage, G::letters}},
        {QStringLiteral("AT"), {G::austria5, G::percentage, G::letters}},
        {QStringLiteral("NL"), {G::decimal10, G::percentage, G::letters}},
        {QStringLiteral("ES"), {G::decimal10_0to10, G::percentage, G::letters}},
        {QStringLiteral("PT"), {G::decimal20, G::decimal10_0to10, G::percentage, G::letters}},
        {QStringLiteral("BR"), {G::decimal10_0to10, G::percentage, G::letters}},
        {QStringLiteral("TR"), {G::percentage50, G::percentage, G::letters}},
        {QStringLiteral("RU"), {G::russia5, G::percentage, G::letters}},
        {QStringLiteral("JP"), {G::japan5, G::letters, G::percentage}},
    };
    QList<G> suggested;
    const auto row = std::find_if(byCountry.cbegin(), byCountry.cend(), [&](const auto &r) { return r.first == country; });
    // Italy has no row in the table because its list depends on the school level: the university
    // scale goes in front only at that level.
    if (country == QLatin1String("IT") || (row == byCountry.cend() && language == QLatin1String("it"))) {
        if (isUniversityLevel(schoolLevel))
            suggested << G::decimal30;
        suggested << G::decimal10 << G::percentage << G::letters;
    } else if (row != byCountry.cend()) {
        suggested = row->second;
    } else {
        suggested = {GradeSystemDefaults::defaultForLocale(locale, schoolLevel), G::percentage, G::letters};
    }

    // The locale's default may be percentage or letters itself, so repeated entries are dropped
    // and the first position is kept.
    QList<G> list;
    for (const G &system : suggested)
        if (!list.contains(system))
            list << system;
    if (!list.contains(selected))
        list << selected;
    // At most four scales remain, and the selected one takes the last place. An Italian university
    // list of decimal30, decimal10, percentage and letters with decimal20 selected becomes
    // decimal30, decimal10, percentage, decimal20.
    if (list.size() > 4) {
        list = list.mid(0, 3);
        if (!list.contains(selected))
            list << selected;
    }
    return list;
}

// Compares each pair once, so the periods may come in any order.
bool anyOverlap(const QList<ScholasticPeriod> &periods)
{
    for (int i = 0; i < periods.size(); ++i) {
        for (int j = i + 1; j < periods.size(); ++j) {
            const QDate aFrom = periods.at(i).from.date(), aTo = periods.at(i).to.date();
            const QDate bFrom = periods.at(j).from.date(), bTo = periods.at(j).to.date();
            // Both ends belong to a period, so two periods that share a single day overlap, while
            // one starting the day after the other ends does not. Times of day are ignored.
            if (aFrom <= bTo && bFrom <= aTo)
                return true;
        }
    }
    return false;
}

SheetOptions allSystemsSheetOptions()
{
    return SheetOptions::fitted(12);
}

} // namespace scholastic_config

namespace {

using ui_texts::texts;

// The locale is derived from the language of the loaded texts, so the defaults and the
// recommendations follow the language shown.
Locale effectiveLocale()
{
    return GradeSystemDefaults::effectiveLocale(texts().localeCode());
}

QString rangeLabel(GradeSystem system)
{
    return texts().gradeSystemRange(system.minLabel(), system.maxLabel());
}

QString passingLabel(GradeSystem system)
{
    return texts().gradeSystemPassing(system.passingLabel());
}

} // namespace

ScholasticConfigContentState::ScholasticConfigContentState(QObject *parent)
    : QObject(parent)
{
}

void ScholasticConfigContentState::setSchoolLevel(const QString &level)
{
    if (level == m_schoolLevel)
        return;
    m_schoolLevel = level;
    emit schoolLevelChanged();
    // The recommended scales are computed from the school level, so they can change although the
    // selected scale stays the same.
    emit systemChanged();
}

QVariantList ScholasticConfigContentState::periodRows() const
{
    const QString locale = texts().localeCode();
    QVariantList rows;
    for (int i = 0; i < m_periods.size(); ++i) {
        const ScholasticPeriod &period = m_periods.at(i);
        // Only the first period's start is editable, matching the index check in updateStartDate;
        // a later start is moved by updateEndDate when the period before it gets a new end.
        rows << QVariantMap{
            {QStringLiteral("name"), period.name},
            {QStringLiteral("subtitle"), grade_formats::shortDate(locale, period.from.date())
                    + QStringLiteral(" - ") + grade_formats::shortDate(locale, period.to.date())},
            {QStringLiteral("fromText"), grade_formats::numericDate(locale, period.from.date())},
            {QStringLiteral("toText"), grade_formats::numericDate(locale, period.to.date())},
            {QStringLiteral("startEditable"), i == 0},
        };
    }
    return rows;
}

QList<GradeSystem> ScholasticConfigContentState::recommended() const
{
    return scholastic_config::recommendedSystems(effectiveLocale(), m_schoolLevel, m_selected);
}

QVariantList ScholasticConfigContentState::quickPicks() const
{
    QVariantList cards;
    for (const GradeSystem &system : recommended()) {
        cards << QVariantMap{
            {QStringLiteral("system"), system.name()},
            {QStringLiteral("name"), system.displayNameLocalized(texts())},
            {QStringLiteral("range"), rangeLabel(system)},
            {QStringLiteral("passing"), passingLabel(system)},
            {QStringLiteral("selected"), system == m_selected},
        };
    }
    return cards;
}

int ScholasticConfigContentState::selectedQuickPick() const
{
    // recommendedSystems keeps the selected scale in its list, so this finds a position for it.
    return int(recommended().indexOf(m_selected));
}

QVariantList ScholasticConfigContentState::allSystemRows(const QString &selectedCode)
{
    QVariantList rows;
    for (const GradeSystem &system : GradeSystem::values()) {
        rows << QVariantMap{
            {QStringLiteral("system"), system.name()},
            {QStringLiteral("name"), system.displayNameLocalized(texts())},
            {QStringLiteral("detail"), rangeLabel(system) + QStringLiteral(" • ") + passingLabel(system)},
            {QStringLiteral("selected"), system.name() == selectedCode},
        };
    }
    return rows;
}

// Runs its body once per object, so a later call cannot overwrite what the user has chosen since.
void ScholasticConfigContentState::applyLocaleDefaults()
{
    if (m_defaultsApplied)
        return;
    // Set before the signals below, so a handler that calls this method again returns at once.
    m_defaultsApplied = true;
    const Locale locale = effectiveLocale();
    // The scale and the period count must both be in place before generatePeriods, which reads
    // them.
    m_selected = GradeSystemDefaults::defaultForLocale(locale, m_schoolLevel);
    m_periodCount = SchoolYearDefaults::forLocale(locale).periodCount;
    emit systemChanged();
    generatePeriods();
    // Copies of the untouched proposal, kept for showsProposal to compare with.
    m_proposedPeriods = m_periods;
    m_proposedSystem = m_selected;
}

// False until a proposal exists. Afterwards the scale, the number of periods and their days must
// match, so undoing an edit by hand counts as the proposal again. Names and times of day are not
// compared.
bool ScholasticConfigContentState::showsProposal() const
{
    const auto sameDays = [](const ScholasticPeriod &a, const ScholasticPeriod &b) {
        return a.from.date() == b.from.date() && a.to.date() == b.to.date();
    };
    return m_proposedSystem && m_selected == *m_proposedSystem
        && std::equal(m_periods.cbegin(), m_periods.cend(), m_proposedPeriods.cbegin(), m_proposedPeriods.cend(), sameDays);
}

// Replaces all periods, so dates edited by hand are lost.
void ScholasticConfigContentState::generatePeriods()
{
    m_periods = scholastic_config::generatePeriods(effectiveLocale(), m_periodCount, m_selected, Clock::instance().now(), texts());
    emit periodsChanged();
    report();
}

void ScholasticConfigContentState::report()
{
    emit configChanged(m_periods, m_selected);
}

// Choosing the current count again is not skipped: it builds the periods anew and so resets edited
// dates.
void ScholasticConfigContentState::selectPeriodCount(int count)
{
    if (count < 1)
        return;
    m_periodCount = count;
    generatePeriods();
}

void ScholasticConfigContentState::selectSystem(const QString &code)
{
    const GradeSystem system = GradeSystem::fromString(code);
    // The scale found must carry exactly the code that was asked for; otherwise the selection
    // stays as it is and no signal goes out.
    if (system.name() != code)
        return; // not a known scale
    m_selected = system;
    emit systemChanged();
    report();
}

// Returns true only if the date was stored. Later periods are refused because their start follows
// the end of the period before. A start on the same day as the end is accepted, giving a period of
// one day.
bool ScholasticConfigContentState::updateStartDate(int index, const QDate &picked)
{
    if (index != 0 || m_periods.isEmpty() || !picked.isValid())
        return false;
    ScholasticPeriod &period = m_periods[0];
    if (picked > period.to.date()) {
        AppToast::warning(this, texts().onboardingStartDateBeforeEndError());
        return false;
    }
    period.from = picked.startOfDay();
    emit periodsChanged();
    report();
    return true;
}

// Moves the end of a period and keeps the next one starting on the following day. Periods further
// on keep their dates.
bool ScholasticConfigContentState::updateEndDate(int index, const QDate &picked)
{
    if (index < 0 || index >= m_periods.size() || !picked.isValid())
        return false;
    ScholasticPeriod &period = m_periods[index];
    if (picked < period.from.date()) {
        AppToast::warning(this, texts().onboardingEndDateAfterStartError());
        return false;
    }
    period.to = picked.startOfDay();
    if (index + 1 < m_periods.size()) {
        ScholasticPeriod &next = m_periods[index + 1];
        const QDate nextStart = picked.addDays(1);
        next.from = nextStart.startOfDay();
        // The next period would end before it starts, so it gets a new end 30 days after its
        // start. Picking 30 June when the next period ends on 15 June makes that one run from 1
        // July to 31 July.
        if (nextStart > next.to.date())
            next.to = nextStart.addDays(30).startOfDay();
    }
    emit periodsChanged();
    report();
    return true;
}

void ScholasticConfigContentState::pickStart(int index)
{
    // The task object goes away on return, but the coroutine carries on by itself until the picker
    // closes.
    auto picking = pickStartDate(index);
}

void ScholasticConfigContentState::pickEnd(int index)
{
    auto picking = pickEndDate(index);
}

void ScholasticConfigContentState::showAllSystems()
{
    auto showing = showAllGradeSystemsPicker();
}

QCoro::Task<void> ScholasticConfigContentState::pickStartDate(int index)
{
    // The object can be destroyed while the picker is open. The guarded pointer turns null then,
    // and no member may be used after the await before it has been checked.
    QPointer<ScholasticConfigContentState> self(this);
    if (index != 0 || m_periods.isEmpty())
        co_return;
    // A stored date outside the selectable days is moved to the nearest one, so the picker opens
    // on a date it can offer.
    const QDate initial = qBound(kFirstPickable, m_periods.at(0).from.date(), kLastPickable);
    const auto picked = co_await PickerDialogs::pickDate(initial, kFirstPickable, kLastPickable);
    // The periods may have changed during the wait, so the index goes through the checks of
    // updateStartDate again.
    if (self && picked)
        updateStartDate(index, *picked);
}

QCoro::Task<void> ScholasticConfigContentState::pickEndDate(int index)
{
    QPointer<ScholasticConfigContentState> self(this);
    // Unlike the start date, the end can be picked for any existing period.
    if (index < 0 || index >= m_periods.size())
        co_return;
    const QDate initial = qBound(kFirstPickable, m_periods.at(index).to.date(), kLastPickable);
    const auto picked = co_await PickerDialogs::pickDate(initial, kFirstPickable, kLastPickable);
    if (self && picked)
        updateEndDate(index, *picked);
}

QCoro::Task<void> ScholasticConfigContentState::showAllGradeSystemsPicker()
{
    QPointer<ScholasticConfigContentState> self(this);
    QVariantMap properties;
    properties.insert(QStringLiteral("rows"), allSystemRows(m_selected.name()));
    const SheetOptions options = scholastic_config::allSystemsSheetOptions();
    const QVariant result = co_await SheetHost::instance()->open(QUrl(kAllSystemsSheetUrl), properties, options);
    // Only a string counts as a choice; any other result leaves the scale as it is.
    if (!self || result.metaType() != QMetaType::fromType<QString>())
        co_return;
    const QString code = result.toString();
    // Compared with the selection after the wait, so picking the current scale again emits
    // nothing.
    if (code != m_selected.name())
        selectSystem(code);
}
