#include "utils/theme/app_theme.h"

#include <QDirIterator>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QJSEngine>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTheme, "quillora.theme")

namespace {
QString &nunitoFamily()
{
    static QString family = QStringLiteral("Nunito");
    return family;
}
} // namespace

AppTheme *AppTheme::instance()
{
    static AppTheme *single = new AppTheme();
    return single;
}

AppTheme *AppTheme::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(instance(), QJSEngine::CppOwnership);
    return instance();
}

QStringList AppTheme::fontFamilies()
{
    return {nunitoFamily(), QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Arabic"),
            QStringLiteral("Noto Naskh Arabic"), QStringLiteral("Noto Sans Devanagari"), QStringLiteral("Noto Sans SC"),
            QStringLiteral("Noto Sans JP"), QStringLiteral("Noto Sans KR"), QStringLiteral("WenQuanYi Micro Hei"),
            QStringLiteral("Noto Color Emoji")};
}

void AppTheme::install()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QDirIterator it(QStringLiteral(":/fonts"), QDir::Files);
    while (it.hasNext()) {
        const QString file = it.next();
        const int id = QFontDatabase::addApplicationFont(file);
        if (id < 0) {
            qCWarning(lcTheme) << "Cannot load font" << file;
            continue;
        }
        // The packaged Nunito files name their family after the variable font's first instance
        // ("Nunito ExtraLight"); the weights inside are right, so that name is used for Nunito.
        for (const QString &family : QFontDatabase::applicationFontFamilies(id)) {
            if (family.startsWith(QLatin1String("Nunito")))
                nunitoFamily() = family;
        }
    }
    QFont font;
    font.setFamilies(fontFamilies());
    font.setPixelSize(14);
    QGuiApplication::setFont(font);
}

AppTypography *AppTypography::create(QQmlEngine *, QJSEngine *)
{
    static AppTypography *single = new AppTypography();
    QJSEngine::setObjectOwnership(single, QJSEngine::CppOwnership);
    return single;
}

QFont AppTypography::style(int pixelSize, int weight)
{
    QFont font;
    font.setFamilies(AppTheme::fontFamilies());
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::Weight(weight));
    return font;
}

QFont AppTypography::handwritten()
{
    QFont font;
    font.setFamilies({QStringLiteral("Kalam"), QStringLiteral("Noto Sans")});
    font.setPixelSize(24);
    font.setWeight(QFont::DemiBold);
    return font;
}
