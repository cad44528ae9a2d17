/*
 * Turns Markdown into HTML for a rich text view and opens links. richText parses into a
 * QTextDocument, swaps each picture for a link to its address and exports the result; open checks
 * an address and passes it to the platform launcher. The two share no state.
 */
#include "components/common/markdown_content.h"

#include "platform/launcher/url_launcher.h"

#include <QJSEngine>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>

#include <exception>

Q_LOGGING_CATEGORY(lcMarkdown, "quillora.markdown")

using quillora::platform::UrlLauncher;

MarkdownContent *MarkdownContent::instance()
{
    static MarkdownContent content;
    return &content;
}

MarkdownContent *MarkdownContent::create(QQmlEngine *, QJSEngine *)
{
    // The instance is a static object, not a heap one, so the engine must not try to delete it.
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

QString MarkdownContent::richText(const QString &markdown)
{
    if (markdown.isEmpty())
        return {};
    QTextDocument document;
    document.setMarkdown(markdown, QTextDocument::MarkdownFeatures(QTextDocument::MarkdownDialectGitHub
                                                                   | QTextDocument::MarkdownNoHTML));
    // Every picture (one object character each) becomes a link, last first so that the
    // positions still to change stay where they were found.
    struct Picture {
        int position;
        QString address;
        QString label;
    };
    // Collected in a first pass, because editing the document during the walk would disturb the
    // block and fragment iterators.
    QList<Picture> pictures;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isImageFormat())
                continue;
            const QTextImageFormat image = fragment.charFormat().toImageFormat();
            const QString alt = image.stringProperty(QTextFormat::ImageAltText).trimmed();
            // Neighbouring pictures with the same format can share one fragment, so a fragment of
            // length 3 yields three entries at successive positions.
            for (int i = 0; i < fragment.length(); ++i)
                pictures.append({fragment.position() + i, image.name(), alt.isEmpty() ? image.name() : alt});
        }
    }
    // With pictures at 4 and 9, putting the label "map" at 4 first would push the second to 11.
    // Going from 9 back to 4 keeps both recorded positions right.
    for (auto it = pictures.crbegin(); it != pictures.crend(); ++it) {
        QTextCursor cursor(&document);
        cursor.setPosition(it->position);
        cursor.setPosition(it->position + 1, QTextCursor::KeepAnchor);
        QTextCharFormat link;
        link.setAnchor(true);
        link.setAnchorHref(it->address);
        link.setFontUnderline(true);
        // The selection covers just the object character, and insertText replaces it, so only the
        // label stays in the text.
        cursor.insertText(it->label, link);
    }
    QString html = document.toHtml();
    // The document's default font would override the view's.
    static const QRegularExpression bodyStyle(QStringLiteral("<body style=\"[^\"]*\">"));
    html.replace(bodyStyle, QStringLiteral("<body>"));
    return html;
}

bool MarkdownContent::open(const QString &link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!UrlLauncher::isOpenable(url)) {
        // Only the scheme is logged, which keeps the rest of the link out of the log.
        qCInfo(lcMarkdown).noquote() << "Link non aperto (schema non ammesso): " + url.scheme();
        return false;
    }
    try {
        // The launcher gets what withSafeFields returns, not the parsed address itself. A
        // std::exception is logged and ends as false, the same answer as for a refused link.
        return UrlLauncher::instance().launch(UrlLauncher::withSafeFields(url), UrlLauncher::Mode::ExternalApplication);
    } catch (const std::exception &e) {
        qCWarning(lcMarkdown).noquote() << "Apertura link fallita: " + QString::fromUtf8(e.what());
    }
    return false;
}
