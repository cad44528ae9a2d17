#include "components/common/app_toast.h"
#include "components/dialogs/custom_dialog.h"
#include "components/dialogs/modal_host.h"
#include "l10n_qml.h"
#include "utils/theme/app_theme.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// Stands in for the window's dialog layer: records each request and answers it later.
class FakeLayer : public QObject {
    Q_OBJECT
public:
    QVariant answer;
    QString lastKind;
    QVariantMap lastArgs;

    FakeLayer()
    {
        ModalHost::instance()->attach();
        connect(ModalHost::instance(), &ModalHost::requested, this, [this](int id, const QString &kind, const QVariantMap &args) {
            lastKind = kind;
            lastArgs = args;
            // The reply comes from the event loop 10 ms later, when the caller is already
            // suspended. The answer is read when the timer fires, so a test can change it between
            // two dialogs. With this layer as context, the timer dies with it.
            QTimer::singleShot(10, this, [id, this] { ModalHost::instance()->respond(id, answer); });
        });
    }
    ~FakeLayer() override { ModalHost::instance()->detach(); }
};

class TestDialogsAndToasts : public QObject {
    Q_OBJECT

private slots:
    void withoutAWindowDialogsAnswerNothing()
    {
        // Guards the precondition: a layer left attached by another test would take the requests
        // below.
        QVERIFY(!ModalHost::instance()->attached());
        QCOMPARE(QCoro::waitFor(CustomDialog::showConfirmDialog("t", "m", "ok", "no")), std::nullopt);
        QCOMPARE(QCoro::waitFor(ArchiveYearDialog::show()), std::nullopt);
    }

    void answersReachTheAwaitingCaller_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<int>("expected"); // -1 none, 0 false, 1 true
        // An invalid QVariant turns into false under toBool(), so the third row keeps "no answer"
        // apart from "cancel".
        QTest::newRow("confirm") << QVariant(true) << 1;
        QTest::newRow("cancel") << QVariant(false) << 0;
        QTest::newRow("tap outside") << QVariant() << -1;
    }

    void answersReachTheAwaitingCaller()
    {
        QFETCH(QVariant, answer);
        QFETCH(int, expected);
        FakeLayer layer;
        layer.answer = answer;
        const auto result = QCoro::waitFor(CustomDialog::showConfirmDialog("Delete?", "Sure?", "Delete", "Cancel"));
        QCOMPARE(layer.lastKind, QStringLiteral("confirm"));
        // For -1 there must be no value at all; for 0 there must be one, and it is false.
        QCOMPARE(result.has_value(), expected >= 0);
        if (result)
            QCOMPARE(*result, expected == 1);
    }

    void mascotDialogDefaults()
    {
        L10n::instance()->setLanguage("en");
        FakeLayer layer;
        layer.answer = true;
        // Only four arguments are given, so cancel text, accent colour and cancel button come from
        // the defaults checked below.
        QCOMPARE(QCoro::waitFor(CustomDialog::showMascotDialog("Hi", "Msg", "Yes", "qrc:/Quillora/assets/mascotte.png")),
            std::optional<bool>(true));
        QCOMPARE(layer.lastArgs.value("cancelText").toString(), QStringLiteral("Cancel"));
        QCOMPARE(layer.lastArgs.value("accentColor").value<QColor>(), AppTheme::primary());
        QCOMPARE(layer.lastArgs.value("showCancelButton").toBool(), true);

        QCoro::waitFor(CustomDialog::showMascotDialog("Hi", "Msg", "Yes", "p", QStringLiteral("Later"), QColor(Qt::red), false));
        QCOMPARE(layer.lastArgs.value("cancelText").toString(), QStringLiteral("Later"));
        QCOMPARE(layer.lastArgs.value("showCancelButton").toBool(), false);
    }

    void archiveYearAnswers()
    {
        FakeLayer layer;
        layer.answer = QStringLiteral("archive");
        QCOMPARE(QCoro::waitFor(ArchiveYearDialog::show()), std::optional(ArchiveYearDialog::ArchiveAction::Archive));
        layer.answer = QStringLiteral("skip");
        QCOMPARE(QCoro::waitFor(ArchiveYearDialog::show()), std::optional(ArchiveYearDialog::ArchiveAction::Skip));
    }

    void toastsCarryKindTitleAndDuration()
    {
        L10n::instance()->setLanguage("en");
        QSignalSpy spy(ToastHost::instance(), &ToastHost::shown);
        QObject screen;
        AppToast::success(&screen, "Saved");
        AppToast::warning(&screen, "Careful", QStringLiteral("Heads up"));
        AppToast::error(&screen, "Failed", QString());
        QCOMPARE(spy.size(), 3);
        // No title was passed, so the kind's own title from the English catalog is used.
        QCOMPARE(spy[0][1].toString(), QStringLiteral("Done"));
        QCOMPARE(spy[0][3].toInt(), 3000);
        QCOMPARE(spy[0][4].value<QColor>(), QColor::fromRgba(0xFF4CAF50));
        QCOMPARE(spy[1][1].toString(), QStringLiteral("Heads up"));
        QCOMPARE(spy[1][3].toInt(), 4000);
        QCOMPARE(spy[2][1].toString(), QString()); // an empty title stays empty
        QCOMPARE(spy[2][3].toInt(), 4000);

        // A screen that has already closed shows nothing.
        AppToast::success(nullptr, "Too late", QStringLiteral("Title"));
        QCOMPARE(spy.size(), 3);

        L10n::instance()->setLanguage("it");
        AppToast::error(&screen, "x");
        // The default title follows the language set at the time of the call.
        QCOMPARE(spy.last()[1].toString(), AppLocalizations::forLanguage("it").toastErrorTitle());
        L10n::instance()->setLanguage("en");
    }
};

// A QCoreApplication is enough here: it runs the timers and the awaited tasks, and QColor needs no
// GUI.
QTEST_GUILESS_MAIN(TestDialogsAndToasts)
#include "tst_dialogs_and_toasts.moc"
