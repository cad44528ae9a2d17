// The links block: what a typed address is stored as, the limit of ten, edits by position, and
// which stored addresses are ever handed to another application.
#include "cloud_await.h"
#include "components/common/app_toast.h"
#include "components/diary/event_links_section.h"
#include "l10n_qml.h"
#include "platform/launcher/url_launcher.h"
#include "services/analytics/analytics_client.h"
#include "services/analytics/analytics_service.h"
#include "test_support.h"
#include "platform/files/paths.h"

#include <QSignalSpy>
#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

namespace {

// Turns the payload of linksEdited, a list of JSON-like maps, back into EventLink values in the
// same order, so tests can compare fields instead of map keys.
QList<EventLink> linksOf(const QVariantList &json)
{
    QList<EventLink> out;
    for (const QVariant &value : json)
        out << EventLink::fromJson(value.toMap());
    return out;
}

} // namespace

// Calls the section state directly and watches its three outlets: linksEdited for changes,
// ToastHost for messages and the fake launcher for opened addresses. Typed text passes through
// urlError() and add(), which must agree on what is valid; stored links pass through openLink(),
// which checks the address again because stored data need not have come through add(). init()
// installs new fakes for each function and data row, so event and launch counts start from zero.
class TestEventLinksSection : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDataDir> m_dir;
    // Both fakes belong to the services they are handed to. The launcher pointer is valid until
    // cleanup(), the analytics one until the next init() replaces the client.
    FakeAnalyticsClient *m_analytics = nullptr;
    FakeUrlLauncher *m_launcher = nullptr;

