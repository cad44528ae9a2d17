/*
 * Splits math texts for QML into paragraphs and formula blocks, and paints them. segments() gives
 * blocks, which suit MathFormula, and paragraphs of spans, which suit MathParagraph. Both items
 * ask the shared MathRenderer for a formula, show a Unicode approximation while there is none, and
 * look again when formulaReady brings a key they wait for. A formula that comes back with an error
 * is shown as its source. Sizes and baselines are worked out when a property changes, so that
 * painting only draws what was prepared.
 */
#include "components/learning/math_items.h"

#include "components/learning/latex_normalizer.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

#include <cmath>

namespace {

QString spanKindName(latex_text::MathSpan::Kind kind)
{
    switch (kind) {
    case latex_text::MathSpan::Plain: return QStringLiteral("plain");
    case latex_text::MathSpan::Inline: return QStringLiteral("inline");
    case latex_text::MathSpan::Block: return QStringLiteral("block");
    }
    return {};
}

QVariantMap spanToMap(const latex_text::MathSpan &span)
{
    return {{QStringLiteral("kind"), spanKindName(span.kind)}, {QStringLiteral("text"), span.text},
        {QStringLiteral("raw"), span.raw}};
}

} // namespace

// ---------------------------------------------------------------------------------------------

MathText *MathText::create(QQmlEngine *, QJSEngine *)
{
    return new MathText;
}

QString MathText::normalize(const QString &text) const
{
    return normalizeLatexForMathEquation(text);
}

QVariantList MathText::segments(const QString &text) const
{
    QVariantList out;
    QVariantList paragraph;
    auto flush = [&] {
        if (paragraph.isEmpty())
            return;
        out.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("paragraph")}, {QStringLiteral("spans"), paragraph}});
        paragraph.clear();
    };
    for (const latex_text::MathSpan &span : latex_text::splitMathText(text)) {
        if (span.kind == latex_text::MathSpan::Block) {
            // A block starts on a line of its own: the prose before it loses its trailing line feeds.
            if (!paragraph.isEmpty()) {
                // Only the last span touches the block, so only it is trimmed, and only if it is
                // prose. Given "Area:\n", a block and "\nDone", the result is a paragraph "Area:",
                // the block and a paragraph "Done".
                QVariantMap last = paragraph.last().toMap();
                if (last.value(QStringLiteral("kind")) == QLatin1String("plain")) {
                    QString prose = last.value(QStringLiteral("text")).toString();
                    while (prose.endsWith(QLatin1Char('\n')))
                        prose.chop(1);
                    if (prose.trimmed().isEmpty())
                        paragraph.removeLast();
                    else
                        paragraph.last() = QVariantMap{{QStringLiteral("kind"), QStringLiteral("plain")},
                            {QStringLiteral("text"), prose}, {QStringLiteral("raw"), QString()}};
                }
            }
            flush();
            out.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("block")}, {QStringLiteral("tex"), span.text},
                {QStringLiteral("raw"), span.raw}});
            continue;
        }
        // Below, an empty paragraph while out has entries means that a block was the last thing
        // added, because inside this loop paragraphs are flushed only ahead of a block.
        latex_text::MathSpan piece = span;
        // Prose right after a block starts a new line already.
        if (paragraph.isEmpty() && !out.isEmpty() && piece.kind == latex_text::MathSpan::Plain) {
            while (piece.text.startsWith(QLatin1Char('\n')))
                piece.text.remove(0, 1);
            if (piece.text.trimmed().isEmpty())
                continue;
        }
        paragraph.append(spanToMap(piece));
    }
    flush();
    return out;
}

QString MathText::cardText(const QString &text) const
{
    QString s = text;
    s.replace(QStringLiteral("\\["), QStringLiteral("$$"));
    s.replace(QStringLiteral("\\]"), QStringLiteral("$$"));
    s.replace(QStringLiteral("\\("), QStringLiteral("$"));
    s.replace(QStringLiteral("\\)"), QStringLiteral("$"));
    return s;
}

bool MathText::cardUsesMath(const QString &cardText) const
{
    // Expects the output of cardText(), since "\(" and "\[" are not looked for here. The second
    // test catches an environment written without delimiters.
    return cardText.contains(QLatin1Char('$')) || cardText.contains(QStringLiteral("\\begin{"));
}

void MathText::warmUp() const
{
    MathRenderer::instance()->warmUp();
}

// ---------------------------------------------------------------------------------------------

MathFormula::MathFormula(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(MathRenderer::instance(), &MathRenderer::formulaReady, this, [this](const QString &key) {
        // The key is built from the current TeX and style, so a late answer for an earlier formula
        // is ignored, as is any answer once a result is held.
        if (!m_formula && key == MathRenderer::cacheKey(m_tex, m_display))
            refresh();
    });
    refresh();
}

void MathFormula::setTex(const QString &tex)
{
    if (tex == m_tex)
        return;
    m_tex = tex;
    emit texChanged();
    refresh();
}

