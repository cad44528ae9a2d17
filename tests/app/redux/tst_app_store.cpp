// The application state store: actions change the one state object in place, the store announces
// every dispatch, and actions the state does not keep leave it untouched.
#include "redux/app_store.h"
#include "redux/reducers.h"

#include <QSignalSpy>
#include <QTest>

namespace {

StudentProfile profile(const QString &id, const QString &name)
{
    StudentProfile p;
    p.id = id;
    p.name = name;
    return p;
}

} // namespace

class TstAppStore : public QObject {
    Q_OBJECT

private slots:
    void initialState()
    {
        AppStore store;
        QCOMPARE(store.state().appLang, QStringLiteral("en"));
        QVERIFY(!store.state().activeProfile.has_value());
    }

    void setAppLangChangesTheSameState()
    {
        AppStore store;
        // The address is kept, not a copy: the checks below compare pointers to prove that the
        // dispatch changed this very object.
        const AppState *before = &store.state();
        QSignalSpy changed(&store, &AppStore::changed);
        const AppState *announced = nullptr;
        // The spy stores copies of signal arguments, so only a direct slot can capture the
        // address. It runs inside dispatch(), before the checks.
        connect(&store, &AppStore::changed, this, [&announced](const AppState &state) { announced = &state; });
        store.dispatch(SetAppLang(QStringLiteral("it")));
        QCOMPARE(store.state().appLang, QStringLiteral("it"));
        QCOMPARE(&store.state(), before);
        QCOMPARE(announced, before);
        QCOMPARE(changed.count(), 1);
    }

    void profiles()
    {
        AppStore store;
        QSignalSpy changed(&store, &AppStore::changed);
        store.dispatch(SetProfiles({profile(QStringLiteral("root"), QStringLiteral("A"))}));
        // Setting the list of profiles does not choose one; that takes SetActiveProfile.
        QVERIFY(!store.state().activeProfile.has_value());
        QCOMPARE(store.state().appLang, QStringLiteral("en"));
        store.dispatch(SetActiveProfile(profile(QStringLiteral("p_1"), QStringLiteral("B"))));
        QCOMPARE(store.state().activeProfile->id, QStringLiteral("p_1"));
        QCOMPARE(store.state().activeProfile->name, QStringLiteral("B"));
        // One signal per dispatch, including the one that left the active profile and language as
        // they were.
        QCOMPARE(changed.count(), 2);
    }

    void actionsWithoutEffect_data()
    {
        QTest::addColumn<QVariant>("payload");
        QTest::addColumn<int>("type");
        QTest::newRow("setVersion") << QVariant(QStringLiteral("2.0")) << 0;
        QTest::newRow("setMinVersion") << QVariant(QStringLiteral("1.9")) << 1;
        QTest::newRow("setUserData") << QVariant() << 2;
        // QVariant can turn 5 into the text "5", so an unchanged language shows that the reducer
        // looks at the payload's type rather than converting it.
        QTest::newRow("setAppLang with a number") << QVariant(5) << 3;
        QTest::newRow("setActiveProfile with text") << QVariant(QStringLiteral("p_1")) << 4;
    }
    void actionsWithoutEffect()
    {
        QFETCH(QVariant, payload);
        QFETCH(int, type);
        // The type column is an index into this array, so its order must match the rows: 3 picks
        // GeneralActions::setAppLang.
        const ActionType types[] = {GeneralActions::setVersion, RemoteActions::setMinVersion, UserActions::setUserData,
                                    GeneralActions::setAppLang, ProfileActions::setActiveProfile};
        AppState state;
        // Differs from the default "en", so a state reset to its defaults would be noticed too.
        state.appLang = QStringLiteral("de");
        AppState &result = reducers(state, Action{payload, types[type]});
        QCOMPARE(&result, &state);
        QCOMPARE(state.appLang, QStringLiteral("de"));
        QVERIFY(!state.activeProfile.has_value());
    }
};

QTEST_GUILESS_MAIN(TstAppStore)
#include "tst_app_store.moc"
