/*
 * Holds the choices made in the study-plan options sheet and carries them back to the coroutine
 * that opened it. Setting the event date runs start(), which reads the clock and derives the days
 * left, the weekend flag and the start-today default. Setters then emit the one changed signal
 * shared by the sheet's properties. generate() sends the options as a map through closeRequested,
 * close() sends an invalid value, and show() turns these into options or nullopt.
 */
#include "pages/ai/study_plan_config_sheet.h"

#include "components/kit/sheet_host.h"
#include "platform/clock/clock.h"
#include "utils/qml_values.h"
#include "utils/ui/ui_texts.h"

#include <QRegularExpression>

using quillora::platform::Clock;
using ui_texts::texts;

QVariantMap StudyPlanOptions::toMap() const
{
    // An unset rating is written as an invalid QVariant rather than 0, and fromMap() reads it back
    // as unset.
    return {{QStringLiteral("descrizione"), descrizione},
        {QStringLiteral("livelloAnsia"), livelloAnsia ? QVariant(*livelloAnsia) : QVariant()},
        {QStringLiteral("difficolta"), difficolta ? QVariant(*difficolta) : QVariant()},
        {QStringLiteral("saltaWeekend"), saltaWeekend}, {QStringLiteral("includiOggi"), includiOggi}};
}

StudyPlanOptions StudyPlanOptions::fromMap(const QVariantMap &map)
{
    const auto rating = [&map](const QString &key) -> std::optional<int> {
        const QVariant v = map.value(key);
        if (!v.isValid() || v.isNull())
            return std::nullopt;
        // Text that is not a number converts to 0 and so fails the range check: 5 is kept, while 0
        // and 6 become nullopt.
        const int value = v.toInt();
        return value >= 1 && value <= 5 ? std::optional<int>(value) : std::nullopt;
    };
    StudyPlanOptions o;
    o.descrizione = map.value(QStringLiteral("descrizione")).toString();
    o.livelloAnsia = rating(QStringLiteral("livelloAnsia"));
    o.difficolta = rating(QStringLiteral("difficolta"));
    o.saltaWeekend = map.value(QStringLiteral("saltaWeekend")).toBool();
    o.includiOggi = map.value(QStringLiteral("includiOggi")).toBool();
    return o;
}

StudyPlanConfigSheetState::StudyPlanConfigSheetState(QObject *parent) : QObject(parent) {}

void StudyPlanConfigSheetState::setEventDate(const QDateTime &date)
{
    m_eventDate = date;
    // Recomputing also resets m_startToday to its default, so a date set later replaces a choice
    // already made there.
    start();
}

void StudyPlanConfigSheetState::setInitialDescription(const QString &text)
{
    m_initialDescription = text;
    // The initial text fills the field only until setDescription() has been called, even if that
    // call set an empty text.
    if (!m_descriptionSet)
        m_description = text;
    emit changed();
}

void StudyPlanConfigSheetState::setDescription(const QString &text)
{
    // Set ahead of the equality check, so that confirming the same text also protects it from a
    // later initial description.
    m_descriptionSet = true;
    if (text == m_description)
        return;
    m_description = text;
    emit changed();
}

void StudyPlanConfigSheetState::start()
{
    const QDateTime now = Clock::instance().now();
    const QDate today = now.date();
    // Counts calendar days, not hours: at 23:00 an event at 08:00 tomorrow is 1 day away. An
    // invalid date gives 0, which refused() treats like an event today.
    m_daysUntilEvent = m_eventDate.isValid() ? int(today.daysTo(m_eventDate.date())) : 0;
    // The default turns off from 19:30 onwards, and whenever the event is today or past.
    m_startToday = now.time() < QTime(19, 30) && m_daysUntilEvent > 0;
    m_hasWeekendDays = false;
    // Checks today up to the day before the event; the event's own day does not count. On a
    // Friday, an event on Monday finds Saturday at i = 1, but an event on Saturday checks Friday
    // alone and finds none. A past event skips the loop.
    for (int i = 0; i < m_daysUntilEvent; ++i) {
        // Qt numbers Monday 1 to Sunday 7, so the comparison covers Saturday and Sunday.
        if (today.addDays(i).dayOfWeek() >= Qt::Saturday) {
            m_hasWeekendDays = true;
            break;
        }
    }
    emit changed();
}

void StudyPlanConfigSheetState::setStartToday(bool on)
{
    // An unchanged value emits nothing, which keeps a two-way binding in QML from echoing back.
    if (on == m_startToday)
        return;
    m_startToday = on;
    emit changed();
}

void StudyPlanConfigSheetState::setSkipWeekend(bool on)
{
    if (on == m_skipWeekend)
        return;
    m_skipWeekend = on;
    emit changed();
}

void StudyPlanConfigSheetState::setDifficulty(int value)
{
    // A value outside 1 to 5 leaves the earlier rating in place; it does not clear it.
    if (value < 1 || value > 5)
        return;
    m_difficulty = value;
    emit changed();
}

void StudyPlanConfigSheetState::setAnxiety(int value)
{
    if (value < 1 || value > 5)
        return;
    m_anxiety = value;
    emit changed();
}

QString StudyPlanConfigSheetState::difficultyText() const
{
    // An unset rating arrives as 0 and takes the default branch, which gives the prompt.
    return difficultyLabel(difficulty());
}

QString StudyPlanConfigSheetState::anxietyText() const
{
    return anxietyLabel(anxiety());
}

