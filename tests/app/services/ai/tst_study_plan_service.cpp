// The study-plan generator: the worked plans (days, types, minutes), the session-count table for
// every level and average, the empty plans for a test today or past, the stored school level and
// the session's JSON form.
#include "cloud_await.h"
#include "platform/clock/clock.h"
#include "platform/prefs/preferences.h"
#include "services/ai/study_plan_service.h"

#include <QJsonDocument>
#include <QTest>

using namespace quillora::platform;
using quillora::test::await;

// Checks the study-plan generator against fixed tables of days, session types and minutes. The
// rows build their input with request(), a ClockAt holds "now" still, computeSlots() turns the
// request into sessions, and describe() flattens these into strings that compare and print easily.
// generatePlan() is tested on top of that, with the school level taken from Preferences. Clock and
// Preferences are global, so each case must put them back: ClockAt does it in its destructor,
// cleanup() after every case. The metatype declarations let the test tables carry these types as
// columns.
Q_DECLARE_METATYPE(SchoolLevel)
Q_DECLARE_METATYPE(StudyPlanRequest)

namespace {

// Installs a fixed clock for one case and puts the system clock back afterwards.
struct ClockAt {
    // Keep this as a named local: a temporary would restore the system clock before the next
    // statement. Do not nest two of them either, because the destructor installs null and not the
    // clock that was there before.
    explicit ClockAt(const QDateTime &now) { Clock::setInstance(std::make_unique<FakeClock>(now)); }
    ~ClockAt() { Clock::setInstance(nullptr); }
};

StudyPlanRequest request(QDate test, std::optional<int> difficulty, std::optional<int> anxiety, SchoolLevel level,
    bool skipWeekends = false, bool includeToday = false)
{
    StudyPlanRequest r;
    r.title = QStringLiteral("Math");
    r.category = QStringLiteral("test");
    // The test is at 9:30 while plans() sets the clock to 20:15, so a test tomorrow is only 13
    // hours 15 minutes away. The rows therefore hold only if days are counted by date and not by
    // elapsed time.
    r.date = QDateTime(test, QTime(9, 30));
    r.descrizione = QStringLiteral("chapter 3");
    r.difficolta = difficulty;
    r.livelloAnsia = anxiety;
    r.saltaWeekend = skipWeekends;
    r.includiOggi = includeToday;
    r.schoolLevel = level;
    return r;
}

// "2025-01-16 teoriaBase 40" per session.
QStringList describe(const QList<StudyPlanSession> &sessions)
{
    // Time of day, note, title and id are left out of the strings, so a case that cares about them
    // has to check them itself.
    QStringList out;
    for (const StudyPlanSession &s : sessions)
        out << QStringLiteral("%1 %2 %3").arg(s.date.date().toString(Qt::ISODate), studySessionTypeName(s.type)).arg(s.durataMinuti);
    return out;
}

} // namespace

class TestStudyPlanService : public QObject {
    Q_OBJECT

private slots:
    // Runs even when a check fails and leaves the test function early, so stored preferences
    // cannot leak into the next case.
    void cleanup() { Preferences::setInstance(nullptr); }

