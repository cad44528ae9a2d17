// A paragraph with formulas sits where the prose around it sits: at the start of the line, which
// in a right-to-left layout (Arabic) is the right.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTest>

#include <memory>

namespace {

// Builds a 300 by 400 Item holding two equations, one with a formula and one of plain prose. The
// caller owns the returned root, and the engine must outlive it; null means creation failed, after
// the component's errors are printed.
std::unique_ptr<QQuickItem> load(QQmlEngine &engine, bool mirrored)
{
    QQmlComponent component(&engine);
    component.setData(QByteArrayLiteral("import QtQuick\nimport Quillora\nItem {\n width: 300; height: 400\n"
                                        " LayoutMirroring.enabled: ")
            + (mirrored ? "true" : "false")
            + QByteArrayLiteral("\n LayoutMirroring.childrenInherit: true\n"
                                " Column { width: 300\n"
                                "  MathEquation { width: 300; text: \"The debt grows by $r$ a year\" }\n"
                                "  MathEquation { width: 300; text: \"The debt grows every year\" } } }"),
        QUrl(QStringLiteral("file:///math_layout_test.qml")));
    auto *item = qobject_cast<QQuickItem *>(component.create());
    if (!item)
        qWarning() << component.errorString();
    return std::unique_ptr<QQuickItem>(item);
}

// Searches depth first, testing an item before its children, so the earliest match in tree order
// wins; null when nothing matches. inherits() also accepts subclasses, including types QML derives
// from the named class.
QQuickItem *firstOf(QQuickItem *from, const char *className)
{
    if (from->inherits(className))
        return from;
    for (QQuickItem *child : from->childItems())
        if (QQuickItem *hit = firstOf(child, className))
            return hit;
    return nullptr;
}

} // namespace

class TestMathEquationLayout : public QObject {
    Q_OBJECT

private slots:
    void paragraphsAlignToTheLinesStart_data()
    {
        QTest::addColumn<bool>("mirrored");
        QTest::addColumn<int>("alignment");
        QTest::newRow("left to right") << false << int(Qt::AlignLeft);
        QTest::newRow("right to left") << true << int(Qt::AlignRight);
    }

    void paragraphsAlignToTheLinesStart()
    {
        QFETCH(bool, mirrored);
        QFETCH(int, alignment);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        auto root = load(engine, mirrored);
        QVERIFY(root);
        QQuickItem *withFormula = nullptr;
        // The search is repeated until it succeeds or times out, since the paragraph may not exist
        // yet when load() returns.
        QTRY_VERIFY((withFormula = firstOf(root.get(), "MathParagraph")) != nullptr);
        // The mask drops the vertical flags, so AlignLeft | AlignTop still compares equal to
        // AlignLeft.
        QCOMPARE(withFormula->property("horizontalAlignment").toInt() & Qt::AlignHorizontal_Mask, alignment);
        // The prose alone (a Text) lines up the same way.
        QQuickItem *prose = nullptr;
        QTRY_VERIFY((prose = firstOf(root.get(), "QQuickText")) != nullptr);
        // On a Text, mirroring changes only the effective alignment; horizontalAlignment keeps its
        // unmirrored value and would miss the right-to-left row.
        QCOMPARE(prose->property("effectiveHorizontalAlignment").toInt(), alignment);
    }
};

QTEST_MAIN(TestMathEquationLayout)
#include "tst_math_equation_layout.moc"
