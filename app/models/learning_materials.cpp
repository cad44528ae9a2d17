/*
 * Reads and writes generated study material as nested maps. Each type handles its own level and
 * leaves the lists of records to the generated_io helpers, so LearningMaterials starts a walk down
 * through flashcards, mind map, branches and concepts. The readers here catch no errors: one
 * malformed entry makes the whole read fail instead of giving a partial result.
 */
#include "models/learning_materials.h"

#include "models/generated_document_io.h"

#include <algorithm>

namespace generated_io {

QVariantList list(const QVariantMap &json, const QString &key)
{
    const QVariant value = json.value(key);
    if (record_values::isNull(value))
        return {};
    // A single value is not wrapped: a lone 3 where a list belongs raises the error.
    if (!record_values::isList(value))
        throw RecordFormatError(QStringLiteral("field \"%1\": expected a list").arg(key).toStdString());
    return value.toList();
}

// The key serves the error message alone; the value comes separately because callers pass elements
// of a list.
qint64 whole(const QVariant &value, const QString &key)
{
    const auto number = record_values::wholeNumber(value);
    if (!number)
        throw RecordFormatError(QStringLiteral("field \"%1\": expected a number").arg(key).toStdString());
    return *number;
}

} // namespace generated_io

Flashcard Flashcard::fromJson(const QVariantMap &json)
{
    // The values fill the members in declaration order. Both are texts, so reordering the members
    // in the struct would swap question and answer without a compile error.
    return {generated_io::text(json, QStringLiteral("question")), generated_io::text(json, QStringLiteral("answer"))};
}

QVariantMap Flashcard::toJson() const
{
    return {{QStringLiteral("question"), question}, {QStringLiteral("answer"), answer}};
}

MindMapConcept MindMapConcept::fromJson(const QVariantMap &json)
{
    MindMapConcept c;
    c.text = generated_io::text(json, QStringLiteral("text"));
    const QString key = QStringLiteral("related_flashcards");
    // An element that is no number fails the read and is not dropped. The positions are not
    // compared with the flashcards, so code that indexes by them has to check the range.
    for (const QVariant &element : generated_io::list(json, key))
        c.related_flashcards.append(generated_io::whole(element, key));
    return c;
}

QVariantMap MindMapConcept::toJson() const
{
    QVariantList related;
    for (qint64 position : related_flashcards)
        related.append(position);
    return {{QStringLiteral("text"), text}, {QStringLiteral("related_flashcards"), related}};
}

MindMapBranch MindMapBranch::fromJson(const QVariantMap &json)
{
    MindMapBranch b;
    b.topic = generated_io::text(json, QStringLiteral("topic"));
    b.concepts = generated_io::records<MindMapConcept>(json, QStringLiteral("concepts"));
    // Recursive: sub-branches are read as branches again, down to those whose list is missing,
    // null or empty.
    b.sub_branches = generated_io::records<MindMapBranch>(json, QStringLiteral("sub_branches"));
    return b;
}

QVariantMap MindMapBranch::toJson() const
{
    return {
        {QStringLiteral("topic"), topic},
        {QStringLiteral("concepts"), generated_io::toJsonList(concepts)},
        {QStringLiteral("sub_branches"), generated_io::toJsonList(sub_branches)},
    };
}

bool operator==(const MindMapBranch &a, const MindMapBranch &b)
{
    // Passing both end iterators makes std::equal compare the lengths too, so a list does not
    // equal a longer one that starts the same. Each pair of sub-branches comes back to this
    // operator, and order counts.
    return a.topic == b.topic && a.concepts == b.concepts
        && std::equal(a.sub_branches.cbegin(), a.sub_branches.cend(), b.sub_branches.cbegin(), b.sub_branches.cend());
}

bool operator==(const MindMap &a, const MindMap &b)
{
    return a.central_topic == b.central_topic
        && std::equal(a.branches.cbegin(), a.branches.cend(), b.branches.cbegin(), b.branches.cend());
}

MindMap MindMap::fromJson(const QVariantMap &json)
{
    MindMap m;
    m.central_topic = generated_io::text(json, QStringLiteral("central_topic"));
    m.branches = generated_io::records<MindMapBranch>(json, QStringLiteral("branches"));
    return m;
}

QVariantMap MindMap::toJson() const
{
    return {
        {QStringLiteral("central_topic"), central_topic},
        {QStringLiteral("branches"), generated_io::toJsonList(branches)},
    };
}

LearningMaterials LearningMaterials::fromJson(const QVariantMap &json)
{
    LearningMaterials l;
    l.flashcards = generated_io::records<Flashcard>(json, QStringLiteral("flashcards"));
    const QVariant mindMap = json.value(QStringLiteral("mind_map"));
    // An absent map leaves the optional empty, which stays distinct from a map without branches.
    // The type test is needed because toMap() on another kind of value would quietly give an empty
    // map.
    if (!record_values::isNull(mindMap)) {
        if (!record_values::isMap(mindMap))
            throw RecordFormatError("field \"mind_map\": expected a map");
        l.mind_map = MindMap::fromJson(mindMap.toMap());
    }
    l.title = generated_io::text(json, QStringLiteral("title"));
    return l;
}

QVariantMap LearningMaterials::toJson() const
{
    // The mind_map key is written even without a map, holding an invalid QVariant that fromJson
    // takes as none.
    return {
        {QStringLiteral("flashcards"), generated_io::toJsonList(flashcards)},
        {QStringLiteral("mind_map"), mind_map ? QVariant(mind_map->toJson()) : QVariant()},
        {QStringLiteral("title"), title},
    };
}
