#pragma once

#include "components/learning/mind_map_layout.h"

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

// The mind map laid out for its view: nodes with their place and colour, and the flashcards a
// concept node opens.
class MindMapModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant mindMap READ mindMap WRITE setMindMap NOTIFY mindMapChanged)
    Q_PROPERTY(QVariant flashcards READ flashcards WRITE setFlashcards NOTIFY flashcardsChanged)
    Q_PROPERTY(QVariantList nodes READ nodes NOTIFY layoutChanged)
    Q_PROPERTY(qreal contentWidth READ contentWidth NOTIFY layoutChanged)
    Q_PROPERTY(qreal contentHeight READ contentHeight NOTIFY layoutChanged)
public:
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

signals:
    void mindMapChanged();
    void flashcardsChanged();
    void layoutChanged();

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
