#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The one light theme: blue primary on a pale slate background, dark slate text, white rounded
// cards, Nunito for text with Noto fallbacks for the Arabic, Devanagari and CJK catalogs, and the
// handwriting family Kalam. The device's dark mode does not change it.
class AppTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor primary READ primary CONSTANT)
    Q_PROPERTY(QColor onPrimary READ onPrimary CONSTANT)
    Q_PROPERTY(QColor secondary READ secondary CONSTANT)
    Q_PROPERTY(QColor error READ error CONSTANT)
    Q_PROPERTY(QColor surface READ surface CONSTANT)
    Q_PROPERTY(QColor background READ background CONSTANT)
    Q_PROPERTY(QColor text READ text CONSTANT)
    Q_PROPERTY(QColor secondaryText READ secondaryText CONSTANT)
    Q_PROPERTY(QColor cardBorder READ cardBorder CONSTANT)
    Q_PROPERTY(QString iconFontFamily READ iconFontFamily CONSTANT)
    Q_PROPERTY(QStringList fontFamilies READ fontFamilies CONSTANT)
public:
    static AppTheme *create(QQmlEngine *, QJSEngine *);
    static AppTheme *instance();

    static QColor primary() { return QColor::fromRgba(0xFF3B82F6); }
    static QColor onPrimary() { return QColor::fromRgba(0xFFFFFFFF); }
    static QColor secondary() { return QColor::fromRgba(0xFFFBBF24); }
    static QColor error() { return QColor::fromRgba(0xFFEF4444); }
    static QColor surface() { return QColor::fromRgba(0xFFFFFFFF); }
    static QColor background() { return QColor::fromRgba(0xFFF1F5F9); }
    static QColor text() { return QColor::fromRgba(0xFF1E293B); }
    static QColor secondaryText() { return QColor::fromRgba(0xFF64748B); }
    static QColor cardBorder() { return QColor::fromRgba(0xFFE2E8F0); }
    static QString iconFontFamily() { return QStringLiteral("Material Icons"); }
    // Nunito first, then the fallbacks in order.
    static QStringList fontFamilies();

    // Loads the embedded brand fonts and makes Nunito (with its fallbacks) the application font.
    // Safe to call more than once.
    static void install();

    // The subsets of the brand fonts beyond their Latin one that a language's letters need:
    // "latin-ext" for Romanian and Turkish, "cyrillic" for Russian, none for the others.
    static QStringList fontSubsetsFor(const QString &language);
    // Registers the subsets the language needs (each once per process) as substitutes of the brand
    // families, so that Nunito, Kalam and Indie Flower draw those letters instead of a fallback
    // face. The Latin subset alone is loaded at start: other languages pay nothing.
    static void provideFontsFor(const QString &language);
    // The subsets registered so far.
    static QStringList providedFontSubsets();

private:
    AppTheme() = default;
};

// The text styles of the theme. Sizes follow the Material 3 type scale.
class AppTypography : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QFont displayLarge READ displayLarge CONSTANT)
    Q_PROPERTY(QFont displayMedium READ displayMedium CONSTANT)
    Q_PROPERTY(QFont displaySmall READ displaySmall CONSTANT)
    Q_PROPERTY(QFont headlineLarge READ headlineLarge CONSTANT)
    Q_PROPERTY(QFont headlineMedium READ headlineMedium CONSTANT)
    Q_PROPERTY(QFont headlineSmall READ headlineSmall CONSTANT)
    Q_PROPERTY(QFont titleLarge READ titleLarge CONSTANT)
    Q_PROPERTY(QFont titleMedium READ titleMedium CONSTANT)
    Q_PROPERTY(QFont titleSmall READ titleSmall CONSTANT)
    Q_PROPERTY(QFont labelLarge READ labelLarge CONSTANT)
    Q_PROPERTY(QFont labelMedium READ labelMedium CONSTANT)
    Q_PROPERTY(QFont labelSmall READ labelSmall CONSTANT)
    Q_PROPERTY(QFont bodyLarge READ bodyLarge CONSTANT)
    Q_PROPERTY(QFont bodyMedium READ bodyMedium CONSTANT)
    Q_PROPERTY(QFont bodySmall READ bodySmall CONSTANT)
    Q_PROPERTY(QFont handwritten READ handwritten CONSTANT)
public:
    static AppTypography *create(QQmlEngine *, QJSEngine *);

    static QFont style(int pixelSize, int weight);
    static QFont displayLarge() { return style(57, 700); }
    static QFont displayMedium() { return style(45, 700); }
    static QFont displaySmall() { return style(36, 700); }
    static QFont headlineLarge() { return style(32, 700); }
    static QFont headlineMedium() { return style(28, 700); }
    static QFont headlineSmall() { return style(24, 600); }
    static QFont titleLarge() { return style(22, 600); }
    static QFont titleMedium() { return style(16, 600); }
    static QFont titleSmall() { return style(14, 600); }
    static QFont labelLarge() { return style(14, 600); }
    static QFont labelMedium() { return style(12, 500); }
    static QFont labelSmall() { return style(11, 500); }
    static QFont bodyLarge() { return style(16, 400); }
    static QFont bodyMedium() { return style(14, 400); }
    static QFont bodySmall() { return style(12, 400); }
    // Kalam, size 24, weight 600.
    static QFont handwritten();

    // The handwriting face of the tutor's chat (Indie Flower), size 16.
    static QFont tutorHandwritten();

    // The font a whole text is set in, so that each word is drawn in one face. The brand faces
    // write Latin (and the subsets provided for the language) only; a text in another script
    // would have its letters in a fallback face beside the brand face's digits and punctuation
    // ("!" handwritten after a plain "Привет", a heavy "15" beside "日"). Such a text is set
    // wholly in one face that has its letters, digits and punctuation included: the first of the
    // font's families that has them, or the installed face for the script (a Chinese, Japanese
    // or Korean text always takes its language's CJK face), in the font's size and weight. A text
    // that the font's first family writes keeps `font` as it is.
    Q_INVOKABLE static QFont textFont(const QString &text, const QFont &font);
    // The family of the handwriting face (Kalam) for the text, or of the face its script needs.
    Q_INVOKABLE static QString handwrittenFamily(const QString &text);
    // The same for the tutor's handwriting face (Indie Flower).
    Q_INVOKABLE static QString tutorFamily(const QString &text);

private:
    AppTypography() = default;
};
