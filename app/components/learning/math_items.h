#pragma once

#include "components/learning/math_renderer.h"

#include <QColor>
#include <QFont>
#include <QQuickPaintedItem>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QTextDocument;

// The pure text functions of math text, for QML.
class MathText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static MathText *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE QString normalize(const QString &text) const;
    // The pieces a math text view shows, in order: {"kind": "paragraph", "spans": [{"kind":
    // "plain"|"inline", "text", "raw"}]} for prose with inline formulas, {"kind": "block", "tex",
    // "raw"} for a formula shown as its own block.
    Q_INVOKABLE QVariantList segments(const QString &text) const;
    // A flashcard's text with "\[...\]" and "\(...\)" turned into "$$" and "$" delimiters.
    Q_INVOKABLE QString cardText(const QString &text) const;
    // Whether a flashcard's text is shown as math text rather than Markdown.
    Q_INVOKABLE bool cardUsesMath(const QString &cardText) const;
    // Starts the typesetter ahead of the first formula (off the UI thread).
    Q_INVOKABLE void warmUp() const;
};

// One formula: the typeset SVG once it is ready, its Unicode approximation until then, its raw TeX
// when the typesetter cannot parse it.
class MathFormula : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString tex READ tex WRITE setTex NOTIFY texChanged)
    Q_PROPERTY(QString raw READ raw WRITE setRaw NOTIFY rawChanged)
    Q_PROPERTY(bool display READ display WRITE setDisplay NOTIFY displayChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    // "pending", "ready" or "error".
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
public:
    explicit MathFormula(QQuickItem *parent = nullptr);

    QString tex() const { return m_tex; }
    void setTex(const QString &tex);
    QString raw() const { return m_raw; }
    void setRaw(const QString &raw);
    bool display() const { return m_display; }
    void setDisplay(bool display);
    QFont font() const { return m_font; }
    void setFont(const QFont &font);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QString status() const;

    void paint(QPainter *painter) override;

signals:
    void texChanged();
    void rawChanged();
    void displayChanged();
    void fontChanged();
    void colorChanged();
    void statusChanged();

private:
    void refresh();
    QString fallbackText() const;

    QString m_tex;
    QString m_raw;
    bool m_display = false;
    QFont m_font;
    QColor m_color = Qt::black;
    std::optional<RenderedFormula> m_formula;
};

// Prose with inline formulas as one wrapped paragraph: each formula sits on the text baseline in the
// paragraph's font and the formula colour.
class MathParagraph : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList spans READ spans WRITE setSpans NOTIFY spansChanged)
    Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY fontChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(QColor formulaColor READ formulaColor WRITE setFormulaColor NOTIFY formulaColorChanged)
    Q_PROPERTY(qreal lineHeight READ lineHeight WRITE setLineHeight NOTIFY lineHeightChanged)
    Q_PROPERTY(int horizontalAlignment READ horizontalAlignment WRITE setHorizontalAlignment NOTIFY horizontalAlignmentChanged)
    // The prose of the paragraph (formulas as their TeX), for tests and accessibility.
    Q_PROPERTY(QString plainText READ plainText NOTIFY spansChanged)
public:
    explicit MathParagraph(QQuickItem *parent = nullptr);
    ~MathParagraph() override;

    QVariantList spans() const { return m_spans; }
    void setSpans(const QVariantList &spans);
    QFont font() const { return m_font; }
    void setFont(const QFont &font);
    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    QColor formulaColor() const { return m_formulaColor; }
    void setFormulaColor(const QColor &color);
    qreal lineHeight() const { return m_lineHeight; }
    void setLineHeight(qreal lineHeight);
    int horizontalAlignment() const { return m_alignment; }
    void setHorizontalAlignment(int alignment);
    QString plainText() const;

    void paint(QPainter *painter) override;

signals:
    void spansChanged();
    void fontChanged();
    void colorChanged();
    void formulaColorChanged();
    void lineHeightChanged();
    void horizontalAlignmentChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void rebuild();

    QVariantList m_spans;
    QFont m_font;
    QColor m_color = Qt::black;
    QColor m_formulaColor = Qt::black;
    qreal m_lineHeight = 1.0;
    int m_alignment = Qt::AlignLeft;
    QSet<QString> m_waitingFor;
    std::unique_ptr<QTextDocument> m_document;
};
