#include "components/learning/learning_views.h"
#include "components/learning/mind_map_layout.h"

#include <QSignalSpy>
#include <QTest>

namespace {

MindMapBranch branch(const QString &topic, const QStringList &concepts)
{
    MindMapBranch b;
    b.topic = topic;
    for (const QString &text : concepts)
        b.concepts.append({text, {}});
    return b;
}

QList<double> ysOf(const mind_map::NodeLayout &layout, const QString &text)
{
    QList<double> ys;
    for (const mind_map::Node &n : layout.nodes)
        if (n.text == text)
            ys << n.y;
    return ys;
}

} // namespace

class TestLearningViews : public QObject {
    Q_OBJECT

private slots:
    void mindMapTwoBranchesOfTwo()
    {
        const MindMap map{QStringLiteral("Cells"),
            {branch(QStringLiteral("B1"), {QStringLiteral("c1"), QStringLiteral("c2")}),
                branch(QStringLiteral("B2"), {QStringLiteral("c3"), QStringLiteral("c4")})}};
        const mind_map::NodeLayout layout = mind_map::calculateLayout(map);

        QCOMPARE(layout.nodes.size(), 7);
        QCOMPARE(layout.edges.size(), 6);
        const QList<std::tuple<QString, double, double>> expected = {{"c1", 600, 0}, {"c2", 600, 100},
            {"c3", 600, 240}, {"c4", 600, 340}, {"B1", 300, 50}, {"B2", 300, 290}, {"Cells", 0, 170}};
        for (const auto &[text, x, y] : expected) {
            const auto it = std::find_if(layout.nodes.begin(), layout.nodes.end(), [&](const auto &n) { return n.text == text; });
            QVERIFY2(it != layout.nodes.end(), qPrintable(text));
            QCOMPARE(it->x, x);
            QCOMPARE(it->y, y);
        }
        QCOMPARE(layout.size, QSizeF(950, 540));

        // Every edge joins two recorded nodes, the branches hang under the root.
        for (const mind_map::Edge &e : layout.edges) {
            QVERIFY(layout.find(e.parentId));
            QVERIFY(layout.find(e.childId));
        }
        const mind_map::Node *root = layout.find(QStringLiteral("root"));
        QVERIFY(root);
        const mind_map::Node &b1 = *std::find_if(layout.nodes.begin(), layout.nodes.end(), [](const auto &n) { return n.text == "B1"; });
        const mind_map::EdgeCurve curve = mind_map::edgeCurve(*root, b1);
        QCOMPARE(curve.start, QPointF(240, 205));
        QCOMPARE(curve.end, QPointF(300, 85));
        QCOMPARE(curve.control1, QPointF(270, 205));
        QCOMPARE(curve.control2, QPointF(270, 85));
    }

    void mindMapNestingAndEmptyCases()
    {
        // A branch with a sub-branch and no concepts is centred on the sub-branch; a branch with
        // nothing under it is a leaf.
        MindMapBranch outer = branch(QStringLiteral("Outer"), {});
        outer.subBranches = {branch(QStringLiteral("Inner"), {QStringLiteral("a"), QStringLiteral("b")})};
        const mind_map::NodeLayout nested =
            mind_map::calculateLayout({QStringLiteral("R"), {outer, branch(QStringLiteral("Leaf"), {})}});
        QCOMPARE(ysOf(nested, "Inner"), QList<double>{50});
        QCOMPARE(ysOf(nested, "Outer"), QList<double>{50});
        QCOMPARE(ysOf(nested, "Leaf"), QList<double>{240});
        QCOMPARE(ysOf(nested, "R"), QList<double>{145});
        QCOMPARE(nested.size, QSizeF(900 + 350, 240 + 200));

        const mind_map::NodeLayout empty = mind_map::calculateLayout({QStringLiteral("Alone"), {}});
        QCOMPARE(empty.nodes.size(), 1);
        QCOMPARE(empty.nodes.first().y, 0.0);
        QCOMPARE(empty.size, QSizeF(350, 200));

        // Ids carry a random part.
        const MindMap map{QStringLiteral("R"), {branch(QStringLiteral("B"), {QStringLiteral("c")})}};
        QStringList first, second;
        for (const auto &n : mind_map::calculateLayout(map).nodes)
            first << n.id;
        for (const auto &n : mind_map::calculateLayout(map).nodes)
            second << n.id;
        QVERIFY(first != second);
        QVERIFY(first.at(1).startsWith(QStringLiteral("root_b_")) || first.at(2).startsWith(QStringLiteral("root_b_")));
    }

