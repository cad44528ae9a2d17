// What the wizard's pages show and decide on their own: the answers record and its trial goal,
// the fixed statistics and the hash rule for other subjects, the testimonials by language, the
// default subjects, the subject-statistics cards and the goal picker's tap handling.
#include "test_support.h"
#include "app_localizations.h"
#include "components/onboarding/onboarding_motion.h"
#include "components/subjects/subject_selector_widget.h"
#include "l10n_qml.h"
#include "pages/onboarding/onboarding_statistics.h"
#include "pages/onboarding/onboarding_step_models.h"
#include "services/onboarding/onboarding_data.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Builds a goal set from names. Each name is dereferenced without a check, so a name that
// onboardingGoalFromName does not know must not be passed. The result is a QSet, so neither the
// order nor repeats in the list can affect what a case decides.
QSet<OnboardingGoal> goals(const QStringList &names)
{
    QSet<OnboardingGoal> set;
    for (const QString &name : names)
        set.insert(*onboardingGoalFromName(name));
    return set;
}

// Reads the list back through SubjectSelectorWidgetState::fromJsonList instead of picking keys out
// of the JSON, and keeps the order, so a comparison fails on a wrong order as well as on a wrong
// id.
QStringList idsOf(const QVariantList &json)
{
    QStringList ids;
    for (const Subject &subject : SubjectSelectorWidgetState::fromJsonList(json))
        ids.append(subject.id);
    return ids;
}

} // namespace

class TestOnboardingStepsContent : public QObject {
    Q_OBJECT

private slots:
    // The expected titles and descriptions below are English texts, so the language is fixed
    // before the first case runs.
    void initTestCase() { L10n::instance()->setLanguage("en"); }
    // QtTest runs this after each data row as well, so the override set by goalTapIsHandledOnce
    // does not reach the next row or case.
    void cleanup() { OnboardingMotion::setOverride(std::nullopt); }

    void trialGoal_data()
    {
        QTest::addColumn<QStringList>("chosen");
        QTest::addColumn<QString>("trial"); // empty: none
        QTest::newRow("none") << QStringList{} << "";
        QTest::newRow("tasks") << QStringList{"tasks"} << "tasks";
        QTest::newRow("tasks and ai") << QStringList{"tasks", "ai"} << "ai";
        // With the row above this fixes the ranking: ai beats tasks, and studyPlan beats both.
        // goals() turns the list into a set, so the position in the list cannot be what decides.
        QTest::newRow("everything") << QStringList{"ai", "tasks", "studyPlan"} << "studyPlan";
    }

    void trialGoal()
    {
        QFETCH(QStringList, chosen);
        QFETCH(QString, trial);
        const auto goal = resolveTrialGoal(goals(chosen));
        // No goal becomes a null QString, which Qt compares as equal to the empty text of the
        // "none" row.
        QCOMPARE(goal ? onboardingGoalName(*goal) : QString(), trial);
    }

