// Every record through its row and JSON forms, fully filled and with every optional value absent:
// writing what was read gives the same map again, so no value is lost or altered on the way.
#include "classes/event_attachment.h"
#include "classes/event_diary.h"
#include "classes/generated_documents.h"
#include "classes/scholastic_period.h"
#include "classes/subject.h"
#include "classes/timetable.h"
#include "classes/vote.h"
#include "models/ai_chat.h"
#include "models/ai_message.h"
#include "models/kelvra_user.h"
#include "models/student_profile.h"

#include <QTest>

#include <functional>

namespace {

// Hides the record's type behind a function, so one data column can carry every kind of record.
// The written map is made while the rows are built; reread runs later, in the test itself.
struct RoundTrip {
    QVariantMap written;                                    // the record's map form
    std::function<QVariantMap(const QVariantMap &)> reread; // read that form and write it again
};

// The record's type is deduced from the argument and must offer toMap() and a static fromMap().
// The lambda captures nothing, so a row may outlive the local record it was built from.
template <typename Record>
RoundTrip rowTrip(const Record &record)
{
    return {record.toMap(), [](const QVariantMap &map) { return Record::fromMap(map).toMap(); }};
}

// The same trip through toJson() and fromJson(). The two forms get separate rows because they
// store some values differently, such as a flag as 1 in a row and as true in JSON.
template <typename Record>
RoundTrip jsonTrip(const Record &record)
{
    return {record.toJson(), [](const QVariantMap &map) { return Record::fromJson(map).toJson(); }};
}

const QDateTime kDate(QDate(2024, 3, 5), QTime(8, 30));
// The fraction is finer than a millisecond on purpose: a form that keeps whole timestamps must
// bring all of it back, while one that keeps milliseconds would change it.
const CloudTimestamp kStamp(1709651220, 123456000);

// The values are matched to the members by position alone. Several neighbours share a type, so a
// member added or moved in EventDiary can shift values here and still compile.
EventDiary fullEvent()
{
    return {QStringLiteral("1709651220000"), QStringLiteral("homework"), QStringLiteral("Esercizi"), QStringLiteral("p. 12"),
            true, true, kDate, true, true, false, QStringLiteral("latin"), kStamp, true, kStamp, kStamp,
            QStringLiteral("1709000000000"), QStringLiteral("17:30"), 25,
            {{QStringLiteral("https://example.com"), QStringLiteral("Testo")}}};
}

// Sets just the category and the date; every other member stays as the default constructor leaves
// it, so the trip covers what the writers do with untouched members.
EventDiary sparseEvent()
{
    EventDiary e;
    e.category = QStringLiteral("reminder");
    e.date = kDate;
    return e;
}

} // namespace

// The test's data table stores its cells through Qt's meta-type system. The macro specialises a Qt
// template, so it has to stand at global scope, outside the unnamed namespace above.
Q_DECLARE_METATYPE(RoundTrip)

