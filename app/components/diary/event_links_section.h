#pragma once

#include "classes/event_link.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The links block of the add/edit event sheet (EventLinksSection.qml). It holds no list of its own:
// it shows the list the sheet gives it and hands every change back through `linksEdited` as a
// complete new list. Links are addressed by their position, so the same address may appear twice.
class EventLinksSectionState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The sheet's working list: maps with "url" and, when set, "title".
    Q_PROPERTY(QVariantList links READ linksJson WRITE setLinksJson NOTIFY linksChanged)
    // Per row: "url", "title", "label", "displayUrl" and "showAddress" (the label differs from it).
    Q_PROPERTY(QVariantList rows READ rows NOTIFY linksChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY linksChanged)

public:
    static constexpr int kMaxLinks = 10;

    explicit EventLinksSectionState(QObject *parent = nullptr);

    QList<EventLink> links() const { return m_links; }
    void setLinks(const QList<EventLink> &links);
    QVariantList linksJson() const;
    void setLinksJson(const QVariantList &links);
    QVariantList rows() const;
    // "3/10"; empty while there are no links.
    QString countText() const;

    // The add action: false with the limit toast when the list is full, else true (the page then
    // opens the link dialog).
    Q_INVOKABLE bool canAdd();
    // The dialog's check: the error text for the typed address, or empty when it is acceptable.
    Q_INVOKABLE QString urlError(const QString &typedUrl) const;
    // The dialog's result appended / put at `index`. Invalid input changes nothing.
    Q_INVOKABLE void add(const QString &typedUrl, const QString &label);
    Q_INVOKABLE void replace(int index, const QString &typedUrl, const QString &label);
    // After the removal was confirmed.
    Q_INVOKABLE void remove(int index);
    // A tap on a row: the address in an outside application, when it is a web, mail or phone link.
    Q_INVOKABLE void open(int index);
    QCoro::Task<bool> openLink(int index);
    // A long press: the stored address on the clipboard, then "Link copied".
    Q_INVOKABLE void copy(int index);

    // The link a dialog produces: the normalised address and the trimmed label (none when blank).
    static std::optional<EventLink> linkFromInput(const QString &typedUrl, const QString &label);

signals:
    void linksChanged();
    // A change made in the section: the sheet replaces its list with this one.
    void linksEdited(const QVariantList &links);

private:
    void emitEdited(const QList<EventLink> &links);
    static void logLinkEvent(const QString &name);

    QList<EventLink> m_links;
};