void MathFormula::setRaw(const QString &raw)
{
    if (raw == m_raw)
        return;
    m_raw = raw;
    emit rawChanged();
    refresh();
}

void MathFormula::setDisplay(bool display)
{
    if (display == m_display)
        return;
    m_display = display;
    emit displayChanged();
    refresh();
}

void MathFormula::setFont(const QFont &font)
{
    if (font == m_font)
        return;
    m_font = font;
    emit fontChanged();
    refresh();
}

void MathFormula::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
    // Colour changes neither the size nor the formula looked up, so a repaint is enough; the other
    // setters go through refresh().
    update();
}

QString MathFormula::status() const
{
    // An empty formula stays "pending" as well, since refresh() does not look it up.
    if (!m_formula)
        return QStringLiteral("pending");
    return m_formula->error ? QStringLiteral("error") : QStringLiteral("ready");
}

QString MathFormula::fallbackText() const
{
    if (m_formula && m_formula->error)
        return m_raw.isEmpty() ? m_tex : m_raw;
    return latex_text::unicodeApproximation(m_tex);
}

void MathFormula::refresh()
{
    const QString before = status();
    m_formula = m_tex.isEmpty() ? std::optional<RenderedFormula>() : MathRenderer::instance()->lookup(m_tex, m_display);
    // pixelSize() is -1 for a font set in points; three quarters of the line height then stands
    // in, so a height of 20 gives 15. paint() must use the same rule, or the drawing would not
    // match the implicit size.
    const double px = m_font.pixelSize() > 0 ? m_font.pixelSize() : QFontMetricsF(m_font).height() * 0.75;
    if (m_formula && !m_formula->error) {
        const QSizeF size = m_formula->sizeAt(px);
        setImplicitSize(std::ceil(size.width()), std::ceil(size.height()));
        // Measured from the top: a formula 24 high with a depth of 0.25 em at 16 pixels has its
        // baseline at 24 - 4 = 20. The height is left unrounded because paint() draws at that size
        // from the top.
        setBaselineOffset(size.height() - m_formula->depthEm * px);
    } else {
        const QFontMetricsF fm(m_font);
        setImplicitSize(std::ceil(fm.horizontalAdvance(fallbackText())), std::ceil(fm.height()));
        setBaselineOffset(fm.ascent());
    }
    if (status() != before)
        emit statusChanged();
    update();
}

void MathFormula::paint(QPainter *painter)
{
    if (m_formula && !m_formula->error) {
        const double px = m_font.pixelSize() > 0 ? m_font.pixelSize() : QFontMetricsF(m_font).height() * 0.75;
        m_formula->paint(painter, QRectF(QPointF(0, 0), m_formula->sizeAt(px)), m_color);
        return;
    }
    painter->setFont(m_font);
    painter->setPen(m_color);
    painter->drawText(QPointF(0, QFontMetricsF(m_font).ascent()), fallbackText());
}

// ---------------------------------------------------------------------------------------------

MathParagraph::MathParagraph(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
    connect(MathRenderer::instance(), &MathRenderer::formulaReady, this, [this](const QString &key) {
        if (m_waitingFor.contains(key))
            rebuild();
    });
}

MathParagraph::~MathParagraph() = default;

void MathParagraph::setSpans(const QVariantList &spans)
{
    if (spans == m_spans)
        return;
    m_spans = spans;
    emit spansChanged();
    rebuild();
}

void MathParagraph::setFont(const QFont &font)
{
    if (font == m_font)
        return;
    m_font = font;
    emit fontChanged();
    rebuild();
}

void MathParagraph::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    emit colorChanged();
    // The colour is written into the character formats, so a repaint alone would not show it as it
    // does in MathFormula.
    rebuild();
}

void MathParagraph::setFormulaColor(const QColor &color)
{
    if (color == m_formulaColor)
        return;
    m_formulaColor = color;
    emit formulaColorChanged();
    rebuild();
}

void MathParagraph::setLineHeight(qreal lineHeight)
{
    if (qFuzzyCompare(lineHeight, m_lineHeight))
        return;
    m_lineHeight = lineHeight;
    emit lineHeightChanged();
    rebuild();
}

void MathParagraph::setHorizontalAlignment(int alignment)
{
    if (alignment == m_alignment)
        return;
    m_alignment = alignment;
    emit horizontalAlignmentChanged();
    rebuild();
}

QString MathParagraph::plainText() const
{
    QString out;
    for (const QVariant &span : m_spans)
        out += span.toMap().value(QStringLiteral("text")).toString();
    return out;
}

void MathParagraph::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    // Only a new width matters: setting the implicit height below can bring another call here with
    // a changed height, which must not start the layout again.
    if (!qFuzzyCompare(newGeometry.width(), oldGeometry.width()) && m_document) {
        // Laid out anew for the new width: the formula images keep their size, the lines rewrap.
        m_document->setTextWidth(newGeometry.width() > 0 ? newGeometry.width() : -1);
        // adjustSize() picks a text width of its own, so the item's width has to be set again
        // after it.
        m_document->adjustSize();
        m_document->setTextWidth(newGeometry.width() > 0 ? newGeometry.width() : -1);
        setImplicitHeight(std::ceil(m_document->documentLayout()->documentSize().height()));
        update();
    }
}

