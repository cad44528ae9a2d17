/*
 * Holds the offered, custom and selected subjects with the search text, and derives the tiles from
 * them on each read. User actions build a complete new selection and pass it to report(), which
 * stores it and then tells the owner. The setters used by the owner emit only property changes,
 * and nothing when the value is equal, so handing a reported selection back does not start a loop.
 */
#include "components/subjects/subject_selector_widget.h"

#include "platform/clock/clock.h"
#include "utils/qml_values.h"

#include <QHash>
#include <QLoggingCategory>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <exception>

Q_LOGGING_CATEGORY(lcSubjectSelector, "quillora.subjects.selector")

using quillora::platform::Clock;

namespace {

QString selectorGlyphFor(const QString &iconName)
{
    // Several icon names may share one glyph: "functions" shows "calculate" and "biotech" shows
    // "science". A name not listed here, or a missing one, ends up as "book".
    static const QHash<QString, QString> glyphs = {
        {QStringLiteral("calculate"), QStringLiteral("calculate")},
        {QStringLiteral("functions"), QStringLiteral("calculate")},
        {QStringLiteral("language"), QStringLiteral("translate")},
        {QStringLiteral("translate"), QStringLiteral("translate")},
        {QStringLiteral("science"), QStringLiteral("science")},
        {QStringLiteral("biotech"), QStringLiteral("science")},
        {QStringLiteral("menu_book"), QStringLiteral("menu_book")},
        {QStringLiteral("history_edu"), QStringLiteral("history_edu")},
        {QStringLiteral("public"), QStringLiteral("public")},
        {QStringLiteral("palette"), QStringLiteral("palette")},
        {QStringLiteral("music_note"), QStringLiteral("music_note")},
        {QStringLiteral("sports_soccer"), QStringLiteral("sports_soccer")},
        {QStringLiteral("computer"), QStringLiteral("computer")},
        {QStringLiteral("psychology"), QStringLiteral("psychology")},
        {QStringLiteral("electrical_services"), QStringLiteral("electrical_services")},
        {QStringLiteral("build"), QStringLiteral("build")},
        {QStringLiteral("flash_on"), QStringLiteral("flash_on")},
        {QStringLiteral("gavel"), QStringLiteral("gavel")},
        {QStringLiteral("attach_money"), QStringLiteral("attach_money")},
        {QStringLiteral("account_balance"), QStringLiteral("account_balance")},
    };
    return glyphs.value(iconName, QStringLiteral("book"));
}

// Works on its own copy of the list, so m_selected stays unchanged until report() stores the
// result.
QList<Subject> subjectsWithoutId(QList<Subject> subjects, const QString &id)
{
    subjects.removeIf([&](const Subject &s) { return s.id == id; });
    return subjects;
}

} // namespace

SubjectSelectorWidgetState::SubjectSelectorWidgetState(QObject *parent)
    : QObject(parent)
{
}

const QList<qint64> &SubjectSelectorWidgetState::customSubjectColors()
{
    // defaultCustomColorIndex() returns a fixed 2, so the third entry, 0xFF1E88E5, is offered
    // first. Reordering the list changes that default, and the list must keep at least three
    // entries.
    static const QList<qint64> colors = {0xFFE53935, 0xFF43A047, 0xFF1E88E5, 0xFFFB8C00,
                                         0xFF8E24AA, 0xFF00ACC1, 0xFFD81B60, 0xFF5E35B1};
    return colors;
}

QString SubjectSelectorWidgetState::iconGlyph(const std::optional<QString> &iconName)
{
    return selectorGlyphFor(iconName.value_or(QString()));
}

void SubjectSelectorWidgetState::setAllSubjects(const QList<Subject> &subjects)
{
    if (subjects == m_all)
        return;
    m_all = subjects;
    emit allSubjectsChanged();
    emit rowsChanged();
}

void SubjectSelectorWidgetState::setSelectedSubjects(const QList<Subject> &subjects)
{
    if (subjects == m_selected)
        return;
    m_selected = subjects;
    emit selectedSubjectsChanged();
}

QList<Subject> SubjectSelectorWidgetState::shownSubjects() const
{
    // Both sides are lowercased, so case does not matter in the search. An empty search is
    // contained in every name and therefore shows all subjects.
    const QString needle = m_search.toLower();
    QList<Subject> shown;
    for (const QList<Subject> *source : {&m_all, &m_custom}) {
        for (const Subject &subject : *source) {
            if (subject.name.toLower().contains(needle))
                shown.append(subject);
        }
    }
    return shown;
}

bool SubjectSelectorWidgetState::isSelected(const QString &id) const
{
    return std::any_of(m_selected.cbegin(), m_selected.cend(), [&](const Subject &s) { return s.id == id; });
}

QVariantList SubjectSelectorWidgetState::allSubjectsJson() const
{
    return toJsonList(m_all);
}

void SubjectSelectorWidgetState::setAllSubjectsJson(const QVariantList &subjects)
{
    setAllSubjects(fromJsonList(subjects));
}

QVariantList SubjectSelectorWidgetState::selectedSubjectsJson() const
{
    return toJsonList(m_selected);
}

void SubjectSelectorWidgetState::setSelectedSubjectsJson(const QVariantList &subjects)
{
    setSelectedSubjects(fromJsonList(subjects));
}

void SubjectSelectorWidgetState::setSearchText(const QString &text)
{
    if (text == m_search)
        return;
    m_search = text;
    emit searchTextChanged();
    emit rowsChanged();
}

