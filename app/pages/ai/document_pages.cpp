/*
 * Turns the loosely typed data of a generated document into the values that three full-screen
 * pages show: learning materials, a solved exercise and a summary. push() opens a page with the
 * data; setData() reduces a value to a plain map, parses it into an optional document and emits
 * dataChanged. The getters read that stored result and give empty values when parsing failed, so
 * they can be called at any time.
 */
#include "pages/ai/document_pages.h"

#include "components/kit/sheet_host.h"
#include "components/learning/latex_normalizer.h"
#include "components/learning/learning_views.h"
#include "utils/value_readers.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcDocumentPages, "quillora.documents")

namespace {

// Data that is not a map after conversion gives an empty map, so callers need no type check of
// their own.
QVariantMap documentMap(const QVariant &data)
{
    const QVariant plain = plainDocumentValue(data);
    return record_values::isMap(plain) ? plain.toMap() : QVariantMap();
}

// The parameters are taken by value so that the coroutine frame owns them while the page is open;
// references to the caller's temporaries would dangle.
QCoro::Task<void> awaitPage(QUrl url, QVariantMap properties)
{
    co_await SheetHost::instance()->open(url, properties, SheetOptions::fullScreenPage());
}

QCoro::Task<void> pushDocumentPage(const QString &url, const QVariantMap &data)
{
    // This function is not a coroutine itself: it uses its reference parameters before returning
    // the task, and awaitPage() keeps the copies.
    return awaitPage(QUrl(url), QVariantMap{{QStringLiteral("documentData"), data}});
}

// Removes each double asterisk, paired or not: "**Given** x" becomes "Given x", and a single
// asterisk stays.
QString withoutBold(const QString &text)
{
    QString s = text;
    s.remove(QStringLiteral("**"));
    return s;
}

} // namespace

// ---------------------------------------------------------------------------------------------

QCoro::Task<void> LearningPageState::push(QVariantMap data)
{
    return pushDocumentPage(kPageUrl, data);
}

void LearningPageState::setData(const QVariant &data)
{
    m_data = data;
    QString error;
    // The result replaces the previous one even when parsing fails, so a bad document never leaves
    // the last one's cards on show.
    m_materials = LearningMaterials::parse(documentMap(data), &error);
    if (!m_materials)
        qCDebug(lcDocumentPages).noquote() << "Error parsing LearningMaterials: " + error;
    emit dataChanged();
}

bool LearningPageState::showsMindMap() const
{
    // A mind map without branches is not worth showing, although mindMap() still returns its map.
    return m_materials && m_materials->mindMap && !m_materials->mindMap->branches.isEmpty();
}

bool LearningPageState::showsFlashcards() const
{
    return m_materials && !m_materials->flashcards.isEmpty();
}

QVariantMap LearningPageState::mindMap() const
{
    return m_materials && m_materials->mindMap ? m_materials->mindMap->toMap() : QVariantMap();
}

QVariantList LearningPageState::flashcards() const
{
    QVariantList out;
    if (m_materials)
        for (const Flashcard &card : m_materials->flashcards)
            out.append(card.toMap());
    return out;
}

// ---------------------------------------------------------------------------------------------

QCoro::Task<void> ExercisePageState::push(QVariantMap data)
{
    return pushDocumentPage(kPageUrl, data);
}

void ExercisePageState::setData(const QVariant &data)
{
    m_data = data;
    // The map is kept beside the parsed solution because title() and reply() read it directly, and
    // so still work when parsing fails.
    m_map = documentMap(data);
    QString error;
    m_solution = ExerciseSolution::parse(m_map, &error);
    if (!m_solution)
        qCDebug(lcDocumentPages).noquote() << "Errore parsing soluzione esercizio: " + error;
    emit dataChanged();
}

QString ExercisePageState::title() const
{
    const QVariant title = m_map.value(QStringLiteral("title"));
    // A value that is not text gives an empty title instead of being converted by toString().
    return record_values::isText(title) ? title.toString() : QString();
}

