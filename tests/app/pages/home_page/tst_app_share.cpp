// "Share the app": the catalog's invitation with the store link goes to the share sheet; where the
// text was only copied (the desktop), a toast says so.
#include "cloud_await.h"
#include "components/common/app_toast.h"
#include "l10n_qml.h"
#include "pages/home_page/app_share.h"
#include "platform/share/share_sheet.h"
#include "services/review/app_review_service.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

// Exercises AppShare::shareApp() with a fake share sheet that returns a chosen outcome and records
// what it was given. Each test starts from a new sheet and the Italian catalog, calls shareApp()
// with the object the request comes from, then reads text, subject and origin back from the
// recording. Toasts are counted by a spy on the shared ToastHost.
class TestAppShare : public QObject {
    Q_OBJECT

    FakeShareSheet *m_sheet = nullptr;

private slots:
    void init()
    {
        L10n::instance()->setLanguage("it");
        auto sheet = std::make_unique<FakeShareSheet>();
        m_sheet = sheet.get();
        // Ownership moves to ShareSheet here, so m_sheet is only a borrowed pointer, valid until
        // cleanup() installs nullptr.
        ShareSheet::setInstance(std::move(sheet));
    }

    void cleanup() { ShareSheet::setInstance(nullptr); }

    void sharesTheInvitation_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("toasts");
        QTest::newRow("shared") << int(ShareOutcome::Shared) << 0;
        QTest::newRow("copied") << int(ShareOutcome::Copied) << 1;
        QTest::newRow("unavailable") << int(ShareOutcome::Unavailable) << 0;
    }

    void sharesTheInvitation()
    {
        QFETCH(int, outcome);
        QFETCH(int, toasts);
        m_sheet->outcome = ShareOutcome(outcome);
        QSignalSpy shown(ToastHost::instance(), &ToastHost::shown);
        QQuickItem button;
        button.setSize(QSizeF(40, 20));
        // The item has no parent, so its own position is also its scene position: size 40 by 20 at
        // (10, 30) gives the origin QRectF(10, 30, 40, 20).
        button.setPosition(QPointF(10, 30));
        await(AppShare::shareApp(&button));

        QCOMPARE(m_sheet->shared.size(), 1);
        const auto &shared = m_sheet->shared.first();
        const AppLocalizations &it = AppLocalizations::forLanguage("it");
        const QString link = AppReviewService::storeListing().webPageUrl()->toString();
        QCOMPARE(shared.text, it.diaryShareAppMessage(link));
        QVERIFY(shared.text.contains(link));
        QCOMPARE(shared.subject, it.diaryShareAppTitle());
        QCOMPARE(shared.origin, std::optional<QRectF>(QRectF(10, 30, 40, 20)));
        QCOMPARE(shown.size(), toasts);
        // first() needs a non-empty list, so the text is read only in the row that expects a
        // toast.
        if (toasts)
            QCOMPARE(shown.first().at(2).toString(), it.linksCopied());
    }

    void noOriginWithoutALaidOutItem()
    {
        QObject context;
        await(AppShare::shareApp(&context));
        QCOMPARE(m_sheet->shared.first().origin, std::nullopt);
    }
};

QTEST_MAIN(TestAppShare)
#include "tst_app_share.moc"
