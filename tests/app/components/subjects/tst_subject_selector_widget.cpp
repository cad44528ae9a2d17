/*
 * Exercises the subject selector's state without any QML: search, bulk actions, single taps,
 * custom subjects, the JSON form of the selection and the icon mapping. Tests fill a state from a
 * five-subject catalogue, act on it, and compare both the list sent with selectionChanged and the
 * list the state holds. Order matters throughout, since earlier selections must stay in front. A
 * fake clock fixed at kNow makes the ids and creation times of custom subjects predictable.
 */
#include "components/subjects/subject_selector_widget.h"
#include "platform/clock/clock.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

using quillora::platform::Clock;
using quillora::platform::FakeClock;

namespace {

// Both timestamps are one constant, so subjects built by separate catalogue() calls carry
// identical values.
Subject subject(const QString &id, const QString &name, const QString &icon = QStringLiteral("menu_book"))
{
    const CloudTimestamp at = CloudTimestamp::fromMillisecondsSinceEpoch(1'700'000'000'000);
    return Subject{id, name, 0xFF1E88E5, 1, icon, at, at};
}

// A small catalogue where "bio" matches two names in different cases.
QList<Subject> catalogue()
{
    // Tests rely on this order: at(0) is biology, at(3) is math, and select all appends in the
    // same sequence.
    return {subject("biology", "Biology", "biotech"), subject("chemistry", "Chemistry", "science"),
            subject("history", "History"), subject("math", "Math", "calculate"),
            subject("microbio", "Microbiology", "biotech")};
}

QStringList ids(const QList<Subject> &subjects)
{
    QStringList out;
    for (const Subject &s : subjects)
        out.append(s.id);
    return out;
}

// Decodes the list carried by the latest selectionChanged; the spy must hold at least one
// emission, as last() has nothing to return otherwise.
QStringList reportedIds(const QSignalSpy &spy)
{
    return ids(SubjectSelectorWidgetState::fromJsonList(spy.last().at(0).toList()));
}

// The explicit time zone keeps the millisecond value, and so the custom ids, the same on machines
// in other zones.
const QDateTime kNow(QDate(2026, 12, 14), QTime(9, 30), QTimeZone("Europe/Rome"));

} // namespace

class TestSubjectSelectorWidget : public QObject {
    Q_OBJECT

private slots:
    void init() { Clock::setInstance(std::make_unique<FakeClock>(kNow)); }
    void cleanup() { Clock::setInstance(nullptr); }

