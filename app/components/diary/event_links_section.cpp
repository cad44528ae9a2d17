/*
 * Shows the event's links as rows and turns each user action on them into a new complete list.
 * add, replace and remove build that list and pass it to emitEdited, which stores it through
 * setLinks and then hands it to the sheet. The sheet may write the same list back, and setLinks
 * ignores a list equal to its own, so the exchange ends there. Rows are addressed by index, which
 * is checked before use because the list can change between a dialog opening and its result.
 */
#include "components/diary/event_links_section.h"

#include "components/common/app_toast.h"
#include "l10n_qml.h"
#include "platform/launcher/url_launcher.h"
#include "services/analytics/analytics_service.h"

#include <QClipboard>
#include <QDebug>
#include <QGuiApplication>
#include <QPointer>
#include <QUrl>

#include <stdexcept>

using quillora::platform::UrlLauncher;

namespace {

QVariantList toJsonList(const QList<EventLink> &links)
{
    QVariantList out;
    for (const EventLink &link : links)
        out << link.toJson();
    return out;
}

} // namespace

EventLinksSectionState::EventLinksSectionState(QObject *parent) : QObject(parent) {}

void EventLinksSectionState::setLinks(const QList<EventLink> &links)
{
    // Without this check, a list written back unchanged would raise linksChanged again and make
    // the QML rebuild its rows.
    if (links == m_links)
        return;
    m_links = links;
    emit linksChanged();
}

QVariantList EventLinksSectionState::linksJson() const
{
    return toJsonList(m_links);
}

void EventLinksSectionState::setLinksJson(const QVariantList &links)
{
    QList<EventLink> list;
    // A value that is not a map arrives as an empty map and still yields an entry, so positions
    // match the incoming list.
    for (const QVariant &value : links)
        list << EventLink::fromJson(value.toMap());
    setLinks(list);
}

QVariantList EventLinksSectionState::rows() const
{
    QVariantList out;
    for (const EventLink &link : m_links) {
        const QString label = link.label();
        const QString display = link.displayUrl();
        out << QVariantMap{{QStringLiteral("url"), link.url},
            {QStringLiteral("title"), link.title.value_or(QString())},
            {QStringLiteral("label"), label},
            {QStringLiteral("displayUrl"), display},
            {QStringLiteral("showAddress"), label != display}};
    }
    return out;
}

QString EventLinksSectionState::countText() const
{
    if (m_links.isEmpty())
        return {};
    return L10n::instance()->catalog().attachmentsCount(int(m_links.size()), kMaxLinks);
}

bool EventLinksSectionState::canAdd()
{
    // setLinks accepts a list of any length, so the count may already be above the limit; hence >=
    // and not ==.
    if (m_links.size() >= kMaxLinks) {
        AppToast::error(this, L10n::instance()->catalog().linksLimitReached(kMaxLinks));
        return false;
    }
    return true;
}

QString EventLinksSectionState::urlError(const QString &typedUrl) const
{
    // linkFromInput uses the same normalizeUrl, so an address accepted by this check is not
    // refused when the dialog's result reaches add or replace.
    return EventLink::normalizeUrl(typedUrl) ? QString() : L10n::instance()->catalog().linksInvalidUrl();
}

std::optional<EventLink> EventLinksSectionState::linkFromInput(const QString &typedUrl, const QString &label)
{
    const std::optional<QString> url = EventLink::normalizeUrl(typedUrl);
    if (!url)
        return std::nullopt;
    EventLink link{*url, std::nullopt};
    const QString title = label.trimmed();
    if (!title.isEmpty())
        link.title = title;
    return link;
}

void EventLinksSectionState::add(const QString &typedUrl, const QString &label)
{
    const std::optional<EventLink> link = linkFromInput(typedUrl, label);
    // The dialog only closes with a valid address; the limit is checked again for safety.
    if (!link || m_links.size() >= kMaxLinks)
        return;
    emitEdited(m_links + QList<EventLink>{*link});
    logLinkEvent(QStringLiteral("event_link_added"));
}

// The whole entry is exchanged, so clearing the label in the dialog also removes the old title.
// The count stays the same, so the limit is not checked.
void EventLinksSectionState::replace(int index, const QString &typedUrl, const QString &label)
{
    const std::optional<EventLink> link = linkFromInput(typedUrl, label);
    if (!link || index < 0 || index >= m_links.size())
        return;
    QList<EventLink> next = m_links;
    next[index] = *link;
    emitEdited(next);
}

void EventLinksSectionState::remove(int index)
{
    if (index < 0 || index >= m_links.size())
        return;
    // The change is made on a copy. Editing m_links directly would make setLinks find both lists
    // equal and skip linksChanged, leaving the removed row on screen.
    QList<EventLink> next = m_links;
    next.removeAt(index);
    emitEdited(next);
    logLinkEvent(QStringLiteral("event_link_removed"));
}

void EventLinksSectionState::open(int index)
{
    // The result can be dropped: openLink reports a failure to the user by itself.
    auto opening = openLink(index);
}

QCoro::Task<bool> EventLinksSectionState::openLink(int index)
{
    if (index < 0 || index >= m_links.size())
        co_return false;
    // The section may be destroyed while the launcher runs, so toasts after the launch go through
    // this guard. The message is fetched beforehand for both failure paths.
    QPointer<EventLinksSectionState> self(this);
    const QString failed = L10n::instance()->catalog().linksOpenFailed();
    // Read the way it was read when saved; only web, mail and phone addresses are handed to
    // another application, anything else (a script or file address) is never opened.
    const QUrl url = EventLink::parseAddress(m_links.at(index).url).value_or(QUrl());
    // An address that could not be parsed has become an empty QUrl, which is invalid, so it gets
    // the same toast as a kind of address that may not be opened.
    if (!url.isValid() || !UrlLauncher::isOpenable(url)) {
        AppToast::error(this, failed);
        co_return false;
    }
    // The launcher can fail by throwing or by returning false; both end in the same toast and a
    // false result.
    bool opened = false;
    try {
        opened = UrlLauncher::instance().launch(UrlLauncher::withSafeFields(url), UrlLauncher::Mode::ExternalApplication);
    } catch (const std::exception &e) {
        qDebug().noquote() << "Apertura link fallita:" << e.what();
        if (self)
            AppToast::error(self.data(), failed);
        co_return false;
    }
    if (!opened) {
        if (self)
            AppToast::error(self.data(), failed);
        co_return false;
    }
    // Reached only after a successful launch. logLinkEvent is static, so it does not need the
    // section to be still alive.
    logLinkEvent(QStringLiteral("event_link_opened"));
    co_return true;
}

void EventLinksSectionState::copy(int index)
{
    if (index < 0 || index >= m_links.size())
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_links.at(index).url);
    AppToast::success(this, L10n::instance()->catalog().linksCopied());
}

void EventLinksSectionState::emitEdited(const QList<EventLink> &links)
{
    // Stored before the signal, so a handler of linksEdited that reads the section already sees
    // the new list.
    setLinks(links);
    emit linksEdited(toJsonList(links));
}

void EventLinksSectionState::logLinkEvent(const QString &name)
{
    AnalyticsService::instance().logEvent(name,
        {{QStringLiteral("screen_name"), QStringLiteral("diary")}, {QStringLiteral("origin"), QStringLiteral("add_event_page")}});
}
