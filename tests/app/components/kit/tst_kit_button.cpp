// Sheets whose design gives no button looks use the kit's: the confirming action filled (in the
// sheet's colour where it has one) with a white label, the way back outlined, and every label as
// the catalog writes it (never upper-cased).
#include "kit_test_window.h"
#include "l10n_qml.h"

#include <QTest>

namespace {
const QByteArray kSheets = R"(
import QtQuick
import Quillora

Window {
    width: 412
    height: 1400
    Column {
        width: 412
        ProfileFormSheet { objectName: "profileForm"; width: 412; title: "New profile"; name: "Ada" }
        GradeSystemSheet { objectName: "gradeSystem"; width: 412; selected: "decimal10" }
    }
}
)";

// The outermost item under `from` whose text is `text` (a button rather than its label).
QQuickItem *showing(QQuickItem *from, const QString &text)
{
    if (from->property("text").toString() == text && from->isVisible())
        return from;
    for (QQuickItem *child : from->childItems())
        if (QQuickItem *hit = showing(child, text))
            return hit;
    return nullptr;
}

// The visible plain Text inside `button` that draws `text`.
QQuickItem *labelOf(QQuickItem *button, const QString &text)
{
    QList<QQuickItem *> pending = button->childItems();
    while (!pending.isEmpty()) {
        QQuickItem *item = pending.takeFirst();
        if (item->inherits("QQuickText") && item->isVisible() && item->property("text").toString() == text)
            return item;
        pending << item->childItems();
    }
    return nullptr;
}
} // namespace

class TestKitButton : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { L10n::instance()->setLanguage("en"); }

    void buttonsTakeTheLookOfTheirRole_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<QColor>("fill");
        QTest::newRow("profile sheet: Cancel") << "profileForm" << "Cancel" << false << QColor();
        QTest::newRow("profile sheet: Save") << "profileForm" << "Save" << true << QColor(0x3B, 0x82, 0xF6);
        QTest::newRow("grading scale: Cancel") << "gradeSystem" << "Cancel" << false << QColor();
        QTest::newRow("grading scale: Save, teal") << "gradeSystem" << "Save" << true << QColor(0x26, 0xA6, 0x9A);
    }

    void buttonsTakeTheLookOfTheirRole()
    {
        QFETCH(QString, sheet);
        QFETCH(QString, label);
        QFETCH(bool, filled);
        QFETCH(QColor, fill);
        KitTestWindow w(kSheets);
        QVERIFY(w.ready());
        QQuickItem *root = w.find(sheet);
        QVERIFY(root);
        QQuickItem *button = showing(root, label);
        QVERIFY2(button, qPrintable(label));
        QQuickItem *text = labelOf(button, label);
        QVERIFY2(text, "the label is not drawn as written");
        QCOMPARE(text->property("font").value<QFont>().capitalization(), QFont::MixedCase);

        auto *background = button->property("background").value<QQuickItem *>();
        QVERIFY(background);
        const QColor surface = background->property("color").value<QColor>();
        const qreal border = background->property("border").value<QObject *>()->property("width").toReal();
        if (filled) {
            QCOMPARE(surface, fill);
            QCOMPARE(text->property("color").value<QColor>(), QColor(Qt::white));
        } else {
            QCOMPARE(surface.alpha(), 0);
            QVERIFY(border > 0);
        }
    }
};

QTEST_MAIN(TestKitButton)
#include "tst_kit_button.moc"