private slots:
    void init()
    {
        m_dir = std::make_unique<TempDataDir>();
        Paths::setDataDir(m_dir->path());
        auto analytics = std::make_unique<FakeAnalyticsClient>();
        m_analytics = analytics.get();
        AnalyticsService::instance().setClient(std::move(analytics));
        auto launcher = std::make_unique<FakeUrlLauncher>();
        // The fake accepts the same four schemes the section is expected to let through, so the
        // launches expected to succeed do not depend on what is installed on the machine.
        launcher->acceptedSchemes = {"https", "http", "mailto", "tel"};
        m_launcher = launcher.get();
        UrlLauncher::setInstance(std::move(launcher));
        L10n::instance()->setLanguage(QStringLiteral("en"));
    }

    void cleanup() { UrlLauncher::setInstance(nullptr); }

    void typedAddress_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("storedUrl"); // empty: refused
        QTest::addColumn<QString>("storedTitle");
        QTest::newRow("domain with a path") << "example.org/hw" << "" << "https://example.org/hw" << "";
        // Address and label are both trimmed, and the missing scheme is filled in with https.
        QTest::newRow("padded, with a label") << "  www.school.it/  " << "  Class website " << "https://www.school.it/"
                                              << "Class website";
        // https is just the default for a missing scheme; a typed http is not upgraded.
        QTest::newRow("scheme kept as typed") << "http://example.org" << "" << "http://example.org" << "";
        QTest::newRow("mail") << "mailto:teacher@school.it" << "" << "mailto:teacher@school.it" << "";
        QTest::newRow("phone") << "tel:+390612345" << "" << "tel:+390612345" << "";
        QTest::newRow("blank label is no title") << "example.org" << "   " << "https://example.org" << "";
        // A host without a dot is refused, and the next row shows that typing the scheme does not
        // change that.
        QTest::newRow("single-word host") << "localhost" << "" << "" << "";
        QTest::newRow("single-word host with scheme") << "https://localhost" << "" << "" << "";
        QTest::newRow("empty") << "" << "" << "" << "";
        QTest::newRow("blank") << "   " << "" << "" << "";
    }

    void typedAddress()
    {
        QFETCH(QString, typed);
        QFETCH(QString, label);
        QFETCH(QString, storedUrl);
        QFETCH(QString, storedTitle);
        EventLinksSectionState section;
        QSignalSpy edited(&section, &EventLinksSectionState::linksEdited);
        // The field shows no error exactly when the address can be stored, so the form and the
        // save cannot disagree.
        QCOMPARE(section.urlError(typed).isEmpty(), !storedUrl.isEmpty());
        section.add(typed, label);
        if (storedUrl.isEmpty()) {
            // add() was still called with the refused text. It has to validate by itself: no edit
            // signal and no analytics event, even if a caller skipped urlError().
            QCOMPARE(section.urlError(typed), L10n::instance()->catalog().linksInvalidUrl());
            QCOMPARE(edited.count(), 0);
            QVERIFY(m_analytics->events.isEmpty());
            return;
        }
        QCOMPARE(edited.count(), 1);
        // The first first() is the recorded emission, the second its only argument, the new list.
        const QList<EventLink> links = linksOf(edited.first().first().toList());
        QCOMPARE(links.size(), 1);
        QCOMPARE(links.first().url, storedUrl);
        // value_or lets one column cover both cases: a link without a title reads as an empty
        // string.
        QCOMPARE(links.first().title.value_or(QString()), storedTitle);
        QCOMPARE(m_analytics->names(), QStringList{"event_link_added"});
    }

    void tenLinksAtMost()
    {
        QList<EventLink> ten;
        for (int i = 0; i < 10; ++i)
            ten << EventLink{QStringLiteral("https://example.org/%1").arg(i), std::nullopt};
        EventLinksSectionState section;
        section.setLinks(ten);
        QCOMPARE(section.countText(), QString("10/10"));
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);
        QSignalSpy edited(&section, &EventLinksSectionState::linksEdited);
        // canAdd() does more than answer: at the limit it also shows the toast, so calling it from
        // a binding or twice in a row would repeat the message. The count of one below belongs to
        // this single call.
        QVERIFY(!section.canAdd());
        QCOMPARE(toasts.count(), 1);
        // Argument 2 of ToastHost::shown is the message text.
        QCOMPARE(toasts.first().at(2).toString(), L10n::instance()->catalog().linksLimitReached(10));
        // add() keeps the limit on its own, so the list stays at ten even when canAdd() is
        // ignored.
        section.add(QStringLiteral("example.org/eleven"), {});
        QCOMPARE(edited.count(), 0);
        QCOMPARE(section.links().size(), 10);

        section.setLinks(ten.mid(0, 9));
        QVERIFY(section.canAdd());
    }

    void editAndRemoveByPosition()
    {
        // The same link is used at positions 0 and 2, so an edit or removal that searched by value
        // instead of position would be noticed.
        const EventLink same{QStringLiteral("https://example.org"), std::nullopt};
        EventLinksSectionState section;
        section.setLinks({same, EventLink{"https://b.example.org", std::nullopt}, same});
        // A replaced address gets the same treatment as a new one: "c.example.org" is stored with
        // https in front.
        section.replace(1, QStringLiteral("c.example.org"), QStringLiteral("C"));
        QCOMPARE(section.links().at(1), (EventLink{"https://c.example.org", QStringLiteral("C")}));
        QCOMPARE(section.links().size(), 3);
        QVERIFY(m_analytics->events.isEmpty()); // editing logs nothing
        section.remove(2);
        QCOMPARE(section.links().size(), 2);
        // Position 2 held the second copy. Had the first match been removed instead, the edited
        // link would now come first.
        QCOMPARE(section.links().first(), same);
        QCOMPARE(m_analytics->names(), QStringList{"event_link_removed"});
    }

    void onlyWebMailAndPhoneLinksOpen_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("launched");
        QTest::newRow("https") << "https://example.org/hw" << true;
        QTest::newRow("http") << "http://example.org" << true;
        QTest::newRow("mail") << "mailto:teacher@school.it" << true;
        QTest::newRow("mail with a subject") << "mailto:teacher@school.it?subject=Homework" << true;
        QTest::newRow("phone") << "tel:+390612345" << true;
        // This and the next two addresses have a host with a dot, so it is the scheme that gets
        // them refused, not the host rule.
        QTest::newRow("script") << "javascript://a.b/x" << false;
        QTest::newRow("file") << "file://host.x/" << false;
        QTest::newRow("custom scheme") << "intent://a.b/c" << false;
    }

    void aMailLinkIsHandedOverWithoutFieldsThatAttachFiles()
    {
        // A stored link may come from another device: only the mail fields a message needs go on.
        EventLinksSectionState section;
        // The unwanted field comes before the wanted one, so the query has to be filtered field by
        // field; cutting it off at the first unknown name would lose the subject.
        section.setLinks({EventLink{"mailto:teacher@school.it?attach=/etc/passwd&subject=Homework", std::nullopt}});
        QVERIFY(await(section.openLink(0)));
        // The fake records a launch as its mode, a space and the address, hence the "external "
        // prefix.
        QCOMPARE(m_launcher->launched, QStringList{"external mailto:teacher@school.it?subject=Homework"});
    }

    void linksStoredWithCharactersToEncodeOpen()
    {
        // Links saved before the save encoded them open the way they would be stored now.
        EventLinksSectionState section;
        // A space, a bar and a percent sign that starts no escape: characters that are not valid
        // as they stand in a URL.
        section.setLinks({EventLink{"https://example.org/my notes", std::nullopt}, EventLink{"https://example.org/a|b%", std::nullopt}});
        QVERIFY(await(section.openLink(0)));
        QVERIFY(await(section.openLink(1)));
        QCOMPARE(m_launcher->launched.size(), 2);
        // The comparison stops before the space, so the test does not fix how it is encoded. The
        // displayed address below keeps the readable form.
        QVERIFY(m_launcher->launched.first().startsWith("external https://example.org/my"));
        QCOMPARE(section.rows().first().toMap().value("displayUrl").toString(), QString("example.org/my notes"));
    }

    void onlyWebMailAndPhoneLinksOpen()
    {
        QFETCH(QString, stored);
        QFETCH(bool, launched);
        EventLinksSectionState section;
        section.setLinks({EventLink{stored, std::nullopt}});
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);
        QCOMPARE(await(section.openLink(0)), launched);
        // A refused address must not reach the launcher at all; returning false is not enough.
        QCOMPARE(m_launcher->launched.size(), launched ? 1 : 0);
        if (launched) {
            QCOMPARE(m_launcher->launched.first(), "external " + stored);
            QCOMPARE(m_analytics->names(), QStringList{"event_link_opened"});
        } else {
            QCOMPARE(toasts.count(), 1);
            QCOMPARE(toasts.first().at(2).toString(), L10n::instance()->catalog().linksOpenFailed());
            QVERIFY(m_analytics->events.isEmpty());
        }
    }

    void failedLaunchIsReported()
    {
        // The scheme is allowed here, so the failure comes from the launcher itself. The user sees
        // a toast, and the link is not counted as opened.
        m_launcher->failWith = QStringLiteral("no browser");
        EventLinksSectionState section;
        section.setLinks({EventLink{"https://example.org", std::nullopt}});
        QSignalSpy toasts(ToastHost::instance(), &ToastHost::shown);
        QVERIFY(!await(section.openLink(0)));
        QCOMPARE(toasts.count(), 1);
        QVERIFY(m_analytics->events.isEmpty());
    }

    void rowsShowTheAddressOnlyWhenItDiffers()
    {
        EventLinksSectionState section;
        section.setLinks({EventLink{"https://www.example.org/hw/", std::nullopt},
            EventLink{"https://example.org/hw", QStringLiteral("Worksheet")},
            EventLink{"https://example.org/x", QStringLiteral("example.org/x")}});
        const QVariantList rows = section.rows();
        QCOMPARE(rows.at(0).toMap().value("label").toString(), QString("example.org/hw"));
        QVERIFY(!rows.at(0).toMap().value("showAddress").toBool());
        QVERIFY(rows.at(1).toMap().value("showAddress").toBool());
        QVERIFY(!rows.at(2).toMap().value("showAddress").toBool());
    }
};

QTEST_MAIN(TestEventLinksSection)
#include "tst_event_links_section.moc"
