#pragma once

#include "components/learning/mind_map_layout.h"

#include <QMatrix4x4>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The deck of flip cards: swiping either way or pressing next moves to the next card in the
// stack; previous swipes too, then steps the base offset back by two so that the deck shows the
// card before. The shown card wraps around in both directions.
class FlashcardDeck : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY countChanged)
    Q_PROPERTY(int shownIndex READ shownIndex NOTIFY shownIndexChanged)
    Q_PROPERTY(bool swipeInProgress READ swipeInProgress NOTIFY swipeInProgressChanged)
    Q_PROPERTY(bool flipped READ flipped NOTIFY flippedChanged)
public:
    using QObject::QObject;

    int count() const { return m_count; }
    void setCount(int count);
    int shownIndex() const;
    bool swipeInProgress() const { return m_swiping; }
    bool flipped() const { return m_flipped; }

    // Buttons: false while a swipe is running (the press is ignored); otherwise the view swipes the
    // card away (right for next, left for previous) and calls completeSwipe() when it is gone.
    Q_INVOKABLE bool next();
    Q_INVOKABLE bool previous();
    // A swipe started by hand.
    Q_INVOKABLE void beginSwipe();
    // Any completed swipe, by hand or by a button.
    Q_INVOKABLE void completeSwipe();
    // A swipe by hand that did not go far enough: the card stays.
    Q_INVOKABLE void cancelSwipe();
    Q_INVOKABLE void toggleFlip();
    Q_INVOKABLE void resetFlip();

signals:
    void countChanged();
    void shownIndexChanged();
    void swipeInProgressChanged();
    void flippedChanged();

private:
    void setSwiping(bool swiping);

    int m_count = 0;
    int m_swiperIndex = 0;
    int m_baseOffset = 0;
    std::optional<int> m_pendingOffset;
    bool m_swiping = false;
    bool m_flipped = false;
};

// A card turned about its vertical axis, as the flashcards and the empty chat's demo card turn:
// seen with perspective (0.002 in the projective row), about the card's centre.
class CardFlip : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static constexpr qreal kPerspective = 0.002;

    using QObject::QObject;

    // The transform of a card of this size turned by `angle` radians and scaled by `scale` about
    // its centre. The face seen from behind (angle past a quarter turn) is given angle + pi, so
    // it reads the right way round.
    Q_INVOKABLE static QMatrix4x4 matrix(qreal angle, qreal width, qreal height, qreal scale = 1);
};

// The mind map laid out for its view: nodes with their place and colour, the flashcards a
// concept node opens, and how the map sits in a phone-size view: at a zoom that keeps its
// smallest text readable (the student pans to the rest and pinches to zoom), with the connectors
// drawn between the boxes as the view measured them.
class MindMapModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant mindMap READ mindMap WRITE setMindMap NOTIFY mindMapChanged)
    Q_PROPERTY(QVariant flashcards READ flashcards WRITE setFlashcards NOTIFY flashcardsChanged)
    Q_PROPERTY(QVariantList nodes READ nodes NOTIFY layoutChanged)
    Q_PROPERTY(qreal contentWidth READ contentWidth NOTIFY layoutChanged)
    Q_PROPERTY(qreal contentHeight READ contentHeight NOTIFY layoutChanged)
public:
    // The zoom range of the surface, and the least on-screen size of a label's text at the start.
    static constexpr qreal kMinZoom = 0.1;
    static constexpr qreal kMaxZoom = 3.0;
    static constexpr qreal kMinTextPixels = 12;
    // The smallest label (a concept's) and the room kept around the map in the view.
    static constexpr qreal kSmallestFontPixels = 14;
    static constexpr qreal kViewPadding = 16;

    using QObject::QObject;

    QVariant mindMap() const { return m_mindMapData; }
    void setMindMap(const QVariant &mindMap);
    QVariant flashcards() const { return m_flashcardsData; }
    void setFlashcards(const QVariant &flashcards);
    QVariantList nodes() const;
    qreal contentWidth() const { return m_layout.size.width(); }
    qreal contentHeight() const { return m_layout.size.height(); }
    const mind_map::NodeLayout &layout() const { return m_layout; }

    // The flashcards ({"question", "answer"}) of node `index` whose indices lie inside the list.
    Q_INVOKABLE QVariantList flashcardsFor(int index) const;
    // The view measured node `index`'s box; the connectors follow it.
    Q_INVOKABLE void setNodeSize(int index, qreal width, qreal height);

    // The zoom the map opens at in a view of this size: the whole map when that keeps the
    // smallest label at kMinTextPixels or more, otherwise that readable zoom; never above 1.
    Q_INVOKABLE qreal fitZoom(qreal viewWidth, qreal viewHeight) const;
    // Where the map's top-left corner stands in the view at the start: centred across when the
    // map fits the width, else kViewPadding from the left (the root first); centred down when it
    // fits the height, else with the root in the middle of the view.
    Q_INVOKABLE QPointF initialOffset(qreal viewWidth, qreal viewHeight, qreal zoom) const;
    // A zoom kept inside the surface's range.
    Q_INVOKABLE static qreal clampZoom(qreal zoom);
    // The map's corner after zooming from oldZoom to newZoom about the view point `focus`, so the
    // part of the map under the fingers stays under them.
    Q_INVOKABLE static QPointF zoomedOffset(QPointF offset, QPointF focus, qreal oldZoom, qreal newZoom);

signals:
    void mindMapChanged();
    void flashcardsChanged();
    void layoutChanged();
    // A node's measured size changed: the connectors move.
    void edgesChanged();

private:
    QVariant m_mindMapData;
    QVariant m_flashcardsData;
    MindMap m_map;
    QList<Flashcard> m_cards;
    mind_map::NodeLayout m_layout;
};

// The mind map's edges: a grey cubic curve from each parent to each child.
class MindMapEdges : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MindMapModel *model READ model WRITE setModel NOTIFY modelChanged)
public:
    explicit MindMapEdges(QQuickItem *parent = nullptr);
    MindMapModel *model() const { return m_model; }
    void setModel(MindMapModel *model);
    void paint(QPainter *painter) override;

signals:
    void modelChanged();

private:
    QPointer<MindMapModel> m_model;
};

// A value from QML (a JavaScript object or array, a JSON value) as a plain variant map or list.
QVariant plainDocumentValue(const QVariant &value);
