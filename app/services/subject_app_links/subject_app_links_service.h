#pragma once

#include "models/subject_app_link.h"

#include <QMap>
#include <QString>
#include <functional>
#include <optional>

// Maps a school subject to a companion app that trains it, from the built-in table amended by the
// remote configuration ("subject_app_links_json"), and opens the companion app's store page.
class SubjectAppLinksService {
public:
    static SubjectAppLinksService &instance();

    // The usable link of a subject key: a non-empty app name and a store page.
    std::optional<SubjectAppLink> linkFor(const std::optional<QString> &subjectKey);
    // By key, then by the catalog key the subject's name matches.
    std::optional<SubjectAppLink> linkForSubject(const std::optional<QString> &subjectKey, const QString &subjectName);
    // Logs the tap and opens the store page; true when it was opened.
    bool open(const SubjectAppLink &link, const QString &source);

    // The merged table, built on first use and then kept for the process.
    const QMap<QString, SubjectAppLink> &links();

    // The remote override document; RemoteConfigService::getSubjectAppLinksJson connects here.
    // Unconnected, or when it fails, the built-in table is used unchanged.
    static void setRemoteOverridesSource(std::function<QString()> source);
    // The catalog key a subject name matches; SubjectCatalogMatcher::idForName connects here.
    static void setSubjectKeyForName(std::function<std::optional<QString>(const QString &name)> matcher);

    // Forgets the merged table (tests; a new remote configuration counts from the next start).
    void reset() { m_links.reset(); }

private:
    SubjectAppLinksService() = default;
    std::optional<QMap<QString, SubjectAppLink>> m_links;
};