    void conceptFlashcardsSkipOutOfRangeIndices()
    {
        MindMapModel model;
        model.setFlashcards(QVariantList{QVariantMap{{"question", "Q0"}, {"answer", "A0"}},
            QVariantMap{{"question", "Q1"}, {"answer", "A1"}}});
        model.setMindMap(QVariantMap{{"central_topic", "R"},
            {"branches", QVariantList{QVariantMap{{"topic", "B"},
                {"concepts", QVariantList{QVariantMap{{"text", "ok"}, {"related_flashcards", QVariantList{1, 7, -1}}},
                    QVariantMap{{"text", "none"}, {"related_flashcards", QVariantList{5}}}}}}}}});
        int ok = -1, none = -1;
        const QVariantList nodes = model.nodes();
        for (int i = 0; i < nodes.size(); ++i) {
            const QString text = nodes.at(i).toMap().value("text").toString();
            if (text == "ok")
                ok = i;
            if (text == "none")
                none = i;
        }
        QCOMPARE(model.flashcardsFor(ok), (QVariantList{QVariantMap{{"question", "Q1"}, {"answer", "A1"}}}));
        QVERIFY(model.flashcardsFor(none).isEmpty());
        QVERIFY(nodes.at(none).toMap().value("hasFlashcards").toBool());
    }

    // The connectors join the boxes as the view measured them: out of the middle of the parent's
    // right edge, into the middle of the child's left edge.
    void connectorsEndOnTheMeasuredBoxes()
    {
        MindMapModel model;
        QSignalSpy edges(&model, &MindMapModel::edgesChanged);
        model.setMindMap(QVariantMap{{"central_topic", "Cells"},
            {"branches", QVariantList{QVariantMap{{"topic", "Parts"}, {"concepts", QVariantList{QVariantMap{{"text", "Nucleus"}}}}}}}});
        const mind_map::NodeLayout &layout = model.layout();
        const QList<QSizeF> sizes{{120, 70}, {96, 88}, {180, 70}};
        for (int i = 0; i < layout.nodes.size(); ++i)
            model.setNodeSize(i, sizes.at(i % sizes.size()).width(), sizes.at(i % sizes.size()).height());
        QVERIFY(edges.count() >= 2);
        QCOMPARE(layout.edges.size(), 2);
        for (const mind_map::Edge &e : layout.edges) {
            const mind_map::Node &parent = *layout.find(e.parentId);
            const mind_map::Node &child = *layout.find(e.childId);
            const mind_map::EdgeCurve curve = mind_map::edgeCurve(parent, child);
            QCOMPARE(curve.start, QPointF(parent.x + parent.size.width(), parent.y + parent.size.height() / 2));
            QCOMPARE(curve.end, QPointF(child.x, child.y + child.size.height() / 2));
            QCOMPARE(curve.control1.x(), curve.control2.x());
        }
    }

    // In a phone's view the map opens with its smallest label at 12 pixels or more; a small map
    // opens whole and centred, never enlarged; a zoom keeps the point under the fingers in place.
    void mapOpensReadableAndZoomsAboutTheFingers()
    {
        MindMapModel model;
        QVariantList concepts;
        for (const char *text : {"Nucleus", "Membrane", "Ribosome"})
            concepts << QVariantMap{{"text", text}};
        model.setMindMap(QVariantMap{{"central_topic", "Cells"},
            {"branches", QVariantList{QVariantMap{{"topic", "Parts"}, {"concepts", concepts}}}}});
        QCOMPARE(QSizeF(model.contentWidth(), model.contentHeight()), QSizeF(950, 400));
        const qreal zoom = model.fitZoom(412, 700);
        QVERIFY2(zoom * MindMapModel::kSmallestFontPixels >= MindMapModel::kMinTextPixels - 1e-9, qPrintable(QString::number(zoom)));
        QVERIFY(zoom < 1);
        // Wider than the view: the root's side first; the map's height fits, so it is centred down.
        const QPointF offset = model.initialOffset(412, 700, zoom);
        QCOMPARE(offset.x(), MindMapModel::kViewPadding);
        QCOMPARE(offset.y(), (700 - 400 * zoom) / 2);

        MindMapModel small;
        small.setMindMap(QVariantMap{{"central_topic", "Alone"}});
        QCOMPARE(small.fitZoom(412, 700), 1.0);
        QCOMPARE(small.initialOffset(412, 700, 1), QPointF((412 - 350) / 2.0, (700 - 200) / 2.0));

        QCOMPARE(MindMapModel::clampZoom(0.01), MindMapModel::kMinZoom);
        QCOMPARE(MindMapModel::clampZoom(9), MindMapModel::kMaxZoom);
        const QPointF focus(200, 300);
        const QPointF before(16, 150);
        const QPointF after = MindMapModel::zoomedOffset(before, focus, 0.8, 2.0);
        QCOMPARE((focus - before) / 0.8, (focus - after) / 2.0);
    }

