#include "main/page_registry.h"

namespace quillora {

const QList<RegisteredPage> &PageRegistry::pages()
{
    static const QList<RegisteredPage> list = {
        {QStringLiteral("root"), QUrl(QStringLiteral("qrc:/Quillora/main/RootPage.qml"))},
        {QStringLiteral("kit"), QUrl(QStringLiteral("qrc:/Quillora/components/kit/KitReviewPage.qml"))},
    };
    return list;
}

std::optional<QUrl> PageRegistry::find(const QString &name)
{
    for (const RegisteredPage &page : pages())
        if (page.name == name)
            return page.url;
    return std::nullopt;
}

QStringList PageRegistry::names()
{
    QStringList out;
    for (const RegisteredPage &page : pages())
        out << page.name;
    return out;
}

} // namespace quillora
