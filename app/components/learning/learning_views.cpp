#include "components/learning/learning_views.h"

#include "utils/value_readers.h"

#include <QJSValue>
#include <QJsonArray>
#include <QJsonValue>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>

QVariant plainDocumentValue(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QJSValue>())
        return value.value<QJSValue>().toVariant();
    if (value.metaType() == QMetaType::fromType<QJsonObject>())
        return value.toJsonObject().toVariantMap();
    if (value.metaType() == QMetaType::fromType<QJsonArray>())
        return value.toJsonArray().toVariantList();
    if (value.metaType() == QMetaType::fromType<QJsonValue>())
        return value.toJsonValue().toVariant();
    return value;
}

// ---------------------------------------------------------------------------------------------

void FlashcardDeck::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    m_swiperIndex = 0;
    m_baseOffset = 0;
    m_pendingOffset.reset();
    emit countChanged();
    emit shownIndexChanged();
}

int FlashcardDeck::shownIndex() const
{
    if (m_count <= 0)
        return 0;
    return ((m_baseOffset + m_swiperIndex) % m_count + m_count) % m_count;
}

void FlashcardDeck::setSwiping(bool swiping)
{
    if (swiping == m_swiping)
        return;
    m_swiping = swiping;
    emit swipeInProgressChanged();
}

bool FlashcardDeck::next()
{
    if (m_swiping || m_count <= 0)
        return false;
    resetFlip();
    m_pendingOffset.reset();
    setSwiping(true);
    return true;
}

bool FlashcardDeck::previous()
{
    if (m_swiping || m_count <= 0)
        return false;
    resetFlip();
    // The swipe itself moves one card on; two back from there is the card before.
    m_pendingOffset = -2;
    setSwiping(true);
    return true;
}

void FlashcardDeck::beginSwipe()
{
    setSwiping(true);
}

void FlashcardDeck::completeSwipe()
{
    if (m_count <= 0)
        return;
    resetFlip();
    const int before = shownIndex();
    m_swiperIndex = (m_swiperIndex + 1) % m_count;
    if (m_pendingOffset) {
        m_baseOffset = ((m_baseOffset + *m_pendingOffset) % m_count + m_count) % m_count;
        m_pendingOffset.reset();
    }
    setSwiping(false);
    if (shownIndex() != before || m_count == 1)
        emit shownIndexChanged();
}

void FlashcardDeck::cancelSwipe()
{
    m_pendingOffset.reset();
    setSwiping(false);
}

void FlashcardDeck::toggleFlip()
{
    m_flipped = !m_flipped;
    emit flippedChanged();
}

void FlashcardDeck::resetFlip()
{
    if (!m_flipped)
        return;
    m_flipped = false;
    emit flippedChanged();
}

// ---------------------------------------------------------------------------------------------

Q_LOGGING_CATEGORY(lcMindMap, "quillora.mindmap")

void MindMapModel::setMindMap(const QVariant &mindMap)
{
    const QVariant plain = plainDocumentValue(mindMap);
    if (plain == m_mindMapData)
        return;
    m_mindMapData = plain;
    try {
        m_map = record_values::isMap(plain) ? MindMap::fromMap(plain.toMap()) : MindMap();
    } catch (const RecordFormatError &e) {
        qCWarning(lcMindMap) << "Unreadable mind map:" << e.what();
        m_map = MindMap();
    }
    m_layout = mind_map::calculateLayout(m_map);
    emit mindMapChanged();
    emit layoutChanged();
}

void MindMapModel::setFlashcards(const QVariant &flashcards)
{
    const QVariant plain = plainDocumentValue(flashcards);
    if (plain == m_flashcardsData)
        return;
    m_flashcardsData = plain;
    m_cards.clear();
    for (const QVariant &card : plain.toList()) {
        try {
            m_cards.append(Flashcard::fromMap(plainDocumentValue(card).toMap()));
        } catch (const RecordFormatError &e) {
            qCWarning(lcMindMap) << "Unreadable flashcard:" << e.what();
            m_cards.append(Flashcard());
        }
    }
    emit flashcardsChanged();
}

QVariantList MindMapModel::nodes() const
{
    QVariantList out;
    for (const mind_map::Node &n : m_layout.nodes) {
        out.append(QVariantMap{{QStringLiteral("id"), n.id}, {QStringLiteral("text"), n.text},
            {QStringLiteral("x"), n.x}, {QStringLiteral("y"), n.y}, {QStringLiteral("color"), n.color},
            {QStringLiteral("textColor"), n.textColor}, {QStringLiteral("isConcept"), n.isConcept},
            {QStringLiteral("isRoot"), n.id == QLatin1String("root")},
            {QStringLiteral("hasFlashcards"), !n.relatedFlashcards.isEmpty()}});
    }
    return out;
}

QVariantList MindMapModel::flashcardsFor(int index) const
{
    QVariantList out;
    if (index < 0 || index >= m_layout.nodes.size())
        return out;
    for (int card : m_layout.nodes.at(index).relatedFlashcards)
        if (card >= 0 && card < m_cards.size())
            out.append(m_cards.at(card).toMap());
    return out;
}

// ---------------------------------------------------------------------------------------------

MindMapEdges::MindMapEdges(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void MindMapEdges::setModel(MindMapModel *model)
{
    if (model == m_model)
        return;
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    if (m_model)
        connect(m_model, &MindMapModel::layoutChanged, this, [this] { update(); });
    emit modelChanged();
    update();
}

void MindMapEdges::paint(QPainter *painter)
{
    if (!m_model)
        return;
    const mind_map::NodeLayout &layout = m_model->layout();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(QColor::fromRgb(0x9E9E9E), 2));
    painter->setBrush(Qt::NoBrush);
    for (const mind_map::Edge &edge : layout.edges) {
        const mind_map::Node *parent = layout.find(edge.parentId);
        const mind_map::Node *child = layout.find(edge.childId);
        if (!parent || !child)
            continue;
        const mind_map::EdgeCurve curve = mind_map::edgeCurve(*parent, *child);
        QPainterPath path(curve.start);
        path.cubicTo(curve.control1, curve.control2, curve.end);
        painter->drawPath(path);
    }
}