    // A card turned about its vertical axis is seen with perspective: its edge coming towards
    // the student grows taller than the one going away; edge-on it is a line through its centre;
    // the face seen from behind, turned on by a half turn, reads the right way round again.
    void cardTurnsWithPerspective()
    {
        const qreal w = 300, h = 200;
        const auto at = [&](qreal angle, QPointF p) { return CardFlip::matrix(angle, w, h).map(p); };
        const auto near = [](QPointF a, QPointF b) { return (a - b).manhattanLength() < 1e-3; };
        QVERIFY(near(at(0, QPointF(10, 20)), QPointF(10, 20)));

        const qreal quarter = M_PI / 4;
        const qreal leftHeight = at(quarter, QPointF(0, h)).y() - at(quarter, QPointF(0, 0)).y();
        const qreal rightHeight = at(quarter, QPointF(w, h)).y() - at(quarter, QPointF(w, 0)).y();
        QVERIFY2(std::abs(leftHeight - rightHeight) > 10, qPrintable(QStringLiteral("%1 vs %2").arg(leftHeight).arg(rightHeight)));
        // The centre line stays where it is.
        QVERIFY(near(at(quarter, QPointF(w / 2, h / 2)), QPointF(w / 2, h / 2)));

        const QPointF edgeOn = at(M_PI / 2, QPointF(0, h / 2));
        QVERIFY(std::abs(edgeOn.x() - w / 2) < 1e-3);

        QVERIFY(near(at(M_PI + M_PI, QPointF(10, 20)), QPointF(10, 20)));
        // Drawn flat (no depth), or the scene's depth range would cut the turned card away.
        QCOMPARE(CardFlip::matrix(quarter, w, h).row(2), QVector4D(0, 0, 0, 0));
        // Shrunk while turning (the demo card), about the centre.
        QVERIFY(near(CardFlip::matrix(0, w, h, 0.9).map(QPointF(0, 0)), QPointF(15, 10)));
    }

    void deckWrapsBothWays_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("moves");
        QTest::addColumn<QList<int>>("shown");
        QTest::newRow("previous from the first of three") << 3 << "p" << QList<int>{2};
        QTest::newRow("next wraps") << 3 << "nnn" << QList<int>{1, 2, 0};
        QTest::newRow("back and forth") << 3 << "npp" << QList<int>{1, 0, 2};
        QTest::newRow("one card") << 1 << "npn" << QList<int>{0, 0, 0};
    }

    void deckWrapsBothWays()
    {
        QFETCH(int, count);
        QFETCH(QString, moves);
        QFETCH(QList<int>, shown);
        FlashcardDeck deck;
        deck.setCount(count);
        QList<int> seen;
        for (const QChar move : moves) {
            QVERIFY(move == 'n' ? deck.next() : deck.previous());
            deck.completeSwipe();
            seen << deck.shownIndex();
        }
        QCOMPARE(seen, shown);
    }

    void deckIgnoresButtonsWhileSwipingAndResetsTheFlip()
    {
        FlashcardDeck deck;
        deck.setCount(3);
        deck.toggleFlip();
        QVERIFY(deck.flipped());
        QVERIFY(deck.next());
        QVERIFY(!deck.flipped());
        QVERIFY(!deck.previous()); // ignored: the pending change of a previous must not leak in
        deck.completeSwipe();
        QCOMPARE(deck.shownIndex(), 1);
        // A hand swipe that falls short leaves the card.
        deck.beginSwipe();
        deck.cancelSwipe();
        QCOMPARE(deck.shownIndex(), 1);
        QVERIFY(deck.next());
    }
};

QTEST_GUILESS_MAIN(TestLearningViews)
#include "tst_learning_views.moc"
