/*
 * Looks the link up in the service on every read and stores only the two properties that identify
 * the subject. One signal serves all properties, so a new id, name or language makes bindings read
 * everything again.
 */
#include "components/subject_links/subject_app_link_model.h"

#include "l10n_qml.h"
#include "services/subject_app_links/subject_app_links_service.h"

#include <optional>

namespace {

std::optional<SubjectAppLink> linkOf(const QString &stableId, const QString &name)
{
    // A blank id is passed as no id at all, leaving the name to decide.
    const QString key = stableId.trimmed();
    return SubjectAppLinksService::instance().linkForSubject(key.isEmpty() ? std::nullopt : std::optional<QString>(key), name);
}

} // namespace

SubjectAppLinkModel::SubjectAppLinkModel(QObject *parent)
    : QObject(parent)
{
    // The texts come from the language catalog, so they change without any setter being called.
    connect(L10n::instance(), &L10n::languageChanged, this, &SubjectAppLinkModel::changed);
}

void SubjectAppLinkModel::setStableId(const QString &id)
{
    if (id == m_stableId)
        return;
    m_stableId = id;
    emit changed();
}

void SubjectAppLinkModel::setSubjectName(const QString &name)
{
    if (name == m_subjectName)
        return;
    m_subjectName = name;
    emit changed();
}

bool SubjectAppLinkModel::available() const
{
    return linkOf(m_stableId, m_subjectName).has_value();
}

QString SubjectAppLinkModel::tooltip() const
{
    return L10n::instance()->catalog().subjectAppLinkTooltip(m_subjectName);
}

QString SubjectAppLinkModel::callToAction() const
{
    return L10n::instance()->catalog().subjectAppLinkLowGradeCta(m_subjectName);
}

void SubjectAppLinkModel::open(const QString &origin)
{
    // Looked up again at the tap; without a link nothing happens.
    if (const auto link = linkOf(m_stableId, m_subjectName))
        SubjectAppLinksService::instance().open(*link, origin);
}