QVariantList SubjectSelectorWidgetState::rows() const
{
    QVariantList rows;
    for (const Subject &subject : shownSubjects()) {
        // The mask keeps the low 32 bits, so a colour stored as a negative number still comes out
        // as a positive ARGB value: -1 becomes 4294967295. A double holds every 32-bit value
        // exactly.
        rows.append(QVariantMap{
            {QStringLiteral("id"), subject.id},
            {QStringLiteral("name"), subject.name},
            {QStringLiteral("color"), double(subject.color & 0xFFFFFFFF)},
            {QStringLiteral("icon"), iconGlyph(subject.iconName)},
        });
    }
    return rows;
}

QStringList SubjectSelectorWidgetState::selectedIds() const
{
    QStringList ids;
    for (const Subject &subject : m_selected)
        ids.append(subject.id);
    return ids;
}

QVariantList SubjectSelectorWidgetState::customColors() const
{
    QVariantList colors;
    for (qint64 color : customSubjectColors())
        colors.append(double(color));
    return colors;
}

void SubjectSelectorWidgetState::toggle(const QString &id)
{
    // Removal needs only the id, so a selected subject that is in neither list can still be taken
    // out.
    if (isSelected(id)) {
        report(subjectsWithoutId(m_selected, id));
        return;
    }
    // Searches the full lists and not just the shown subjects, so the search text cannot block a
    // selection; addCustomSubject relies on this when the new name does not match the search. An
    // id found in neither list changes nothing.
    for (const QList<Subject> *source : {&m_all, &m_custom}) {
        for (const Subject &subject : *source) {
            if (subject.id == id) {
                QList<Subject> selection = m_selected;
                selection.append(subject);
                report(selection);
                return;
            }
        }
    }
}

void SubjectSelectorWidgetState::selectAllShown()
{
    QList<Subject> selection = m_selected;
    // Collects the ids already taken, and grows with each addition, so a subject present in both
    // source lists is added only once.
    QSet<QString> ids;
    for (const Subject &subject : selection)
        ids.insert(subject.id);
    for (const Subject &subject : shownSubjects()) {
        if (!ids.contains(subject.id)) {
            ids.insert(subject.id);
            selection.append(subject);
        }
    }
    // Reported even when nothing was added, so the owner hears of each use and the list still
    // flashes.
    report(selection);
    emit pulse();
}

void SubjectSelectorWidgetState::deselectAllShown()
{
    QSet<QString> shown;
    for (const Subject &subject : shownSubjects())
        shown.insert(subject.id);
    // Filters the existing selection instead of rebuilding it, which keeps the remaining subjects
    // in their order.
    QList<Subject> selection = m_selected;
    selection.removeIf([&](const Subject &s) { return shown.contains(s.id); });
    report(selection);
    emit pulse();
}

// The colour arrives as a double because QML numbers are doubles. Its range is checked before the
// cast, since converting a double too large for the integer type is undefined; the mask then
// reduces it to 32 bits.
bool SubjectSelectorWidgetState::addCustomSubject(const QString &name, double color)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return false;
    // Two subjects made within one millisecond still get different ids.
    const qint64 ms = std::max(Clock::instance().nowMs(), m_lastCustomMs + 1);
    // Remembering the last value also keeps ids rising when the clock is set back: after 5000, a
    // reading of 4000 gives 5001. The same value feeds the id and both timestamps, so they agree.
    m_lastCustomMs = ms;
    const CloudTimestamp now = CloudTimestamp::fromMillisecondsSinceEpoch(ms);
    Subject subject;
    subject.id = QStringLiteral("custom_") + QString::number(ms);
    subject.name = trimmed;
    // A colour that is no number (a broken caller) takes the colour offered first.
    subject.color = std::isfinite(color) && std::abs(color) < 1e10
        ? (qint64(color) & 0xFFFFFFFF) : customSubjectColors().at(defaultCustomColorIndex());
    subject.weight = 1;
    subject.iconName = QStringLiteral("book");
    subject.createdAt = now;
    subject.updatedAt = now;
    // The subject has to be in m_custom before toggle() runs, because toggle() finds it there by
    // id. As the id is new, the toggle selects it, and rowsChanged has by then announced its tile.
    m_custom.append(subject);
    emit rowsChanged();
    toggle(subject.id);
    return true;
}

QVariantList SubjectSelectorWidgetState::toJsonList(const QList<Subject> &subjects)
{
    QVariantList list;
    for (const Subject &subject : subjects)
        list.append(subject.toJson());
    return list;
}

QList<Subject> SubjectSelectorWidgetState::fromJsonList(const QVariantList &subjects)
{
    QList<Subject> list;
    for (const QVariant &value : subjects) {
        // Numbers that went through QML come back as floating point.
        const QVariantMap json = qml_values::rowFrom(value);
        // An entry that cannot be read is logged and skipped while the others are kept, so the
        // result may be shorter than the input.
        try {
            list.append(Subject::fromJson(json));
        } catch (const std::exception &e) {
            qCWarning(lcSubjectSelector).noquote() << QStringLiteral("Materia non leggibile: ") + QString::fromUtf8(e.what());
        }
    }
    return list;
}

void SubjectSelectorWidgetState::report(const QList<Subject> &selection)
{
    // Stored before the signal goes out, so a handler that reads the selection back sees the new
    // one. An unchanged selection makes the setter return early, but selectionChanged is still
    // emitted.
    setSelectedSubjects(selection);
    emit selectionChanged(toJsonList(selection));
}