class TstRecordForms : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the test of the same name, which then runs once for each row.
    // The first toMap() or toJson() of a record is therefore called here, not in the test.
    void rereadGivesTheSameForm_data()
    {
        QTest::addColumn<RoundTrip>("trip");

        QTest::newRow("event row, full") << rowTrip(fullEvent());
        QTest::newRow("event row, sparse") << rowTrip(sparseEvent());
        QTest::newRow("event json, full") << jsonTrip(fullEvent());
        QTest::newRow("event json, sparse") << jsonTrip(sparseEvent());

        const EventAttachment attachment{QStringLiteral("4"), QStringLiteral("1709651220000"), QStringLiteral("a.pdf"),
                                         QStringLiteral("a/a.pdf"), QStringLiteral("application/pdf"), 10,
                                         QStringLiteral("users/u/a.pdf"), QStringLiteral("4"), 1, 2, 3};
        QTest::newRow("attachment row, full") << rowTrip(attachment);
        // Read from an empty map, so the record holds nothing but the reader's own defaults, and
        // those have to survive being written and read again.
        QTest::newRow("attachment row, sparse") << rowTrip(EventAttachment::fromMap({}));

        const Vote vote{7, 3, QStringLiteral("scritto"), 7.75, kDate, QStringLiteral("bene"), 15, false};
        // The id, the notes and the weight are absent here. The subject, the category, the grade
        // and the date have values in both records.
        const Vote sparseVote{std::nullopt, 3, QStringLiteral("orale"), 6, kDate, std::nullopt, std::nullopt, true};
        QTest::newRow("grade row, full") << rowTrip(vote);
        QTest::newRow("grade row, sparse") << rowTrip(sparseVote);
        QTest::newRow("grade json, full") << jsonTrip(vote);
        QTest::newRow("grade json, sparse") << jsonTrip(sparseVote);

        // The id is numeric text, which the row form stores as the integer 26 and reads back as
        // text. The colour is 4278255360, above the signed 32-bit range, so a narrower integer on
        // the way would change it.
        const Subject subject{QStringLiteral("26"), QStringLiteral("Robotica"), 0xFF00FF00, 2, QStringLiteral("computer"),
                              kStamp, CloudTimestamp(1709651300, 0)};
        // Just the row form gets the shortened time; the JSON row below takes the subject as it is
        // and so has to keep the full fraction.
        QTest::newRow("subject row") << rowTrip(wholeMilliseconds(subject));
        QTest::newRow("subject json") << jsonTrip(subject);
        Subject temp = subject;
        // This subject makes the JSON trip only. Its row form leaves the id "temp" out, and a row
        // without an id reads back with the id "null".
        temp.id = QStringLiteral("temp");
        temp.iconName.reset();
        QTest::newRow("subject json, not stored") << jsonTrip(temp);

        // The scale is deliberately not decimal10, which the row reader falls back to for a name
        // it doesn't know; a scale lost on the way would otherwise go unnoticed.
        const ScholasticPeriod period{5, QStringLiteral("Trimestre"), kDate, kDate.addDays(90), true, GradeSystem::percentage50};
        QTest::newRow("period row") << rowTrip(period);
        QTest::newRow("period json") << jsonTrip(period);
        ScholasticPeriod newPeriod = period;
        newPeriod.id.reset();
        QTest::newRow("period row, not stored") << rowTrip(newPeriod);

        QTest::newRow("timetable row") << rowTrip(Timetable{1, QStringLiteral("A"), true});
        QTest::newRow("timetable json, no id") << jsonTrip(Timetable{std::nullopt, QStringLiteral("B"), false});
        const TimetableHour cell{1, 7, 3, QStringLiteral("Bianchi"), 2, true, QStringLiteral("4B"),
                                 QStringLiteral("09:00"), QStringLiteral("09:50")};
        const TimetableHour bareCell{1, 1, 1, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt, std::nullopt};
        QTest::newRow("cell row, full") << rowTrip(cell);
        QTest::newRow("cell row, sparse") << rowTrip(bareCell);
        QTest::newRow("cell json") << jsonTrip(cell);

        // The emoji lies outside the basic plane and takes two UTF-16 units, so it also shows that
        // the text is not cut between them.
        const StudentProfile profile{QStringLiteral("p_1"), QStringLiteral("Ada"), QStringLiteral("🐢"), 0xFF112233,
                                     QStringLiteral("middle_school"), false, true, 10, 20, 30, QStringLiteral("p_1")};
        const StudentProfile bareProfile = StudentProfile::fromMap({{QStringLiteral("id"), QStringLiteral("root")}});
        QTest::newRow("profile row, full") << rowTrip(profile);
        QTest::newRow("profile row, sparse") << rowTrip(bareProfile);
        // The remote form has its own pair of functions, which neither helper above calls, so the
        // trip is put together by hand.
        QTest::newRow("profile document, full")
            << RoundTrip{profile.toRemoteMap(),
                         [](const QVariantMap &map) { return StudentProfile::fromRemoteMap(map).toRemoteMap(); }};
        // A document of the profile "root" always reads as the root: the sparse one is another profile's.
        QTest::newRow("profile document, sparse")
            << RoundTrip{StudentProfile::fromMap({{QStringLiteral("id"), QStringLiteral("p_1")}}).toRemoteMap(),
                         [](const QVariantMap &map) { return StudentProfile::fromRemoteMap(map).toRemoteMap(); }};

        // The third value is false here and absent in the sparse user, so an optional flag that is
        // set to false must stay distinct from one that was never set.
        const KelvraUser user{QStringLiteral("uid"), 12, false, kStamp, CloudTimestamp(1600000000, 0),
                              QStringLiteral("ja"), QStringLiteral("Ken"), QStringLiteral("university"),
                              QStringList{QStringLiteral("math")}, true, true, kStamp};
        const KelvraUser bareUser{QStringLiteral("uid"), 0, std::nullopt, kStamp, kStamp, QStringLiteral("en"),
                                  std::nullopt, std::nullopt, std::nullopt, std::nullopt, false, std::nullopt};
        QTest::newRow("user, full") << jsonTrip(user);
        QTest::newRow("user, sparse") << jsonTrip(bareUser);

        const AiChat chat{QStringLiteral("c1"), QStringLiteral("uid"), QStringLiteral("Chat"), QStringLiteral("3"),
                          QStringLiteral("1709651220000"), kStamp, kStamp, QStringLiteral("ok"), 2};
        QTest::newRow("chat, full") << jsonTrip(chat);
        QTest::newRow("chat, sparse") << jsonTrip(AiChat{std::nullopt, QStringLiteral("uid"), QStringLiteral("Chat"),
                                                         std::nullopt, std::nullopt, kStamp, kStamp, std::nullopt, 0});
        // One message serves both rows. jsonTrip writes the map at once, so filling in the message
        // afterwards doesn't reach the sparse row already added.
        AiMessage message;
        message.chatId = QStringLiteral("c1");
        message.createdAt = kStamp;
        QTest::newRow("message, sparse") << jsonTrip(message);
        message.id = QStringLiteral("m1");
        message.imageUrls = {QStringLiteral("a"), QStringLiteral("b")};
        // Text and a number side by side: each metadata value has to keep its own type, so 2 must
        // not come back as "2".
        message.metadata = {{QStringLiteral("relatedResultId"), QStringLiteral("r")}, {QStringLiteral("n"), 2}};
        QTest::newRow("message, full") << jsonTrip(message);

        LearningMaterials materials;
        materials.title = QStringLiteral("Title");
        materials.flashcards = {{QStringLiteral("q"), QStringLiteral("a")}};
        QTest::newRow("materials without a mind map") << rowTrip(materials);
        // The leaf sits inside the root branch below, so writing and reading must both descend
        // more than one level. Between them, the two branches also cover an empty list in each
        // position.
        MindMapBranch leaf{QStringLiteral("leaf"), {{QStringLiteral("c"), {0}}}, {}};
        materials.mindMap = MindMap{QStringLiteral("centre"), {MindMapBranch{QStringLiteral("root"), {}, {leaf}}}};
        QTest::newRow("materials with a mind map") << rowTrip(materials);
        QTest::newRow("solution") << rowTrip(ExerciseSolution{QStringLiteral("i"),
                                                              {{1, QStringLiteral("d"), QStringLiteral("x=1")}}, QStringLiteral("c")});
    }
    void rereadGivesTheSameForm()
    {
        QFETCH(RoundTrip, trip);
        // Compares the maps and not the records, so a record type needs no equality of its own to
        // be listed above. A key that appears, disappears or changes its value on the second
        // writing fails the row.
        QCOMPARE(trip.reread(trip.written), trip.written);
    }

private:
    // Subject rows keep times in milliseconds; a finer part cannot survive the row.
    static Subject wholeMilliseconds(Subject subject)
    {
        // Cuts the time to the milliseconds a row can hold. updatedAt is left alone because the
        // subject above gives it whole seconds; a finer value there would need the same step.
        subject.createdAt = CloudTimestamp::fromMillisecondsSinceEpoch(subject.createdAt.millisecondsSinceEpoch());
        return subject;
    }
};

QTEST_GUILESS_MAIN(TstRecordForms)
#include "tst_record_forms.moc"
