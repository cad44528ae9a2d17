/*
 * Turns the maps of generated study documents into typed records and back: flashcards with a mind
 * map, exercise solutions and summaries. The fromMap functions build on shared readers that treat
 * a null as absent but raise RecordFormatError on a value of the wrong type. Nested records are
 * read by the same template, so an error deep inside ends the reading of the whole document. The
 * parse functions are the entry points that turn this error into an empty result with a message.
 */
#include "classes/generated_documents.h"

#include "utils/value_readers.h"

#include <cmath>

namespace {

using record_values::isNull;

// A value of another type is refused rather than converted: the number 5 under "question" raises
// "'question' is not a text". Only a null yields the fallback.
QString docText(const QVariantMap &map, const QString &key, const QString &fallback = QString())
{
    const QVariant v = map.value(key);
    if (isNull(v))
        return fallback;
    if (!record_values::isText(v))
        throw RecordFormatError(QStringLiteral("'%1' is not a text").arg(key).toStdString());
    return v.toString();
}

std::optional<QString> docOptionalText(const QVariantMap &map, const QString &key)
{
    // Checked before docText is called, because docText would turn a null into empty text and the
    // difference between none and empty would be lost.
    if (isNull(map.value(key)))
        return std::nullopt;
    return docText(map, key);
}

QVariantList docList(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    // A null list reads as empty, so a document may leave out any of its lists; only a present
    // value of another type is an error.
    if (isNull(v))
        return {};
    if (!record_values::isList(v))
        throw RecordFormatError(QStringLiteral("'%1' is not a list").arg(key).toStdString());
    return v.toList();
}

QVariantMap docMap(const QVariant &v, const QString &what)
{
    if (!record_values::isMap(v))
        throw RecordFormatError(QStringLiteral("'%1' is not a map").arg(what).toStdString());
    return v.toMap();
}

// A number made whole (the relay writes indices and step numbers as JSON numbers).
int docInt(const QVariant &v, const QString &what)
{
    if (!record_values::isNumber(v))
        throw RecordFormatError(QStringLiteral("'%1' is not a number").arg(what).toStdString());
    const double d = v.toDouble();
    // The range test has to precede the cast, since converting an infinite or too large double to
    // int is undefined. The bound is symmetric, so -2147483648 is refused as well.
    if (!std::isfinite(d) || std::abs(d) > 2147483647.0)
        throw RecordFormatError(QStringLiteral("'%1' is out of range").arg(what).toStdString());
    // The cast drops the fraction toward zero: 2.9 becomes 2 and -2.9 becomes -2.
    return int(d);
}

// A key point as text: whole numbers without a fraction part, whatever JSON number type they came as.
QString pointText(const QVariant &point)
{
    // A null point becomes the word "null" rather than being skipped, so the list keeps its length
    // and order.
    if (isNull(point))
        return QStringLiteral("null");
    if (record_values::isFloating(point)) {
        const double d = point.toDouble();
        // 3.0 becomes "3", while 2.5 goes on to toText. Below 1e15 a whole double converts to
        // qint64 exactly; larger values are left to toText too.
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 1e15)
            return QString::number(qint64(d));
    }
    return record_values::toText(point);
}

// Each element has to be a map that T::fromMap accepts. The first one that is not raises an error
// and discards the records collected so far; nothing is skipped silently.
template <typename T>
QList<T> docRecords(const QVariantMap &map, const QString &key)
{
    QList<T> out;
    for (const QVariant &item : docList(map, key))
        out.append(T::fromMap(docMap(item, key)));
    return out;
}

template <typename T>
QVariantList recordsToList(const QList<T> &records)
{
    QVariantList out;
    for (const T &r : records)
        out.append(r.toMap());
    return out;
}

template <typename T>
std::optional<T> parseDocument(const QVariantMap &data, QString *error)
{
    // Only RecordFormatError is turned into a result; other exceptions pass through to the caller.
    // The message is written on failure alone, so a caller must judge by the returned optional and
    // not by the text, which keeps its old content on success.
    try {
        return T::fromMap(data);
    } catch (const RecordFormatError &e) {
        if (error)
            *error = QString::fromStdString(e.what());
        return std::nullopt;
    }
}

} // namespace

Flashcard Flashcard::fromMap(const QVariantMap &map)
{
    return {docText(map, QStringLiteral("question")), docText(map, QStringLiteral("answer"))};
}

QVariantMap Flashcard::toMap() const
{
    return {{QStringLiteral("question"), question}, {QStringLiteral("answer"), answer}};
}

MindMapConcept MindMapConcept::fromMap(const QVariantMap &map)
{
    MindMapConcept c;
    c.text = docText(map, QStringLiteral("text"));
    // Each index goes through docInt, so one entry that is not a number fails the document. A
    // concept without the key simply has no related cards.
    for (const QVariant &index : docList(map, QStringLiteral("related_flashcards")))
        c.relatedFlashcards.append(docInt(index, QStringLiteral("related_flashcards")));
    return c;
}

QVariantMap MindMapConcept::toMap() const
{
    QVariantList related;
    for (int index : relatedFlashcards)
        related.append(index);
    return {{QStringLiteral("text"), text}, {QStringLiteral("related_flashcards"), related}};
}

MindMapBranch MindMapBranch::fromMap(const QVariantMap &map)
{
    MindMapBranch b;
    b.topic = docText(map, QStringLiteral("topic"));
    b.concepts = docRecords<MindMapConcept>(map, QStringLiteral("concepts"));
    // This calls back into fromMap for each child, to whatever depth the data has. The recursion
    // ends at a branch whose "sub_branches" is absent, null or empty.
    b.subBranches = docRecords<MindMapBranch>(map, QStringLiteral("sub_branches"));
    return b;
}