    // The bulk actions touch only what the search shows, keep the earlier selection first and
    // never add a subject twice.
    void bulkActionsFollowTheSearch_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<bool>("selectAll");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("select all, no search") << "" << QStringList{"math"} << true
            << QStringList{"math", "biology", "chemistry", "history", "microbio"};
        // The search shows biology and microbio. Microbio is already selected and keeps its place,
        // history is hidden but stays, and only biology is appended.
        QTest::newRow("select all while searching bio") << "bio" << QStringList{"history", "microbio"} << true
            << QStringList{"history", "microbio", "biology"};
        QTest::newRow("search in upper case") << "BIO" << QStringList{} << true
            << QStringList{"biology", "microbio"};
        // Biology and microbio are shown and go; math is hidden by the search, so it survives.
        QTest::newRow("deselect all while searching bio") << "bio" << QStringList{"biology", "math", "microbio"} << false
            << QStringList{"math"};
        QTest::newRow("deselect all, no search") << "" << QStringList{"biology", "math"} << false << QStringList{};
        QTest::newRow("search shows nothing") << "zzz" << QStringList{"math"} << true << QStringList{"math"};
    }

    void bulkActionsFollowTheSearch()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, selected);
        QFETCH(bool, selectAll);
        QFETCH(QStringList, expected);

        SubjectSelectorWidgetState state;
        state.setAllSubjects(catalogue());
        QList<Subject> selection;
        // The outer loop runs over the wanted ids, so the selection takes their order and not the
        // catalogue's.
        for (const QString &id : selected) {
            for (const Subject &s : catalogue())
                if (s.id == id)
                    selection.append(s);
        }
        state.setSelectedSubjects(selection);
        state.setSearchText(search);
        // The spies are attached after the setup, so only the bulk action's own signals are
        // counted.
        QSignalSpy changed(&state, &SubjectSelectorWidgetState::selectionChanged);
        QSignalSpy pulse(&state, &SubjectSelectorWidgetState::pulse);

        selectAll ? state.selectAllShown() : state.deselectAllShown();

        // One report and one pulse are expected in every row, even for "zzz", where the selection
        // stays as it was.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(reportedIds(changed), expected);
        QCOMPARE(ids(state.selectedSubjects()), expected);
        QCOMPARE(pulse.size(), 1);
    }

    void searchNarrowsTheTiles()
    {
        SubjectSelectorWidgetState state;
        state.setAllSubjects(catalogue());
        state.setSearchText(QStringLiteral("Bio"));
        QStringList shown;
        for (const QVariant &row : state.rows())
            shown.append(row.toMap().value("id").toString());
        QCOMPARE(shown, (QStringList{"biology", "microbio"}));
        // Rows carry the glyph to draw and not the stored icon name: biology's "biotech" becomes
        // "science".
        QCOMPARE(state.rows().first().toMap().value("icon").toString(), QStringLiteral("science"));
    }

    // A tap removes every copy of that id (the owner may hand back a list with duplicates) or
    // appends the subject at the end.
    void tapTogglesById()
    {
        SubjectSelectorWidgetState state;
        state.setAllSubjects(catalogue());
        // Math is put in twice, around biology, so the first tap has two copies to remove.
        state.setSelectedSubjects({catalogue().at(3), catalogue().at(0), catalogue().at(3)});
        QSignalSpy changed(&state, &SubjectSelectorWidgetState::selectionChanged);

        state.toggle(QStringLiteral("math"));
        QCOMPARE(reportedIds(changed), QStringList{"biology"});
        QVERIFY(!state.isSelected(QStringLiteral("math")));

        state.toggle(QStringLiteral("history"));
        QCOMPARE(reportedIds(changed), (QStringList{"biology", "history"}));
        QCOMPARE(state.selectedIds(), (QStringList{"biology", "history"}));

        // An id that is neither selected nor in the catalogue changes nothing and sends no signal,
        // so the count stays at two.
        state.toggle(QStringLiteral("unknown"));
        QCOMPARE(changed.size(), 2);
    }

    void customSubjectIsMadeAndSelected()
    {
        SubjectSelectorWidgetState state;
        state.setAllSubjects(catalogue());
        state.setSelectedSubjects({catalogue().at(3)});
        QSignalSpy changed(&state, &SubjectSelectorWidgetState::selectionChanged);

        // A name of spaces only is refused: no subject is made and no selection change is
        // reported.
        QVERIFY(!state.addCustomSubject(QStringLiteral("   "), 0xFF43A047));
        QCOMPARE(changed.size(), 0);
        QVERIFY(state.customSubjects().isEmpty());

        // Given as a signed number, the way QML hands an ARGB colour over.
        QVERIFY(state.addCustomSubject(QStringLiteral(" Robotics "), double(qint32(0xFF43A047))));
        QVERIFY(state.addCustomSubject(QStringLiteral("Debate"), 0xFF5E35B1));
        const QList<Subject> custom = state.customSubjects();
        QCOMPARE(custom.size(), 2);
        // The fake clock stands still between the two additions, so an id built from the time
        // alone would occur twice.
        const qint64 ms = kNow.toMSecsSinceEpoch();
        QCOMPARE(custom.at(0).id, QStringLiteral("custom_%1").arg(ms));
        QCOMPARE(custom.at(1).id, QStringLiteral("custom_%1").arg(ms + 1)); // same moment, own id
        QCOMPARE(custom.at(0).name, QStringLiteral("Robotics"));
        // As a signed 32-bit number this colour arrives as -12345273; it must be stored as the
        // unsigned 4282622023, which is 2^32 more.
        QCOMPARE(custom.at(0).color, qint64(0xFF43A047));
        QCOMPARE(custom.at(0).weight, qint64(1));
        QCOMPARE(custom.at(0).iconName, std::optional<QString>(QStringLiteral("book")));
        QCOMPARE(custom.at(0).createdAt.millisecondsSinceEpoch(), ms);

        // New subjects are selected as they are made, behind math and in the order of creation.
        QCOMPARE(ids(state.selectedSubjects()), (QStringList{"math", custom.at(0).id, custom.at(1).id}));
        QCOMPARE(state.rows().size(), catalogue().size() + 2);
        QCOMPARE(state.rows().last().toMap().value("icon").toString(), QStringLiteral("book"));

        // A custom subject is searched and bulk-deselected like any other.
        state.setSearchText(QStringLiteral("robot"));
        // Only Robotics matches "robot", so Debate, hidden by the search, stays selected.
        state.deselectAllShown();
        QCOMPARE(ids(state.selectedSubjects()), (QStringList{"math", custom.at(1).id}));
    }

    // The selection travels through QML as JSON maps; it must come back as the same subjects, or
    // every hand-back from the owner would look like a change.
    void jsonFormRoundTrips()
    {
        SubjectSelectorWidgetState state;
        state.setAllSubjects(catalogue());
        state.addCustomSubject(QStringLiteral("Robotics"), 0xFFE53935);
        const QVariantList json = state.selectedSubjectsJson();
        QSignalSpy selected(&state, &SubjectSelectorWidgetState::selectedSubjectsChanged);
        state.setSelectedSubjectsJson(json);
        // Handing back an equal list must be silent; a signal here could set the owner and the
        // selector updating each other in turn.
        QCOMPARE(selected.size(), 0);

        // As QML hands the maps back: numbers as floating point.
        QVariantList fromQml = json;
        QVariantMap first = fromQml.first().toMap();
        first.insert("color", double(0xFFE53935));
        first.insert("weight", 1.0);
        // toMap() gave a copy, so the edited map has to be written back into the list.
        fromQml[0] = first;
        state.setSelectedSubjectsJson(fromQml);
        QCOMPARE(selected.size(), 0);

        QVariantList broken = json;
        broken.append(QVariantMap{{"id", "x"}}); // no name: skipped, not thrown
        // Only Robotics was selected, so the list holds one valid entry and the broken one.
        QCOMPARE(SubjectSelectorWidgetState::fromJsonList(broken).size(), 1);
    }

    void iconGlyphs_data()
    {
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("glyph");
        QTest::newRow("functions") << "functions" << "calculate";
        QTest::newRow("language") << "language" << "translate";
        QTest::newRow("biotech") << "biotech" << "science";
        QTest::newRow("own icon") << "account_balance" << "account_balance";
        QTest::newRow("custom") << "book" << "book";
        // A name without a mapping falls back to "book", the same glyph as for no icon at all.
        QTest::newRow("unknown") << "rocket" << "book";
        QTest::newRow("none") << "" << "book";
    }

    void iconGlyphs()
    {
        QFETCH(QString, icon);
        QFETCH(QString, glyph);
        // An empty cell in the table stands for a subject with no icon, passed as nullopt and not
        // as an empty string.
        const std::optional<QString> name = icon.isEmpty() ? std::nullopt : std::optional<QString>(icon);
        QCOMPARE(SubjectSelectorWidgetState::iconGlyph(name), glyph);
    }
};

QTEST_GUILESS_MAIN(TestSubjectSelectorWidget)
#include "tst_subject_selector_widget.moc"