    // today Wed 2025-01-15 unless a row says otherwise; "today + k" dates keep the rows readable.
    void plans_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<StudyPlanRequest>("req");
        QTest::addColumn<QStringList>("expected");
        const QDate wed(2025, 1, 15);
        // Without the weekends of the 18th and 25th, seven days remain: 16, 17, 20, 21, 22, 23 and
        // 24. An average of 3 gives high school four sessions, spread evenly over them at
        // positions 0, 2, 4 and 6, which are the 16th, 20th, 22nd and 24th.
        QTest::newRow("worked example: high school, skip weekends")
            << wed << request(QDate(2025, 1, 27), 4, 2, SchoolLevel::highSchool, true)
            << QStringList{"2025-01-16 teoriaBase 40", "2025-01-20 teoriaApprofondimento 40",
                   "2025-01-22 eserciziBase 45", "2025-01-24 ripassoLeggero 25"};
        // Allowing today does not help here, because the day of the test is itself no study day.
        QTest::newRow("test today, even with today") << wed << request(wed, 3, 3, SchoolLevel::highSchool, false, true)
                                                     << QStringList();
        QTest::newRow("test past") << wed << request(wed.addDays(-2), 3, 3, SchoolLevel::highSchool, false, true)
                                   << QStringList();
        QTest::newRow("test tomorrow without today") << wed << request(wed.addDays(1), 3, 3, SchoolLevel::highSchool)
                                                     << QStringList();
        QTest::newRow("test tomorrow with today")
            << wed << request(wed.addDays(1), 3, 3, SchoolLevel::highSchool, false, true)
            << QStringList{"2025-01-15 ripassoLeggero 25"};
        // Today is not included and the only day between is a Sunday, so nothing is left to plan
        // on.
        QTest::newRow("Saturday for Monday, weekend skipped")
            << QDate(2025, 1, 18) << request(QDate(2025, 1, 20), 3, 3, SchoolLevel::highSchool, true) << QStringList();
        // Ten candidates: 16..25 for a test on the 26th.
        QTest::newRow("high school, no ratings") << wed << request(QDate(2025, 1, 26), {}, {}, SchoolLevel::highSchool)
                                                 << QStringList{"2025-01-16 teoriaBase 40", "2025-01-19 teoriaApprofondimento 40",
                                                        "2025-01-22 eserciziBase 45", "2025-01-25 ripassoLeggero 25"};
        // Seven sessions over ten days stand 1.5 days apart. The positions 0, 1.5, 3, 4.5, 6, 7.5
        // and 9 have their halves rounded up to 0, 2, 3, 5, 6, 8 and 9, giving the 16th, 18th,
        // 19th, 21st, 22nd, 24th and 25th.
        QTest::newRow("high school, 5 and 5")
            << wed << request(QDate(2025, 1, 26), 5, 5, SchoolLevel::highSchool)
            << QStringList{"2025-01-16 teoriaBase 50", "2025-01-18 teoriaApprofondimento 50", "2025-01-19 eserciziBase 55",
                   "2025-01-21 eserciziBase 55", "2025-01-22 eserciziAvanzati 55", "2025-01-24 simulazione 50",
                   "2025-01-25 ripassoLeggero 30"};
        QTest::newRow("university, 4 and 5, five days")
            << wed << request(QDate(2025, 1, 21), 4, 5, SchoolLevel::university)
            << QStringList{"2025-01-16 teoriaBase 70", "2025-01-17 teoriaApprofondimento 70", "2025-01-18 eserciziBase 80",
                   "2025-01-19 eserciziAvanzati 80", "2025-01-20 ripassoLeggero 45"};
        // A single session goes to the last free day, not the first, and is the light review.
        QTest::newRow("elementary, 1 and 1: one short review on the last day")
            << wed << request(QDate(2025, 1, 19), 1, 1, SchoolLevel::elementary)
            << QStringList{"2025-01-18 ripassoLeggero 10"};
        QTest::newRow("other, 2 and 4")
            << wed << request(QDate(2025, 1, 22), 2, 4, SchoolLevel::other)
            << QStringList{"2025-01-16 teoriaBase 35", "2025-01-18 teoriaApprofondimento 35", "2025-01-19 eserciziBase 40",
                   "2025-01-21 ripassoLeggero 25"};
        // The level and ratings ask for eight sessions, but only the 16th and 17th are free. The
        // count is cut to two, and the opening theory and the closing review are what remain.
        QTest::newRow("more sessions than days") << wed << request(QDate(2025, 1, 18), 5, 5, SchoolLevel::university)
                                                 << QStringList{"2025-01-16 teoriaBase 75", "2025-01-17 ripassoLeggero 50"};
        // Calendar days: the night the clocks go forward does not lose a day.
        QTest::newRow("across the spring clock change")
            << QDate(2025, 3, 29) << request(QDate(2025, 4, 1), {}, {}, SchoolLevel::elementary)
            << QStringList{"2025-03-30 teoriaBase 20", "2025-03-31 ripassoLeggero 15"};
    }

    void plans()
    {
        QFETCH(QDate, today);
        QFETCH(StudyPlanRequest, req);
        QFETCH(QStringList, expected);
        ClockAt clock(QDateTime(today, QTime(20, 15)));
        const QList<StudyPlanSession> sessions = computeSlots(req);
        QCOMPARE(describe(sessions), expected);
        for (const StudyPlanSession &s : sessions) {
            // The note is the request's description, the title stays empty although the request
            // has one, and the date is midnight whatever the clock says.
            QCOMPARE(s.nota, QStringLiteral("chapter 3"));
            QVERIFY(s.titolo.isEmpty());
            QCOMPARE(s.date.time(), QTime(0, 0));
        }
    }

    // The session count before the limit of days, for every level and every average 1, 1.5 .. 5.
    void sessionCountTable()
    {
        // Column k stands for the average 1 + k / 2, so the fifth number in a row is the count for
        // an average of 3.
        const QList<QPair<SchoolLevel, QList<int>>> table{
            {SchoolLevel::elementary, {1, 1, 2, 2, 2, 3, 3, 4, 4}},
            {SchoolLevel::middle, {1, 2, 2, 3, 3, 4, 4, 5, 5}},
            {SchoolLevel::highSchool, {1, 2, 3, 4, 4, 5, 6, 6, 7}},
            {SchoolLevel::university, {2, 2, 3, 4, 5, 6, 6, 7, 8}},
            {SchoolLevel::other, {1, 2, 2, 3, 4, 4, 5, 5, 6}},
        };
        ClockAt clock(QDateTime(QDate(2025, 1, 15), QTime(8, 0)));
        for (const auto &[level, counts] : table) {
            for (int k = 0; k < 9; ++k) {
                // Average (d + a) / 2 = 1 + k / 2.
                const int d = 1 + k / 2;
                // The odd half step goes to the anxiety: k = 3 gives 2 and 3, an average of 2.5,
                // and k = 8 gives 5 and 5. Both ratings stay within 1 to 5.
                const int a = 1 + (k + 1) / 2;
                // From 16 January to 28 February there are 44 free days, far more than the largest
                // count of 8, so the limit of days never hides a wrong count.
                const auto sessions = computeSlots(request(QDate(2025, 3, 1), d, a, level));
                QVERIFY2(sessions.size() == counts.at(k),
                    qPrintable(QStringLiteral("level %1, average %2: %3").arg(int(level)).arg(1 + k / 2.0).arg(sessions.size())));
            }
        }
    }

    void sessionIds()
    {
        const QDateTime now(QDate(2025, 1, 15), QTime(8, 0));
        ClockAt clock(now);
        const auto sessions = computeSlots(request(QDate(2025, 1, 26), {}, {}, SchoolLevel::highSchool));
        QCOMPARE(sessions.size(), 4);
        // The id joins the clock's milliseconds and the position in the plan, counted from 0, so
        // the last of four sessions ends in 3.
        QCOMPARE(sessions.at(3).id, QStringLiteral("auto_%1_3").arg(now.toMSecsSinceEpoch()));
    }

    void schoolLevelFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<SchoolLevel>("level");
        QTest::newRow("code elementary") << "elementary" << SchoolLevel::elementary;
        QTest::newRow("code middle") << "middle" << SchoolLevel::middle;
        QTest::newRow("code high_school") << "high_school" << SchoolLevel::highSchool;
        QTest::newRow("code university") << "university" << SchoolLevel::university;
        QTest::newRow("Scuola media") << "Scuola media" << SchoolLevel::middle;
        // Neither the blanks around the text nor its capital letter may prevent the match.
        QTest::newRow("Liceo scientifico") << "  Liceo scientifico " << SchoolLevel::highSchool;
        QTest::newRow("both prim and second") << "secondaria di primo grado" << SchoolLevel::elementary;
        // Text that names no level is not an error; empty and unknown input both fall back to
        // `other`.
        QTest::newRow("empty") << "" << SchoolLevel::other;
        QTest::newRow("unknown") << "homeschool?" << SchoolLevel::other;
    }

    void schoolLevelFromText()
    {
        QFETCH(QString, text);
        QFETCH(SchoolLevel, level);
        QCOMPARE(schoolLevelFromString(text), level);
    }

    // The caller's level is ignored: the stored one, or `other` when none is stored.
    void generatePlanUsesStoredLevel()
    {
        ClockAt clock(QDateTime(QDate(2025, 1, 15), QTime(8, 0)));
        auto prefs = std::make_unique<MemoryPreferences>();
        // Preferences takes ownership on the next line. This borrowed pointer stays valid until
        // cleanup() replaces the instance, and lets the case change the store later.
        MemoryPreferences *store = prefs.get();
        Preferences::setInstance(std::move(prefs));
        // University is neither the fallback nor the level stored below, so a plan that followed
        // the caller would fail both comparisons.
        const StudyPlanRequest req = request(QDate(2025, 1, 26), {}, {}, SchoolLevel::university);
        // `other`, average 3: four sessions of 0.9 x the base minutes.
        QCOMPARE(describe(await(StudyPlanService::instance().generatePlan(req))).first(), QStringLiteral("2025-01-16 teoriaBase 35"));
        // Written after the first plan was made, so the second one shows that the level is read
        // again for each plan and not remembered.
        store->setString(QStringLiteral("school_level"), QStringLiteral("high_school"));
        QCOMPARE(describe(await(StudyPlanService::instance().generatePlan(req))),
            describe(computeSlots(request(QDate(2025, 1, 26), {}, {}, SchoolLevel::highSchool))));
    }

    void jsonForm()
    {
        StudyPlanSession s;
        s.id = QStringLiteral("auto_1_0");
        // The JSON keeps only the date, so the round trip below can give an equal session only
        // when the time is midnight.
        s.date = QDate(2025, 1, 16).startOfDay();
        s.type = StudySessionType::eserciziAvanzati;
        s.titolo = QStringLiteral("Limits");
        s.nota = QStringLiteral("ch. 3");
        s.durataMinuti = 45;
        // Compared as bytes, so the order of the keys counts too. QJsonObject would sort them by
        // name, which is not the order expected here.
        QCOMPARE(s.toJsonText(), QByteArray(R"({"id":"auto_1_0","titolo":"Limits","tipo":"eserciziAvanzati","nota":"ch. 3","durata_minuti":45,"data":"2025-01-16"})"));
        QCOMPARE(StudyPlanSession::fromJson(s.toJson()), s);
        // Fields left unset in the changes keep the session's own values, as the title and id show
        // below.
        StudyPlanSession::Changes changes;
        changes.durataMinuti = 60;
        changes.type = StudySessionType::buffer;
        const StudyPlanSession changed = s.copyWith(changes);
        QCOMPARE(changed.durataMinuti, 60);
        QCOMPARE(changed.type, StudySessionType::buffer);
        QCOMPARE(changed.titolo, s.titolo);
        QCOMPARE(changed.id, s.id);
    }
};

QTEST_GUILESS_MAIN(TestStudyPlanService)
#include "tst_study_plan_service.moc"