QVariantMap MindMapBranch::toMap() const
{
    return {{QStringLiteral("topic"), topic}, {QStringLiteral("concepts"), recordsToList(concepts)},
        {QStringLiteral("sub_branches"), recordsToList(subBranches)}};
}

MindMap MindMap::fromMap(const QVariantMap &map)
{
    return {docText(map, QStringLiteral("central_topic")), docRecords<MindMapBranch>(map, QStringLiteral("branches"))};
}

QVariantMap MindMap::toMap() const
{
    return {{QStringLiteral("central_topic"), centralTopic}, {QStringLiteral("branches"), recordsToList(branches)}};
}

LearningMaterials LearningMaterials::fromMap(const QVariantMap &data)
{
    const QVariant wrapped = data.value(QStringLiteral("learning_materials"));
    // The fields may sit under "learning_materials" or directly at the top level. A wrapper that
    // is not a map is ignored and the outer map is read instead. toMap writes the unwrapped form,
    // which this line accepts again.
    const QVariantMap map = record_values::isMap(wrapped) ? wrapped.toMap() : data;
    LearningMaterials m;
    m.flashcards = docRecords<Flashcard>(map, QStringLiteral("flashcards"));
    const QVariant mindMap = map.value(QStringLiteral("mind_map"));
    // An absent mind map leaves the member none, whereas a present value that is not a map is an
    // error.
    if (!isNull(mindMap))
        m.mindMap = MindMap::fromMap(docMap(mindMap, QStringLiteral("mind_map")));
    m.title = docText(map, QStringLiteral("title"));
    return m;
}

std::optional<LearningMaterials> LearningMaterials::parse(const QVariantMap &data, QString *error)
{
    return parseDocument<LearningMaterials>(data, error);
}

QVariantMap LearningMaterials::toMap() const
{
    QVariantMap map{{QStringLiteral("flashcards"), recordsToList(flashcards)}, {QStringLiteral("title"), title}};
    // Left out when there is none, so that reading the result back gives none again and not an
    // empty mind map.
    if (mindMap)
        map.insert(QStringLiteral("mind_map"), mindMap->toMap());
    return map;
}

ExerciseStep ExerciseStep::fromMap(const QVariantMap &map)
{
    ExerciseStep s;
    const QVariant number = map.value(QStringLiteral("step_number"));
    // The null test is needed because docInt raises an error on anything but a number; a step
    // without a number gets 0.
    s.stepNumber = isNull(number) ? 0 : docInt(number, QStringLiteral("step_number"));
    s.description = docText(map, QStringLiteral("description"));
    s.calculation = docText(map, QStringLiteral("calculation"));
    return s;
}

QVariantMap ExerciseStep::toMap() const
{
    return {{QStringLiteral("step_number"), stepNumber}, {QStringLiteral("description"), description},
        {QStringLiteral("calculation"), calculation}};
}

ExerciseSolution ExerciseSolution::fromMap(const QVariantMap &data)
{
    ExerciseSolution s;
    s.introduction = docText(data, QStringLiteral("introduction"));
    s.steps = docRecords<ExerciseStep>(data, QStringLiteral("steps"));
    s.conclusion = docText(data, QStringLiteral("conclusion"));
    return s;
}

std::optional<ExerciseSolution> ExerciseSolution::parse(const QVariantMap &data, QString *error)
{
    return parseDocument<ExerciseSolution>(data, error);
}

QVariantMap ExerciseSolution::toMap() const
{
    return {{QStringLiteral("introduction"), introduction}, {QStringLiteral("steps"), recordsToList(steps)},
        {QStringLiteral("conclusion"), conclusion}};
}

SummarySection SummarySection::fromMap(const QVariantMap &map)
{
    return {docOptionalText(map, QStringLiteral("title")), docText(map, QStringLiteral("content")),
        docOptionalText(map, QStringLiteral("icon"))};
}

QVariantMap SummarySection::toMap() const
{
    QVariantMap map{{QStringLiteral("content"), content}};
    // Title and icon are written whenever they are set, even if empty, so none and empty text stay
    // distinct when fromMap reads the map again.
    if (title)
        map.insert(QStringLiteral("title"), *title);
    if (icon)
        map.insert(QStringLiteral("icon"), *icon);
    return map;
}

SummaryDocument SummaryDocument::fromMap(const QVariantMap &data)
{
    SummaryDocument d;
    d.title = docOptionalText(data, QStringLiteral("title"));
    d.introduction = docText(data, QStringLiteral("introduction"));
    d.sections = docRecords<SummarySection>(data, QStringLiteral("sections"));
    // Points go through pointText instead of docText, so a number among them becomes text and does
    // not fail the whole summary.
    for (const QVariant &point : docList(data, QStringLiteral("key_points")))
        d.keyPoints.append(pointText(point));
    d.conclusion = docText(data, QStringLiteral("conclusion"));
    return d;
}

std::optional<SummaryDocument> SummaryDocument::parse(const QVariantMap &data, QString *error)
{
    return parseDocument<SummaryDocument>(data, error);
}

QVariantMap SummaryDocument::toMap() const
{
    QVariantMap map{{QStringLiteral("introduction"), introduction}, {QStringLiteral("sections"), recordsToList(sections)},
        {QStringLiteral("key_points"), QVariant(keyPoints)}, {QStringLiteral("conclusion"), conclusion}};
    // Only the title is conditional. The other texts are plain strings, so one that was null on
    // reading is written back as empty text.
    if (title)
        map.insert(QStringLiteral("title"), *title);
    return map;
}
