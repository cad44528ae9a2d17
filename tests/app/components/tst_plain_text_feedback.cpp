// Toasts and dialogs show the caller's text as typed, never as markup: messages carry names and
// notes the user typed or the cloud sent, and markup could hide text or fetch pictures.
#include "components/common/app_toast.h"
#include "quick_items.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

using quillora::test::itemShowing;

namespace {
std::unique_ptr<QQuickItem> load(QQmlEngine &engine, const QByteArray &qml)
{
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Quillora\n" + qml, QUrl(QStringLiteral("file:///feedback_test.qml")));
    auto *item = qobject_cast<QQuickItem *>(component.create());
    if (!item)
        qWarning() << component.errorString();
    return std::unique_ptr<QQuickItem>(item);
}
} // namespace

class TestPlainTextFeedback : public QObject {
    Q_OBJECT

private slots:
    void toastsShowTextAsTyped()
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        // Toasts are drawn in the window's overlay, above every sheet: the layer needs a window.
        QQuickWindow window;
        window.resize(412, 600);
        auto root = load(engine, "Item { width: 412; height: 600; ToastLayer {} }");
        QVERIFY(root);
        root->setParentItem(window.contentItem());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QObject screen;
        const QString markup = QStringLiteral("<img src=\"https://example.org/a.png\"><b>Maths</b>");
        AppToast::error(&screen, markup, markup);
        QTRY_VERIFY(itemShowing(window.contentItem(), markup));
        for (QQuickItem *item : window.contentItem()->findChildren<QQuickItem *>()) {
            if (item->property("text").toString() == markup)
                QCOMPARE(item->property("textFormat").toInt(), 0 /* Text.PlainText */);
        }
    }

    void dialogTextsShowTextAsTyped()
    {
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        auto root = load(engine, "Item { width: 340; height: 400; DialogTexts { width: 340; title: \"<b>T</b>\"; message: \"<i>M</i>\" } }");
        QVERIFY(root);
        QQuickItem *title = itemShowing(root.get(), "<b>T</b>");
        QQuickItem *message = itemShowing(root.get(), "<i>M</i>");
        QVERIFY(title && message);
        QCOMPARE(title->property("textFormat").toInt(), 0);
        QCOMPARE(message->property("textFormat").toInt(), 0);
    }
};

QTEST_MAIN(TestPlainTextFeedback)
#include "tst_plain_text_feedback.moc"
