/*
 * Lays out a mind map by walking its branches depth first. calculateLayout passes each top-level
 * branch to a LayoutBuilder, whose running y hands out rows to the leaves; a parent is placed
 * after its children because its height comes from theirs. The root is made last, put at the front
 * of the list, and the total size is measured over the finished nodes.
 */
#include "components/learning/mind_map_layout.h"

#include <QRandomGenerator>

#include <algorithm>

namespace mind_map {

namespace {

const QColor kRootColor = QColor::fromRgb(0xBA68C8);    // purple 300
const QColor kBranchColor = QColor::fromRgb(0x64B5F6);  // blue 300
const QColor kConceptColor = QColor::fromRgb(0x81C784); // green 300

class LayoutBuilder {
public:
    NodeLayout layout;

    double addBranch(const MindMapBranch &b, const QString &parentId, int depth)
    {
        Node node;
        // Siblings with the same topic hash alike, so the random suffix is what tells their ids
        // apart. The id must be set before the children are added, since their ids and edges build
        // on it.
        node.id = parentId + QStringLiteral("_b_") + QString::number(qHash(b.topic)) + QLatin1Char('_') + randomPart();
        node.text = b.topic;
        node.color = kBranchColor;
        QList<double> childYs;
        // Concepts come before sub-branches and so take the upper rows. childYs has to stay in
        // this order, as place() reads its first and last entries as top and bottom.
        for (const MindMapConcept &c : b.concepts)
            childYs.append(addConcept(c, node.id, depth + 1));
        for (const MindMapBranch &sub : b.subBranches)
            childYs.append(addBranch(sub, node.id, depth + 1));
        return place(std::move(node), parentId, depth, childYs);
    }

    double addConcept(const MindMapConcept &c, const QString &parentId, int depth)
    {
        Node node;
        node.id = parentId + QStringLiteral("_c_") + QString::number(qHash(c.text)) + QLatin1Char('_') + randomPart();
        node.text = c.text;
        node.color = kConceptColor;
        node.isConcept = true;
        node.relatedFlashcards = c.relatedFlashcards;
        return place(std::move(node), parentId, depth, {});
    }

    double y = 0;

private:
    static QString randomPart() { return QString::number(QRandomGenerator::global()->bounded(100000)); }

    double place(Node node, const QString &parentId, int depth, const QList<double> &childYs)
    {
        // Only a leaf uses up a row. Three leaves at 0, 100 and 200 leave y at 300, and their
        // parent goes to (0 + 200) / 2 = 100.
        if (childYs.isEmpty()) {
            node.y = y;
            y += kLeafSpacing;
        } else {
            node.y = (childYs.first() + childYs.last()) / 2;
        }
        node.x = depth * kLevelWidth;
        // The edge copies node.id, so it is added before the node is moved into the list.
        layout.edges.append({parentId, node.id});
        const double nodeY = node.y;
        layout.nodes.append(std::move(node));
        return nodeY;
    }
};

} // namespace

const Node *NodeLayout::find(const QString &id) const
{
    for (const Node &n : nodes)
        if (n.id == id)
            return &n;
    return nullptr;
}

NodeLayout calculateLayout(const MindMap &map)
{
    LayoutBuilder builder;
    const QString rootId = QStringLiteral("root");
    QList<double> branchYs;
    for (const MindMapBranch &b : map.branches) {
        branchYs.append(builder.addBranch(b, rootId, 1));
        builder.y += kBranchGap;
    }
    Node root;
    root.id = rootId;
    root.text = map.centralTopic;
    root.x = 0;
    // With no branches the builder's y is still 0, so a lone root sits at 0.
    root.y = branchYs.isEmpty() ? builder.y / 2 : (branchYs.first() + branchYs.last()) / 2;
    root.color = kRootColor;
    NodeLayout layout = std::move(builder.layout);
    layout.nodes.prepend(root);

    double maxX = 0;
    double maxY = 0;
    for (const Node &n : layout.nodes) {
        maxX = std::max(maxX, n.x);
        maxY = std::max(maxY, n.y);
    }
    // x and y are a box's top left corner, so the margin must also hold the box: 350 leaves 110
    // beyond one 240 wide.
    layout.size = QSizeF(maxX + 350, maxY + 200);
    return layout;
}

EdgeCurve edgeCurve(const Node &parent, const Node &child)
{
    const QPointF start(parent.x + parent.size.width(), parent.y + parent.size.height() / 2);
    const QPointF end(child.x, child.y + child.size.height() / 2);
    // A parent at x 0 and 240 wide with a child at x 300 gives 240 + 60 / 2 = 270.
    const double midX = start.x() + (end.x() - start.x()) / 2;
    return {start, QPointF(midX, start.y()), QPointF(midX, end.y()), end};
}

} // namespace mind_map