QString StudyPlanConfigSheetState::difficultyLabel(int value)
{
    const AppLocalizations &t = texts();
    switch (value) {
    case 1: return t.studyPlanConfigDiff1();
    case 2: return t.studyPlanConfigDiff2();
    case 3: return t.studyPlanConfigDiff3();
    case 4: return t.studyPlanConfigDiff4();
    case 5: return t.studyPlanConfigDiff5();
    default: return t.studyPlanConfigDifficultyEmpty();
    }
}

QString StudyPlanConfigSheetState::anxietyLabel(int value)
{
    const AppLocalizations &t = texts();
    switch (value) {
    case 1: return t.studyPlanConfigAnsia1();
    case 2: return t.studyPlanConfigAnsia2();
    case 3: return t.studyPlanConfigAnsia3();
    case 4: return t.studyPlanConfigAnsia4();
    case 5: return t.studyPlanConfigAnsia5();
    default: return t.studyPlanConfigAnxietyEmpty();
    }
}

QString StudyPlanConfigSheetState::generateText() const
{
    return canGenerate() ? stripTrailingDecoration(texts().studyPlanConfigBtnGenerate()) : texts().studyPlanConfigBtnSelectBoth();
}

QString StudyPlanConfigSheetState::stripLeadingDecoration(const QString &text)
{
    // Static, so the pattern is compiled once. The anchor limits removal to the start; symbols
    // further inside the text stay.
    static const QRegularExpression leading(QStringLiteral("^[^\\p{L}\\p{N}]+"), QRegularExpression::UseUnicodePropertiesOption);
    return QString(text).remove(leading).trimmed();
}

QString StudyPlanConfigSheetState::stripTrailingDecoration(const QString &text)
{
    // A closing bracket is spared, so "Plan (short) ✨" becomes "Plan (short)". Other closing
    // punctuation goes with the glyphs: "Ready? ✨" becomes "Ready".
    static const QRegularExpression trailing(QStringLiteral("[^\\p{L}\\p{N}\\)]+$"), QRegularExpression::UseUnicodePropertiesOption);
    return QString(text).remove(trailing).trimmed();
}

QVariantMap StudyPlanConfigSheetState::labels() const
{
    const AppLocalizations &t = texts();
    // Added after stripping, and only to the two ratings that canGenerate() demands.
    const QString required = QStringLiteral(" *");
    return {
        {QStringLiteral("title"), stripTrailingDecoration(t.studyPlanConfigTitle())},
        {QStringLiteral("subtitle"), t.studyPlanConfigSubtitle()},
        {QStringLiteral("notes"), stripLeadingDecoration(t.studyPlanConfigNotesLabel())},
        {QStringLiteral("notesHint"), t.studyPlanConfigNotesHint()},
        {QStringLiteral("difficulty"), stripLeadingDecoration(t.studyPlanConfigDifficultyLabel()) + required},
        {QStringLiteral("anxiety"), stripLeadingDecoration(t.studyPlanConfigAnxietyLabel()) + required},
        {QStringLiteral("startToday"), stripLeadingDecoration(t.studyPlanConfigStartTodayLabel())},
        {QStringLiteral("startTodaySubtitle"), t.studyPlanConfigStartTodaySubtitle()},
        {QStringLiteral("skipWeekend"), stripLeadingDecoration(t.studyPlanConfigSkipWeekendLabel())},
        {QStringLiteral("skipWeekendSubtitle"), t.studyPlanConfigSkipWeekendSubtitle()},
        {QStringLiteral("warning"), t.studyPlanConfigReminderWarning()},
        {QStringLiteral("errorTitle"), stripTrailingDecoration(t.studyPlanConfigErrorTitle())},
        {QStringLiteral("errorSubtitle"), t.studyPlanConfigErrorSubtitle()},
        {QStringLiteral("close"), t.closeKeyboard()},
    };
}

StudyPlanOptions StudyPlanConfigSheetState::options() const
{
    StudyPlanOptions o;
    // Trimmed only on the way out, so the text in the field keeps its spaces while the student
    // types.
    o.descrizione = m_description.trimmed();
    o.livelloAnsia = m_anxiety;
    o.difficolta = m_difficulty;
    o.saltaWeekend = m_skipWeekend;
    o.includiOggi = m_startToday;
    return o;
}

void StudyPlanConfigSheetState::generate()
{
    // m_closed lets just one result out: a second tap, or close() after generate(), emits nothing
    // more.
    if (!canGenerate() || m_closed)
        return;
    m_closed = true;
    emit closeRequested(options().toMap());
}

void StudyPlanConfigSheetState::close()
{
    if (m_closed)
        return;
    m_closed = true;
    emit closeRequested(QVariant());
}

QVariantMap StudyPlanConfigSheet::sheetProperties(const QDateTime &eventDate, const QString &initialDescription,
    const QColor &accentColor)
{
    return {{QStringLiteral("eventDate"), eventDate}, {QStringLiteral("initialDescription"), initialDescription},
        {QStringLiteral("accentColor"), accentColor}};
}

// The arguments are taken by value because the coroutine suspends while the sheet is open, and
// references to the caller's objects could dangle by then.
QCoro::Task<std::optional<StudyPlanOptions>> StudyPlanConfigSheet::show(QDateTime eventDate, QString initialDescription,
    QColor accentColor)
{
    SheetOptions options;
    options.fullHeight = true;
    const QVariant result = co_await SheetHost::instance()->open(
        QUrl(kSheetUrl), sheetProperties(eventDate, initialDescription, accentColor), options);
    // This check must come before fromMap(), which would turn an empty result into default options
    // and make a cancelled sheet look like a confirmed one.
    if (!result.isValid() || result.isNull() || !result.canConvert<QVariantMap>())
        co_return std::nullopt;
    co_return StudyPlanOptions::fromMap(qml_values::rowFrom(result));
}