    void copyWithKeepsWhatItIsNotGiven()
    {
        OnboardingData data;
        data.userName = QStringLiteral("Ada");
        data.schoolLevel = QStringLiteral("middle");
        data.selectedSubjects = {*Subject::getSubjectById("math")};
        data.wantsAI = true;
        data.selectedGoals = goals({"tasks"});
        // The five empty optionals leave their fields alone; the sixth argument is trialFailed.
        // The result is compared with the whole record, so a field that copyWith drops shows up
        // only if it was given a value above and the record's equality looks at it.
        const OnboardingData copy = data.copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                                  std::nullopt, true);
        QVERIFY(copy.trialFailed);
        OnboardingData expected = data;
        expected.trialFailed = true;
        QCOMPARE(copy, expected);
    }

    void levelFigures_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<int>("percentage");
        QTest::addColumn<int>("improvement");
        QTest::addColumn<QString>("title");
        QTest::newRow("high school") << "high_school" << 78 << 45 << "High school students";
        QTest::newRow("technical") << "technical" << 84 << 48 << "Technical institute students";
        QTest::newRow("other") << "other" << 75 << 40 << "Our app users";
        // A level that is not known gets the figures and title of "other" rather than an empty
        // map.
        QTest::newRow("unknown") << "kindergarten" << 75 << 40 << "Our app users";
    }

    void levelFigures()
    {
        QFETCH(QString, level);
        QFETCH(int, percentage);
        QFETCH(int, improvement);
        QFETCH(QString, title);
        const QVariantMap stats = OnboardingStatistics::getStatisticsForLevel(level, L10n::instance()->catalog());
        QCOMPARE(stats.value("percentage").toInt(), percentage);
        QCOMPARE(stats.value("improvement").toInt(), improvement);
        QCOMPARE(stats.value("title").toString(), title);
        QCOMPARE(stats.value("description").toString(),
                 QStringLiteral("%1% of students using our app improved their organization.").arg(percentage));
    }

    // Fixed figures for six subjects; any other id gets figures from its hash, the same on every call.
    void subjectFigures_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("percentage");
        QTest::addColumn<int>("improvement");
        QTest::newRow("math from the table") << "math" << 67 << 23;
        QTest::newRow("geography from the table") << "geography" << 69 << 20;
        QTest::newRow("physics by hash") << "physics" << 77 << 30;
        // Latin and physics share 77 percent but differ in improvement, 18 against 30, so the
        // second figure cannot simply be derived from the first.
        QTest::newRow("latin by hash") << "latin" << 77 << 18;
    }

    void subjectFigures()
    {
        QFETCH(QString, id);
        QFETCH(int, percentage);
        QFETCH(int, improvement);
        const AppLocalizations &t = L10n::instance()->catalog();
        // The name is "Physics" in each row, even for math: it only fills the sentence, while the
        // figures follow the id.
        const QVariantMap stats = OnboardingStatistics::getStatisticsForSubject(id, t, "Physics");
        QCOMPARE(stats.value("percentage").toInt(), percentage);
        QCOMPARE(stats.value("improvement").toInt(), improvement);
        // U+2068 and U+2069 are Unicode's isolate marks; they keep a name written right to left
        // from reordering the sentence around it. They are invisible, so an expected text without
        // them would look the same and still fail.
        QCOMPARE(stats.value("description").toString(),
                 QStringLiteral("Among those who selected \u2068Physics\u2069, %1% improved their grades by %2%").arg(percentage).arg(improvement));
        QCOMPARE(OnboardingStatistics::getStatisticsForSubject(id, t, "x").value("percentage").toInt(), percentage);
    }

    void hashWorkedValuesAndRange()
    {
        // Exact values are pinned because the figures of a subject outside the table follow from
        // this hash: a change to it would give users other numbers for the same subject.
        QCOMPARE(OnboardingStatistics::stableHash("physics"), 582404775u);
        QCOMPARE(OnboardingStatistics::stableHash("latin"), 228169413u);
        QCOMPARE(OnboardingStatistics::stableHash(""), 1u); // 0 becomes 1
        for (const QString id : {"a", "philosophy", "custom_1765700000000", "ñandú", "数学"}) {
            const quint32 h = OnboardingStatistics::stableHash(id);
            // The hash must lie between 1 and 1073741823, which is 2^30 - 1. The ids with letters
            // outside ASCII have to keep to that range too.
            QVERIFY(h > 0 && h < (1u << 30));
            const int p = OnboardingStatistics::getStatisticsForSubject(id, L10n::instance()->catalog(), id)
                              .value("percentage").toInt();
            QVERIFY(p >= 60 && p <= 85);
        }
    }

    void testimonialAuthorsFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("fourth");
        QTest::newRow("it") << "it" << "Nora V." << "Dario P.";
        QTest::newRow("pt") << "pt" << "Nara V." << "Davi P.";
        QTest::newRow("fr") << "fr" << "Nora V." << "Damien P.";
        QTest::newRow("de: the other list") << "de" << "Noreen V." << "Dennis P.";
    }

    void testimonialAuthorsFollowTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, first);
        QFETCH(QString, fourth);
        const AppLocalizations &catalog = AppLocalizations::forLanguage(language);
        const QList<QVariantMap> cards = OnboardingStatistics::getTestimonialsForLevel("university", catalog);
        QCOMPARE(cards.size(), 5);
        QCOMPARE(cards.at(0).value("name").toString(), first);
        QCOMPARE(cards.at(3).value("name").toString(), fourth);
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(cards.at(i).value("schoolLevel").toString(), catalog.onboardingSchoolLevelLabelUniversity());
            // The third card has four stars, the others five.
            QCOMPARE(cards.at(i).value("rating").toInt(), i == 2 ? 4 : 5);
        }
        QCOMPARE(cards.at(4).value("text").toString(), catalog.onboardingReviewsTestimonial5());
        QCOMPARE(OnboardingStatistics::schoolLevelLabel("???", catalog), catalog.onboardingSchoolLevelLabelOther());
    }

    void reviewStackLoops()
    {
        ReviewsStepState reviews;
        reviews.setSchoolLevel("middle");
        reviews.load();
        // Five swipes, as many as the cards counted in the case above, must lead back to the first
        // card instead of past the end.
        for (int i = 0; i < 5; ++i)
            reviews.swiped();
        QCOMPARE(reviews.currentCard(), 0);
    }

    // A new student starts with the default subjects the catalogue holds, in catalogue order.
    void defaultSubjectsArePreselected_data()
    {
        QTest::addColumn<QStringList>("catalogue");
        QTest::addColumn<QStringList>("selected"); // what the page starts with
        QTest::addColumn<QStringList>("reported"); // empty list: nothing reported
        // Art and music are not defaults, so only history and math are reported out of the four.
        QTest::newRow("some defaults present") << QStringList{"art", "history", "math", "music"} << QStringList{}
            << QStringList{"history", "math"};
        QTest::newRow("no default in the catalogue") << QStringList{"art", "music"} << QStringList{} << QStringList{};
        // Math is a default and in the catalogue, yet it is not added: one subject already chosen
        // is enough to switch the preselection off.
        QTest::newRow("a selection is kept") << QStringList{"art", "math"} << QStringList{"art"} << QStringList{};
    }

    void defaultSubjectsArePreselected()
    {
        QFETCH(QStringList, catalogue);
        QFETCH(QStringList, selected);
        QFETCH(QStringList, reported);
        SubjectsSelectionStepState page;
        QList<Subject> subjects;
        for (const QString &id : catalogue)
            subjects.append(*Subject::getSubjectById(id));
        page.setCatalogue(subjects);
        QList<Subject> chosen;
        for (const QString &id : selected)
            chosen.append(*Subject::getSubjectById(id));
        page.setSelectedSubjects(SubjectSelectorWidgetState::toJsonList(chosen));
        // The spy is attached after the setters, so it counts only what start() reports.
        QSignalSpy changed(&page, &SubjectsSelectionStepState::subjectsChanged);
        page.start();
        // An empty expectation means that no signal is sent at all, not a signal carrying an empty
        // list.
        if (reported.isEmpty()) {
            QCOMPARE(changed.size(), 0);
        } else {
            QCOMPARE(changed.size(), 1);
            QCOMPARE(idsOf(changed.first().first().toList()), reported);
        }
    }

    void customSubjectsHaveNoStatistics()
    {
        SubjectSelectorWidgetState selector;
        selector.setSelectedSubjects({*Subject::getSubjectById("math")});
        selector.addCustomSubject("Robotics", 0xFFE53935);
        SubjectStatisticsStepState stats;
        stats.setSelectedSubjects(selector.selectedSubjectsJson());
        // Two subjects are selected but one card results. The hash rule would answer for a custom
        // id as well, so the step itself has to leave such subjects out.
        QCOMPARE(stats.cards().size(), 1);
        QCOMPARE(stats.cards().first().toMap().value("id").toString(), QStringLiteral("math"));

        selector.toggle("math");
        stats.setSelectedSubjects(selector.selectedSubjectsJson());
        QVERIFY(stats.cards().isEmpty()); // the page shows the "no stats" line
    }

    // Two quick taps: one change and one confirmation; the confirmation waits 260 ms (80 ms with
    // reduced motion).
    void goalTapIsHandledOnce_data()
    {
        QTest::addColumn<bool>("reduced");
        QTest::addColumn<int>("delay");
        QTest::newRow("animated") << false << 260;
        QTest::newRow("reduced motion") << true << 80;
    }

    void goalTapIsHandledOnce()
    {
        QFETCH(bool, reduced);
        QFETCH(int, delay);
        // Set before the picker exists, so the choice of delay cannot depend on the machine's own
        // motion setting.
        OnboardingMotion::setOverride(reduced);
        GoalsPickerStepState picker;
        picker.setSelectedGoals({"tasks"});
        QCOMPARE(picker.selectedGoal(), QStringLiteral("tasks"));
        QSignalSpy changed(&picker, &GoalsPickerStepState::goalsChanged);
        QSignalSpy confirmed(&picker, &GoalsPickerStepState::confirmed);
        QElapsedTimer clock;
        clock.start();
        const quillora::test::ProgressClock progress;
        picker.select("studyPlan");
        // This tap arrives before the confirmation and names a goal other than the current one. If
        // it were accepted, there would be a second change and the selection would fall back to
        // "tasks".
        picker.select("tasks");
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().toStringList(), QStringList{"studyPlan"});
        QCOMPARE(picker.selectedGoal(), QStringLiteral("studyPlan"));
        // The 30 seconds only bound a failing run; the wait ends as soon as the signal arrives.
        QVERIFY(confirmed.wait(30000));
        // The lower bound allows 5 ms of timer inaccuracy, so 255 ms passes for the 260 ms delay
        // and 75 ms for the 80 ms one. The upper bound on the next line is 460 ms or 280 ms and
        // uses the other clock.
        QVERIFY(clock.elapsed() >= delay - 5);
        QVERIFY(progress.elapsedMs() < delay + 200);
        QCOMPARE(confirmed.size(), 1);
        picker.select("tasks"); // accepted again once confirmed
        QCOMPARE(changed.size(), 2);
    }
};

QTEST_MAIN(TestOnboardingStepsContent)
#include "tst_onboarding_steps_content.moc"
