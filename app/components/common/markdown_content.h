#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// Markdown that the AI relay wrote, made safe to show (MarkdownView.qml shows it). It becomes rich
// text in which raw HTML is plain text and every picture is replaced by a link (its alt text, or
// its address) that is opened only on a tap: nothing in a message is fetched from the network or
// read from the disk while it is shown. A tapped link opens only through the app's own allow-list
// (http, https, mailto, tel).
class MarkdownContent : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static MarkdownContent *instance();
    static MarkdownContent *create(QQmlEngine *, QJSEngine *);

    // The rich text of `markdown` (GitHub dialect, no HTML, no pictures), without a font of its
    // own, so that the view's font applies.
    static QString richText(const QString &markdown);
    // Hands an allowed link to another application; any other text is not opened. True when an
    // application took it.
    static bool open(const QString &link);

    Q_INVOKABLE QString toRichText(const QString &markdown) const { return richText(markdown); }
    Q_INVOKABLE bool openLink(const QString &link) const { return open(link); }

private:
    MarkdownContent() = default;
};
