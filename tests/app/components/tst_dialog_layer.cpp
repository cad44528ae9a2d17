// The window's dialog layer with the real dialogs: which of them a tap outside closes, and that a
// caller awaiting a dialog always gets an answer, even when the window goes away first (then
// marked unseen, which a tap outside is not).
#include "components/dialogs/modal_host.h"
#include "kit/kit_test_window.h"
#include "l10n_qml.h"

#include <QCoro/QCoroTask>
#include <QTest>

static const QByteArray kWindow = R"(
import QtQuick
import Quillora

Window {
    width: 400
    height: 800
    DialogLayer {}
}
)";

namespace {

QCoro::Task<void> awaitDialog(QString kind, QVariantMap args, QVariant *result, bool *unseen, bool *done)
{
    const ModalHost::Reply reply = co_await ModalHost::instance()->reply(kind, args);
    *result = reply.value;
    *unseen = reply.unseen;
    *done = true;
}

} // namespace

class TestDialogLayer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { L10n::instance()->setLanguage("en"); }

    void tapOutside_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("closes");
        QTest::newRow("mascot") << "mascot" << true;
        QTest::newRow("confirm") << "confirm" << true;
        QTest::newRow("info") << "info" << true;
        QTest::newRow("new school year") << "archiveYear" << false;
    }

    // A tap outside answers nothing; the new-school-year question ignores it. Whatever is still
    // open when the window is closed answers nothing too, so its caller goes on.
    void tapOutside()
    {
        QFETCH(QString, kind);
        QFETCH(bool, closes);
        auto window = std::make_unique<KitTestWindow>(kWindow);
        QVERIFY(window->ready());
        QVariantMap args;
        args.insert(QStringLiteral("title"), QStringLiteral("Title"));
        args.insert(QStringLiteral("message"), QStringLiteral("Message"));
        args.insert(QStringLiteral("confirmText"), QStringLiteral("Yes"));
        QVariant result = QStringLiteral("no answer yet");
        bool done = false;
        bool unseen = false;
        auto waiting = awaitDialog(kind, args, &result, &unseen, &done);
        QTest::qWait(300);
        QVERIFY(!done);
        window->click(QPoint(5, 5));
        if (closes) {
            QTRY_VERIFY(done);
        } else {
            QTest::qWait(300);
            QVERIFY(!done);
            window.reset();
            QTRY_VERIFY(done);
        }
        QVERIFY(!result.isValid());
        QCOMPARE(unseen, !closes);
    }
};

QTEST_MAIN(TestDialogLayer)
#include "tst_dialog_layer.moc"
