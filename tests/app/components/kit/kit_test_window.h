#pragma once

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

// A window built from QML text that imports the app's module, and helpers to find and touch its
// items (popups included: their items live in the window's overlay, outside the QObject tree).
class KitTestWindow {
public:
    explicit KitTestWindow(const QByteArray &qml)
    {
        m_engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&m_engine);
        component.setData(qml, QUrl(QStringLiteral("file:///kit_test_window.qml")));
        m_window.reset(qobject_cast<QQuickWindow *>(component.create()));
        if (!m_window)
            qWarning("%s", qPrintable(component.errorString()));
    }

    bool ready()
    {
        if (!m_window)
            return false;
        m_window->show();
        return QTest::qWaitForWindowExposed(m_window.get());
    }
    QQuickWindow *window() const { return m_window.get(); }
    QObject *root() const { return m_window.get(); }

    static QQuickItem *find(QQuickItem *from, const QString &objectName)
    {
        if (!from)
            return nullptr;
        if (from->objectName() == objectName && from->isVisible())
            return from;
        const auto children = from->childItems();
        for (QQuickItem *child : children)
            if (QQuickItem *hit = find(child, objectName))
                return hit;
        return nullptr;
    }
    QQuickItem *find(const QString &objectName) const { return find(m_window->contentItem(), objectName); }

    QPoint centre(QQuickItem *item) const
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }
    void click(QQuickItem *item) { QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, centre(item)); }
    void click(QPoint at) { QTest::mouseClick(m_window.get(), Qt::LeftButton, {}, at); }

    // A mouse drag in small steps, `stepMs` apart (which sets the speed the gesture sees).
    void drag(QPoint from, QPoint by, int steps = 10, int stepMs = 20)
    {
        QTest::mousePress(m_window.get(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(m_window.get(), from + by * i / steps, stepMs);
        QTest::mouseRelease(m_window.get(), Qt::LeftButton, {}, from + by, stepMs);
    }

private:
    QQmlEngine m_engine;
    std::unique_ptr<QQuickWindow> m_window;
};
