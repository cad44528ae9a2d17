#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace quillora {

// The pages that --screenshot and --self-test can show on their own, by name.
struct RegisteredPage {
    QString name;
    QUrl url;
};

class PageRegistry {
public:
    static const QList<RegisteredPage> &pages();
    static std::optional<QUrl> find(const QString &name);
    static QStringList names();
};

} // namespace quillora
