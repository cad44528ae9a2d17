// Markdown from the AI relay as the chat, the trial chat, the flashcards and the exercise page show
// it: no picture and no raw HTML is loaded while it is shown, and a tapped link opens only when the
// app allows its kind.
#include "components/common/markdown_content.h"
#include "platform/launcher/url_launcher.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTcpServer>
#include <QTest>

using quillora::platform::FakeUrlLauncher;
using quillora::platform::UrlLauncher;

// Checks MarkdownContent in three ways: as a converter, inside a real view, and as the place where
// tapped links are handled. The conversion rows compare strings only, while the view test watches
// a local socket, so a fetch would show even if the converted text looked right. The link tests
// replace the shared UrlLauncher with a fake that records what it is given, and cleanup takes it
// away again after each of them.
class TestMarkdownContent : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and after each data row, so a launcher installed
    // for one link never serves the next one.
    void cleanup() { UrlLauncher::setInstance(nullptr); }

    void picturesAndHtmlAreNeverLoaded_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("shows");
        // The address is expected to remain as a link target: the picture becomes a link and does
        // not vanish.
        QTest::newRow("picture") << "See ![the diagram](http://127.0.0.1:9/d.png)." << "href=\"http://127.0.0.1:9/d.png\"";
        // Without alt text a picture leaves nothing behind.
        QTest::newRow("picture without alt text") << "a ![](file:///etc/passwd) b" << "a  b</p>";
        // Here the address stands in a separate definition, so handling only the inline form of a
        // picture would miss it.
        QTest::newRow("picture by reference") << "![cell][c]\n\n[c]: https://example.org/c.png" << "cell";
        // Raw HTML is expected as escaped text, so the reader sees the tag as it was written.
        QTest::newRow("raw html") << "Hi <img src=\"http://127.0.0.1:9/x.png\"> there" << "&lt;img src=";
        // Markdown parses a block of HTML differently from a tag inside a sentence, so it needs a
        // row of its own.
        QTest::newRow("html block") << "<div><img src=x></div>" << "&lt;div&gt;";
        // Guards against the opposite mistake, stripping so much that ordinary links are lost.
        QTest::newRow("formatting stays") << "**bold** and [a link](https://example.org)" << "<a href=\"https://example.org\">";
    }

    void picturesAndHtmlAreNeverLoaded()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, shows);
        const QString html = MarkdownContent::richText(markdown);
        // Tag names are case-insensitive in HTML, so <IMG must fail too. An escaped &lt;img does
        // not match, as it lacks the real bracket.
        QVERIFY2(!html.contains(QStringLiteral("<img"), Qt::CaseInsensitive), qPrintable(html));
        QVERIFY2(html.contains(shows), qPrintable(html));
        // A font family written into the HTML would override the font of the item that shows it.
        QVERIFY(!html.contains(QStringLiteral("font-family")));
    }

    // Shown in a window, the view fetches nothing: a listener at the picture's address sees no
    // connection.
    void theViewFetchesNothing()
    {
        QTcpServer listener;
        // Port 0 lets the system pick a free port, so the address below can only be built once
        // listening has started.
        QVERIFY(listener.listen(QHostAddress::LocalHost, 0));
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        const QByteArray address = "http://127.0.0.1:" + QByteArray::number(listener.serverPort()) + "/p.png";
        // One document carries both ways to ask for a picture, the markdown form and a raw tag.
        // The tag uses single quotes because the QML string around it uses double ones.
        component.setData("import QtQuick\nimport Quillora\nWindow { width: 300; height: 300; visible: true\n"
                          "MarkdownView { width: 280; markdown: \"![p](" + address + ") <img src='" + address + "'>\" } }",
                          QUrl(QStringLiteral("file:///markdown_test.qml")));
        std::unique_ptr<QObject> window(component.create());
        QVERIFY2(window, qPrintable(component.errorString()));
        // Without an exposed window the view might never be laid out or painted, and the missing
        // connection would prove nothing.
        QVERIFY(QTest::qWaitForWindowExposed(qobject_cast<QQuickWindow *>(window.get())));
        // That nothing happens cannot be waited for by a condition, so the event loop runs for a
        // fixed time in which a fetch could connect.
        QTest::qWait(500);
        QVERIFY(!listener.hasPendingConnections());
    }

    void linksOpenOnlyWhenAllowed_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("handedOver"); // empty: not opened
        // A query field named attach survives here: fields are dropped from mail links only.
        QTest::newRow("https") << "https://example.org/a?attach=x" << "https://example.org/a?attach=x";
        QTest::newRow("mail") << "mailto:prof@example.org" << "mailto:prof@example.org";
        // A mail link keeps its recipients and its subject, body, cc and bcc fields, nothing else.
        QTest::newRow("mail asking to attach a file") << "mailto:a@b.c?attach=/etc/passwd" << "mailto:a@b.c";
        // Attachment, to and the fragment go, the other four fields stay in order. The body keeps
        // its percent-encoding: decoded, a%26b%3Dc would read a&b=c and split into a second field.
        QTest::newRow("mail fields kept, others dropped")
            << "mailto:a@b.c?subject=Hi%20there&Attachment=%2Fetc%2Fpasswd&body=a%26b%3Dc&cc=d@e.f&bcc=g@h.i&to=x@y.z#frag"
            << "mailto:a@b.c?subject=Hi%20there&body=a%26b%3Dc&cc=d@e.f&bcc=g@h.i";
        // %61 is an encoded "a", so the second name reads attach once decoded and must still be
        // dropped. SUBJECT is kept in its own spelling, while the scheme comes out in lower case.
        QTest::newRow("mail field names in any case, encoded") << "MAILTO:a@b.c?SUBJECT=x&%61ttach=%2Fetc%2Fpasswd"
                                                               << "mailto:a@b.c?SUBJECT=x";
        QTest::newRow("local file") << "file:///etc/passwd" << "";
        QTest::newRow("the app's own links") << "quillora://events_widget?target=today" << "";
        QTest::newRow("script") << "javascript:alert(1)" << "";
        QTest::newRow("relative") << "notes.pdf" << "";
    }

    void linksOpenOnlyWhenAllowed()
    {
        QFETCH(QString, link);
        QFETCH(QString, handedOver);
        auto *launcher = new FakeUrlLauncher;
        launcher->acceptedSchemes = {QStringLiteral("https"), QStringLiteral("mailto")};
        // The launcher takes ownership here. The raw pointer stays usable for the checks below
        // because the instance is replaced only in cleanup.
        UrlLauncher::setInstance(std::unique_ptr<UrlLauncher>(launcher));
        QCOMPARE(MarkdownContent::instance()->openLink(link), !handedOver.isEmpty());
        // A refused link must also leave the record empty, since a false result alone would not
        // show that nothing was launched.
        QCOMPARE(launcher->launched, handedOver.isEmpty() ? QStringList() : QStringList{"external " + QUrl(handedOver).toString()});
    }
};

QTEST_MAIN(TestMarkdownContent)
#include "tst_markdown_content.moc"
