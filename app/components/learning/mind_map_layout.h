#pragma once

#include "classes/generated_documents.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>

// The left-to-right tree layout of a mind map: the root at x 0, each level 300 further right, leaves
// 100 apart from top to bottom, an extra 40 between top-level branches, and every inner node
// centred on its first and last child.
namespace mind_map {

inline constexpr double kLevelWidth = 300;
inline constexpr double kLeafSpacing = 100;
inline constexpr double kBranchGap = 40;
inline constexpr double kNodeMaxWidth = 240;
// A box's least height; until the view has measured a node's text, a node is a full-width box of
// this height.
inline constexpr double kNodeMinHeight = 70;

struct Node {
    QString id;
    QString text;
    double x = 0;
    double y = 0;
    QColor color;
    QColor textColor = Qt::white;
    bool isConcept = false;
    QList<int> relatedFlashcards;
    // The box as drawn (its text decides it), at most kNodeMaxWidth wide.
    QSizeF size{kNodeMaxWidth, kNodeMinHeight};
};

struct Edge {
    QString parentId;
    QString childId;
};

struct NodeLayout {
    QList<Node> nodes;
    QList<Edge> edges;
    QSizeF size;

    const Node *find(const QString &id) const;
};

// Node ids carry a random part, so two layouts of the same map differ in their ids only.
NodeLayout calculateLayout(const MindMap &map);

// The cubic edge from a parent node to a child node: it leaves the parent's box in the middle of
// its right edge and enters the child's box in the middle of its left edge, both control points
// halfway across. Start, first control point, second control point, end.
struct EdgeCurve {
    QPointF start, control1, control2, end;
};
EdgeCurve edgeCurve(const Node &parent, const Node &child);

} // namespace mind_map
