/*
 * Finds the companion app for a subject and opens its store page. Lookups go through links(),
 * which on its first call lays the remote overrides over the built-in table and keeps the result
 * in m_links. The remote text and the name matcher are injected functions: a text source set after
 * that first call has no effect until reset(), while the matcher is read at each name lookup.
 */
#include "services/subject_app_links/subject_app_links_service.h"

#include "platform/launcher/url_launcher.h"
#include "services/analytics/analytics_service.h"

#include <QLoggingCategory>
#include <QUrl>

Q_LOGGING_CATEGORY(lcSubjectLinks, "quillora.subject_links")

namespace {
// A function-local static is built on first use, so a setter may run during another file's static
// initialization. It stays empty until set.
std::function<QString()> &remoteSource()
{
    static std::function<QString()> source;
    return source;
}

std::function<std::optional<QString>(const QString &)> &nameMatcher()
{
    static std::function<std::optional<QString>(const QString &)> matcher;
    return matcher;
}
} // namespace

SubjectAppLinksService &SubjectAppLinksService::instance()
{
    static SubjectAppLinksService service;
    return service;
}

void SubjectAppLinksService::setRemoteOverridesSource(std::function<QString()> source)
{
    remoteSource() = std::move(source);
}

void SubjectAppLinksService::setSubjectKeyForName(std::function<std::optional<QString>(const QString &)> matcher)
{
    nameMatcher() = std::move(matcher);
}

const QMap<QString, SubjectAppLink> &SubjectAppLinksService::links()
{
    // The result is kept even when the remote read threw, so the source is not asked again before
    // reset().
    if (!m_links) {
        QString text;
        try {
            if (remoteSource())
                text = remoteSource()();
        } catch (const std::exception &e) {
            qCDebug(lcSubjectLinks) << "Remote subject links not read:" << e.what();
        }
        QMap<QString, SubjectAppLink> merged = SubjectAppLinks::builtIn();
        const QMap<QString, SubjectAppLink> overrides = SubjectAppLinks::parseOverrides(text);
        // An override replaces the whole entry of its key, not single fields; a new key is added.
        for (auto it = overrides.begin(); it != overrides.end(); ++it)
            merged.insert(it.key(), it.value());
        m_links = std::move(merged);
    }
    return *m_links;
}

std::optional<SubjectAppLink> SubjectAppLinksService::linkFor(const std::optional<QString> &subjectKey)
{
    if (!subjectKey || subjectKey->isEmpty())
        return std::nullopt;
    const auto &table = links();
    const auto it = table.constFind(*subjectKey);
    // An override that leaves its key without a name or store page thus hides the built-in link.
    if (it == table.constEnd() || it->appName.isEmpty() || !it->storeUrl())
        return std::nullopt;
    return *it;
}

std::optional<SubjectAppLink> SubjectAppLinksService::linkForSubject(const std::optional<QString> &subjectKey,
    const QString &subjectName)
{
    // The name is also tried when the key is known but its entry is unusable.
    if (auto link = linkFor(subjectKey))
        return link;
    if (!nameMatcher())
        return std::nullopt;
    return linkFor(nameMatcher()(subjectName));
}

bool SubjectAppLinksService::open(const SubjectAppLink &link, const QString &source)
{
    const std::optional<QString> page = link.storeUrl();
    if (!page)
        return false;
    // Logged before the launch, so the event counts taps, including those whose page fails to
    // open.
    AnalyticsService::instance().logEvent(QStringLiteral("subject_app_link_tapped"),
        {{QStringLiteral("subject_id"), link.subjectKey}, {QStringLiteral("linked_app"), link.appName},
            {QStringLiteral("source"), source}});
    try {
        return quillora::platform::UrlLauncher::instance().launch(QUrl(*page),
            quillora::platform::UrlLauncher::Mode::ExternalApplication);
    } catch (const std::exception &e) {
        qCDebug(lcSubjectLinks) << "Store page not opened:" << e.what();
        return false;
    }
}