QString ExercisePageState::reply() const
{
    const QVariant reply = m_map.value(QStringLiteral("reply"));
    return record_values::isText(reply) ? reply.toString() : QString();
}

QString ExercisePageState::introduction() const
{
    return m_solution ? normalizeLatexForMathEquation(withoutBold(m_solution->introduction)) : QString();
}

QString ExercisePageState::conclusion() const
{
    return m_solution ? normalizeLatexForMathEquation(withoutBold(m_solution->conclusion)) : QString();
}

QString ExercisePageState::calculationText(const QString &calculation)
{
    // Without this an empty calculation would be wrapped into a bare "$$$$".
    if (calculation.isEmpty())
        return {};
    // A calculation that opens with a dollar sign, leading spaces aside, keeps its own delimiters:
    // "$x$" stays as it is, while "x = 2" becomes "$$x = 2$$".
    const QString shown = calculation.trimmed().startsWith(QLatin1Char('$'))
        ? calculation
        : QStringLiteral("$$") + calculation + QStringLiteral("$$");
    return normalizeLatexForMathEquation(shown);
}

QVariantList ExercisePageState::steps() const
{
    QVariantList out;
    if (!m_solution)
        return out;
    // Descriptions keep their double asterisks, unlike the introduction and the conclusion.
    for (const ExerciseStep &step : m_solution->steps) {
        out.append(QVariantMap{{QStringLiteral("number"), step.stepNumber},
            {QStringLiteral("description"), normalizeLatexForMathEquation(step.description)},
            {QStringLiteral("calculation"), calculationText(step.calculation)}});
    }
    return out;
}

// ---------------------------------------------------------------------------------------------

QCoro::Task<void> SummaryPageState::push(QVariantMap data)
{
    return pushDocumentPage(kPageUrl, data);
}

void SummaryPageState::setData(const QVariant &data)
{
    m_data = data;
    m_map = documentMap(data);
    // Clears the last summary first, since an empty map skips the parser: having no data is not
    // logged as a parsing error.
    m_summary.reset();
    if (!m_map.isEmpty()) {
        QString error;
        m_summary = SummaryDocument::parse(m_map, &error);
        if (!m_summary)
            qCDebug(lcDocumentPages).noquote() << "Errore parsing summary: " + error;
    }
    emit dataChanged();
}

QString SummaryPageState::title() const
{
    const QVariant title = m_map.value(QStringLiteral("title"));
    return record_values::isText(title) ? title.toString() : QString();
}

QString SummaryPageState::iconGlyph(const std::optional<QString> &name)
{
    static const QHash<QString, QString> glyphs = {{QStringLiteral("book"), QStringLiteral("menu_book")},
        {QStringLiteral("lightbulb"), QStringLiteral("lightbulb")}, {QStringLiteral("science"), QStringLiteral("science")},
        {QStringLiteral("calculate"), QStringLiteral("calculate")}, {QStringLiteral("psychology"), QStringLiteral("psychology")},
        {QStringLiteral("school"), QStringLiteral("school")}, {QStringLiteral("history"), QStringLiteral("history_edu")},
        {QStringLiteral("language"), QStringLiteral("language")}, {QStringLiteral("functions"), QStringLiteral("functions")},
        {QStringLiteral("list"), QStringLiteral("list")}, {QStringLiteral("star"), QStringLiteral("star")}};
    // Names match in any letter case, so "Book" gives "menu_book"; an unknown or absent name gives
    // "article".
    return name ? glyphs.value(name->toLower(), QStringLiteral("article")) : QStringLiteral("article");
}

QVariantList SummaryPageState::sections() const
{
    QVariantList out;
    if (!m_summary)
        return out;
    int number = 0;
    for (const SummarySection &section : m_summary->sections) {
        // Numbers follow the section's place, starting at 1; a section without a title still takes
        // one and gets an empty title.
        ++number;
        out.append(QVariantMap{{QStringLiteral("number"), number},
            {QStringLiteral("title"), section.title.value_or(QString())},
            {QStringLiteral("icon"), iconGlyph(section.icon)}, {QStringLiteral("content"), section.content}});
    }
    return out;
}