void MathParagraph::rebuild()
{
    // Keys from the earlier spans are dropped first, so a formula no longer shown cannot cause a
    // rebuild.
    m_waitingFor.clear();
    m_document = std::make_unique<QTextDocument>();
    m_document->setDocumentMargin(0);
    m_document->setDefaultFont(m_font);
    QTextOption option = m_document->defaultTextOption();
    option.setAlignment(Qt::Alignment(m_alignment));
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_document->setDefaultTextOption(option);

    QTextCursor cursor(m_document.get());
    QTextBlockFormat block;
    // A factor of 1.5 becomes 150 percent. Line feeds in the prose start new blocks that take over
    // this format, so setting it once is enough.
    if (!qFuzzyCompare(m_lineHeight, 1.0))
        block.setLineHeight(m_lineHeight * 100, QTextBlockFormat::ProportionalHeight);
    cursor.setBlockFormat(block);
    QTextCharFormat prose;
    prose.setFont(m_font);
    prose.setForeground(m_color);
    QTextCharFormat approximate = prose;
    approximate.setForeground(m_formulaColor);
    approximate.setFontItalic(true);

    const double px = m_font.pixelSize() > 0 ? m_font.pixelSize() : QFontMetricsF(m_font).height() * 0.75;
    // Inline images are centred on half the x-height above the baseline; padding above or below
    // moves the formula so that its own baseline lands on the text's.
    const double halfX = QFontMetricsF(m_font).xHeight() / 2;
    int imageIndex = 0;
    for (const QVariant &value : std::as_const(m_spans)) {
        const QVariantMap span = value.toMap();
        const QString text = span.value(QStringLiteral("text")).toString();
        if (span.value(QStringLiteral("kind")) != QLatin1String("inline")) {
            cursor.insertText(text, prose);
            continue;
        }
        if (text.isEmpty())
            continue;
        const std::optional<RenderedFormula> formula = MathRenderer::instance()->lookup(text, false);
        if (!formula) {
            // Without an available renderer no key is kept, and the approximation stays until
            // something else causes a rebuild.
            if (MathRenderer::instance()->available())
                m_waitingFor.insert(MathRenderer::cacheKey(text, false));
            cursor.insertText(latex_text::unicodeApproximation(text), approximate);
            continue;
        }
        if (formula->error) {
            const QString raw = span.value(QStringLiteral("raw")).toString();
            cursor.insertText(raw.isEmpty() ? text : raw, prose);
            continue;
        }
        const QSizeF size = formula->sizeAt(px);
        const double depth = formula->depthEm * px;
        // Qt gives a middle-aligned image of height H an ascent of (H + halfX) / 2. For a height
        // of 24, a depth of 4 and halfX 4, the shift is 8 + 4 - 24 = -12, so 12 go below: H is 36
        // and the ascent 20, which equals the formula's own 24 - 4.
        const double shift = 2 * depth + halfX - size.height(); // top padding minus bottom padding
        const double padTop = std::max(0.0, shift);
        const double padBottom = std::max(0.0, -shift);
        const qreal dpr = 2.0;
        // The image holds twice the pixels of its layout size, which the format below states, so
        // it is drawn scaled down. Rounding up keeps the last partial pixel: a width of 30.2
        // becomes 61 pixels.
        QImage image(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil((size.height() + padTop + padBottom) * dpr))),
            QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(dpr, dpr);
            formula->paint(&p, QRectF(QPointF(0, padTop), size), m_formulaColor);
        }
        const QString name = QStringLiteral("math-%1").arg(imageIndex++);
        m_document->addResource(QTextDocument::ImageResource, QUrl(name), image);
        QTextImageFormat format;
        format.setName(name);
        format.setWidth(size.width());
        format.setHeight(size.height() + padTop + padBottom);
        // Middle alignment takes its x-height from this font, so it must be the one halfX was
        // computed from.
        format.setFont(m_font);
        format.setVerticalAlignment(QTextCharFormat::AlignMiddle);
        cursor.insertImage(format);
        cursor.setCharFormat(prose);
    }
    // With no width yet, -1 turns wrapping off, and idealWidth() is then the natural width of the
    // longest line.
    m_document->setTextWidth(width() > 0 ? width() : -1);
    setImplicitWidth(std::ceil(m_document->idealWidth()));
    setImplicitHeight(std::ceil(m_document->size().height()));
    update();
}

void MathParagraph::paint(QPainter *painter)
{
    if (!m_document)
        return;
    painter->setRenderHint(QPainter::Antialiasing);
    // Formula images are stored at twice their size, and smooth scaling keeps their edges from
    // looking jagged.
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, m_color);
    m_document->documentLayout()->draw(painter, context);
}
