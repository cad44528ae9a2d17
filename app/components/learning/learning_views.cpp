/*
 * Holds the state and the arithmetic behind the flashcard and mind map views. A swipe is opened by
 * next(), previous() or beginSwipe() and closed by completeSwipe() or cancelSwipe(), and it moves
 * the shown index only on completion. MindMapModel turns loosely typed QML data into records, lays
 * out each new map and then takes in the box sizes the view measures. MindMapEdges draws from that
 * same layout and repaints on the model's signals.
 */
#include "components/learning/learning_views.h"

#include "utils/value_readers.h"

#include <QJSValue>
#include <QJsonArray>
#include <QJsonValue>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <algorithm>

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
    // m_swiperIndex only steps forward, wrapping at the count, while m_baseOffset takes the
    // corrections for going back. Their sum, brought into 0 to count - 1, is the card on show.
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
        // Going back from card 0 of 5: the swipe makes m_swiperIndex 1, and 0 - 2 leaves the
        // remainder -2, which + 5 lifts to 3. The shown card is then (3 + 1) % 5 = 4, the last
        // one.
        m_baseOffset = ((m_baseOffset + *m_pendingOffset) % m_count + m_count) % m_count;
        m_pendingOffset.reset();
    }
    // The swipe ends before the index signal goes out, so a handler of that signal can start the
    // next swipe at once. A single card keeps index 0, yet the signal is still sent.
    setSwiping(false);
    if (shownIndex() != before || m_count == 1)
        emit shownIndexChanged();
}

void FlashcardDeck::cancelSwipe()
{
    // A pending step back must go too, or the next swipe by hand would land two cards short.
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

QMatrix4x4 CardFlip::matrix(qreal angle, qreal width, qreal height, qreal scale)
{
    QMatrix4x4 perspective;
    // This entry makes w = 1 + 0.002 * z, and dividing by w gives the perspective. At a quarter
    // turn the edges of a card 300 wide lie at z = -150 and 150, so w is 0.7 and 1.3.
    perspective(3, 2) = float(kPerspective);
    QMatrix4x4 m;
    // The calls take effect from the last one up: centre to the origin, scale, turn, perspective,
    // and back again.
    m.translate(float(width / 2), float(height / 2));
    m *= perspective;
    m.rotate(float(qRadiansToDegrees(angle)), 0, 1, 0);
    m.scale(float(scale));
    m.translate(float(-width / 2), float(-height / 2));
    // Flat on the screen's plane: the depth a turn gives the card's edges would put them outside
    // the scene's depth range, and the renderer would cut the card down to its middle line.
    m.setRow(2, QVector4D(0, 0, 0, 0));
    return m;
}

// ---------------------------------------------------------------------------------------------

Q_LOGGING_CATEGORY(lcMindMap, "quillora.mindmap")

void MindMapModel::setMindMap(const QVariant &mindMap)
{
    const QVariant plain = plainDocumentValue(mindMap);
    // Setting equal data again stops here, which keeps the node sizes already measured; a new
    // layout replaces them.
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
            // The empty card holds the place: nodes refer to flashcards by position, so dropping a
            // bad card 1 would make index 2 open the wrong one.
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

void MindMapModel::setNodeSize(int index, qreal width, qreal height)
{
    if (index < 0 || index >= m_layout.nodes.size() || width <= 0 || height <= 0)
        return;
    const QSizeF size(width, height);
    if (m_layout.nodes.at(index).size == size)
        return;
    m_layout.nodes[index].size = size;
    // Only the connectors are told, because layoutChanged would make the view read all nodes
    // again. The map's total size stays as laid out.
    emit edgesChanged();
}

qreal MindMapModel::fitZoom(qreal viewWidth, qreal viewHeight) const
{
    const QSizeF content = m_layout.size;
    if (content.isEmpty() || viewWidth <= 0 || viewHeight <= 0)
        return 1;
    const qreal whole = std::min((viewWidth - 2 * kViewPadding) / content.width(),
        (viewHeight - 2 * kViewPadding) / content.height());
    // This is 12 / 14, about 0.857. In a view of 390 by 700, a map of 1000 by 600 would fit at 358
    // / 1000 = 0.358 and opens at 0.857 instead; one of 380 by 300 fits at about 0.94 and opens
    // whole.
    const qreal readable = kMinTextPixels / kSmallestFontPixels;
    return clampZoom(std::max(readable, std::min<qreal>(1, whole)));
}

QPointF MindMapModel::initialOffset(qreal viewWidth, qreal viewHeight, qreal zoom) const
{
    const QSizeF shown = m_layout.size * zoom;
    qreal x = kViewPadding;
    if (shown.width() <= viewWidth - 2 * kViewPadding)
        x = (viewWidth - shown.width()) / 2;
    qreal y = (viewHeight - shown.height()) / 2;
    if (shown.height() > viewHeight - 2 * kViewPadding) {
        // With a view 700 high, a map shown 1200 high and the root's middle at 600, y is 350 - 600
        // = -250, within the limits -516 and 16. The height test above also keeps the lower limit
        // below the upper one, as std::clamp requires.
        const mind_map::Node *root = m_layout.find(QStringLiteral("root"));
        const qreal rootMiddle = root ? (root->y + root->size.height() / 2) * zoom : 0;
        // The root in the middle, but no empty band above the map's top or below its bottom.
        y = std::clamp(viewHeight / 2 - rootMiddle, viewHeight - kViewPadding - shown.height(), kViewPadding);
    }
    return {x, y};
}

qreal MindMapModel::clampZoom(qreal zoom)
{
    return std::clamp(zoom, kMinZoom, kMaxZoom);
}

QPointF MindMapModel::zoomedOffset(QPointF offset, QPointF focus, qreal oldZoom, qreal newZoom)
{
    // newZoom has to be the zoom really applied, after clampZoom(), or the focus point drifts.
    // With offset 16, focus 116 and a zoom from 1 to 2, the result is 116 - 100 * 2 = -84.
    if (oldZoom <= 0)
        return offset;
    // The map point under the focus, in map units, stays under it.
    const QPointF mapPoint = (focus - offset) / oldZoom;
    return focus - mapPoint * newZoom;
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
    if (m_model) {
        connect(m_model, &MindMapModel::layoutChanged, this, [this] { update(); });
        connect(m_model, &MindMapModel::edgesChanged, this, [this] { update(); });
    }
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
        // An edge whose parent or child id is not in the layout is left out; the others are still
        // drawn.
        if (!parent || !child)
            continue;
        const mind_map::EdgeCurve curve = mind_map::edgeCurve(*parent, *child);
        QPainterPath path(curve.start);
        path.cubicTo(curve.control1, curve.control2, curve.end);
        painter->drawPath(path);
    }
}
