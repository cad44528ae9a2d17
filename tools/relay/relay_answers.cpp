/*
 * Builds an answer from the question's own words, the catalog's phrases and the requested tool.
 * buildRelayAnswer chooses the catalog, derives a subject and a few topics from the question, and
 * hands them to the builder for the tool, or puts together a plain text itself. The tool builders
 * use their content twice: as the document to be stored and, whole or in part, as the message's
 * inline metadata. No state is kept between calls.
 */
#include "relay_answers.h"

#include "app_localizations.h"

#include <QRegularExpression>
#include <QVariantList>

#include <algorithm>

namespace {

// The language comes from the request and may be any string, so it is checked first and an
// unsupported one is answered in English.
const AppLocalizations &catalog(const QString &language)
{
    return AppLocalizations::forLanguage(
        AppLocalizations::isSupportedLanguage(language) ? language : QStringLiteral("en"));
}

// The question's longest words, in their order of appearance: the "topics" of the answer.
QStringList topicsOf(const QString &question, int count)
{
    // A word is a run of at least three letters or digits of any script. Other characters split
    // it: "don't" gives only "don", as the "t" left over is too short.
    static const QRegularExpression wordPattern(QStringLiteral("[\\p{L}\\p{N}]{3,}"));
    QStringList words;
    auto it = wordPattern.globalMatch(question);
    while (it.hasNext()) {
        const QString word = it.next().captured();
        // Case is ignored and the first spelling stays, so "Cell cell" gives the single word
        // "Cell".
        if (!words.contains(word, Qt::CaseInsensitive))
            words.append(word);
    }
    QStringList longest = words;
    // The sort is stable so that of equally long words the earlier one survives the cut. With
    // count 3, "explain how plant cells divide" sorts to explain, divide, plant, cells, how and
    // keeps the first three.
    std::stable_sort(longest.begin(), longest.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    longest = longest.mid(0, count);
    QStringList ordered;
    // Goes through the unsorted list again to bring back the question's order: the example above
    // returns explain, plant, divide.
    for (const QString &word : std::as_const(words)) {
        if (longest.contains(word))
            ordered.append(word);
    }
    return ordered;
}

// Gives a one-line heading that is not empty for any question with visible text. Line breaks and
// runs of spaces become single spaces, and a text over 80 UTF-16 units is cut to 80 plus three
// dots, so 83 at most. A blank question gets a catalog phrase, which depends on whether images
// came with it.
QString subjectOf(const QString &question, int imageCount, const AppLocalizations &l10n)
{
    const QString trimmed = question.simplified();
    if (!trimmed.isEmpty())
        return trimmed.size() > 80 ? trimmed.left(80) + QStringLiteral("...") : trimmed;
    return imageCount > 0 ? l10n.aiChatImagePlaceholder() : l10n.aiExercise();
}

RelayAnswer summaryOf(const QString &subject, const QStringList &topics, const AppLocalizations &l10n)
{
    QVariantList sections;
    QVariantList keyPoints;
    for (int i = 0; i < topics.size(); ++i) {
        // The loop index starts at 0 but the section numbers shown to the reader start at 1.
        sections.append(QVariantMap{{QStringLiteral("title"), topics.at(i)},
                                    {QStringLiteral("content"),
                                     QStringLiteral("%1: %2.").arg(l10n.aiSummarySectionNumber(i + 1),
                                                                   topics.at(i))},
                                    {QStringLiteral("icon"), QStringLiteral("lightbulb")}});
        keyPoints.append(topics.at(i));
    }
    const QVariantMap data{{QStringLiteral("title"), l10n.aiSummary() + QStringLiteral(": ") + subject},
                           {QStringLiteral("introduction"), subject},
                           {QStringLiteral("sections"), sections},
                           {QStringLiteral("key_points"), keyPoints},
                           {QStringLiteral("conclusion"), l10n.aiSummaryConclusion() + QStringLiteral(": ") + subject}};
    // replyKey stays empty for a summary, so the server stores the document but leaves it out of
    // the HTTP reply.
    RelayAnswer answer;
    answer.reply = l10n.aiSummary() + QStringLiteral(": ") + subject;
    answer.messageType = QStringLiteral("summary");
    answer.metadata = {{QStringLiteral("introduction"), data.value(QStringLiteral("introduction"))},
                       {QStringLiteral("sections"), sections}};
    answer.document = data;
    return answer;
}

RelayAnswer learningMaterialsOf(const QString &subject, const QStringList &topics, const AppLocalizations &l10n)
{
    QVariantList flashcards;
    QVariantList concepts;
    for (int i = 0; i < topics.size(); ++i) {
        flashcards.append(QVariantMap{{QStringLiteral("question"), topics.at(i) + QStringLiteral("?")},
                                      {QStringLiteral("answer"), subject}});
        // The concept points to its flashcard by position in the list above. Both lists grow
        // together, so index i names the card made from the same topic; adding cards elsewhere
        // would shift these links.
        concepts.append(QVariantMap{{QStringLiteral("text"), topics.at(i)},
                                    {QStringLiteral("related_flashcards"), QVariantList{i}}});
    }
    const QVariantMap mindMap{
        {QStringLiteral("central_topic"), subject},
        {QStringLiteral("branches"),
         QVariantList{QVariantMap{{QStringLiteral("topic"), l10n.aiFlashcards()},
                                  {QStringLiteral("concepts"), concepts},
                                  {QStringLiteral("sub_branches"), QVariantList()}}}}};
    const QVariantMap data{{QStringLiteral("title"), l10n.aiStudyMaterials() + QStringLiteral(": ") + subject},
                           {QStringLiteral("flashcards"), flashcards},
                           {QStringLiteral("mind_map"), mindMap}};
    RelayAnswer answer;
    answer.reply = l10n.aiChatStudyMaterialsGenerated();
    answer.messageType = QStringLiteral("flashcards");
    // The metadata holds the whole document, not a part of it as in the other builders.
    answer.metadata = {{QStringLiteral("learning_materials"), data}};
    answer.document = data;
    // With this key set, the server also copies the document into the HTTP reply under that name.
    answer.replyKey = QStringLiteral("learning_materials");
    return answer;
}

RelayAnswer exerciseOf(const QString &subject, const QStringList &topics, const AppLocalizations &l10n)
{
    // One number drives all the formulas, so that they agree with each other. Three topics give n
    // = 3: the first step shows x = 6/2, the second x^2 = 9, and the conclusion x = 3. A single
    // topic is raised to n = 2, giving 4/2, 4 and 2.
    const int n = std::max<int>(2, int(topics.size()));
    QVariantList steps;
    steps.append(QVariantMap{{QStringLiteral("step_number"), 1},
                             {QStringLiteral("description"), subject},
                             {QStringLiteral("calculation"), QStringLiteral("$x = \\frac{%1}{2}$").arg(n * 2)}});
    steps.append(QVariantMap{{QStringLiteral("step_number"), 2},
                             {QStringLiteral("description"), l10n.aiExerciseSolutionStepNumber(2)},
                             {QStringLiteral("calculation"), QStringLiteral("$x^2 = %1$").arg(n * n)}});
    const QVariantMap data{{QStringLiteral("title"), l10n.aiExerciseSolutionTitle()},
                           {QStringLiteral("introduction"), subject},
                           {QStringLiteral("steps"), steps},
                           {QStringLiteral("conclusion"), QStringLiteral("$x = %1$").arg(n)}};
    RelayAnswer answer;
    answer.reply = l10n.aiExerciseSolutionTitle();
    answer.messageType = QStringLiteral("exercise");
    answer.metadata = {{QStringLiteral("steps"), steps}};
    answer.document = data;
    answer.replyKey = QStringLiteral("exercise_solution");
    return answer;
}

} // namespace

RelayAnswer buildRelayAnswer(const QString &question, const QString &language, const QString &tool,
                             int imageCount)
{
    const AppLocalizations &l10n = catalog(language);
    const QString subject = subjectOf(question, imageCount, l10n);
    QStringList topics = topicsOf(question, 3);
    // A question such as "2+2?" has no word of three characters. The subject then serves as the
    // only topic, so that a summary still has a section and the learning materials a flashcard.
    if (topics.isEmpty())
        topics.append(subject);
    if (tool == QLatin1String("create_summary"))
        return summaryOf(subject, topics, l10n);
    if (tool == QLatin1String("create_learning_materials"))
        return learningMaterialsOf(subject, topics, l10n);
    if (tool == QLatin1String("solve_exercise"))
        return exerciseOf(subject, topics, l10n);

    // Reached for an empty or unknown tool. The document and replyKey stay unset, so the server
    // stores only the message and replies with the text alone.
    RelayAnswer answer;
    QString text = l10n.aiChatGreeting() + QStringLiteral("\n\n") + subject + QStringLiteral("\n\n")
        + l10n.aiSummaryKeyPoints() + QLatin1Char(':');
    for (const QString &topic : std::as_const(topics))
        text += QStringLiteral("\n- ") + topic;
    answer.reply = text;
    answer.messageType = QStringLiteral("text");
    return answer;
}
