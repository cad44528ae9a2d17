// Student profiles, the cloud user record, AI chats and messages and the companion-app links:
// their map forms and how tolerant their readers are.
#include "models/ai_chat.h"
#include "models/ai_message.h"
#include "models/kelvra_user.h"
#include "models/student_profile.h"
#include "models/subject_app_link.h"
#include "platform/clock/clock.h"
#include "utils/value_readers.h"

#include <QTest>

using quillora::platform::Clock;
using quillora::platform::FakeClock;

namespace {

// A date-time without a zone is local time, so its milliseconds depend on the machine. Expected
// values therefore come from this constant and are never written out as numbers.
const QDateTime kNow(QDate(2024, 3, 5), QTime(10, 0));

// The values are positional and must follow the member order of StudentProfile: the false is
// isLegacyRoot and the true is setupComplete. The colour needs 64 bits, because 0xFF3366CC is
// 4281558732 and a signed 32-bit integer ends at 2147483647. Both trailing optionals stay unset,
// so the tests can see how the two map forms treat a missing value.
StudentProfile sampleProfile()
{
    return {QStringLiteral("p_1709651220000"), QStringLiteral("Giulia"), QStringLiteral("🦊"), 0xFF3366CC,
            QStringLiteral("high_school"), false, true, 1709651220000, 1709651230000, std::nullopt, std::nullopt};
}

} // namespace

class TstProfileUserRecords : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test and again before each data row, so every row starts with
    // a fresh fake clock. Readers that fall back to the current time then give exactly kNow.
    void init()
    {
        Clock::setInstance(std::make_unique<FakeClock>(kNow));
    }
    // Runs after each test or row, also after a failed one, so the fake clock does not outlive the
    // test that used it.
    void cleanup()
    {
        Clock::setInstance(nullptr);
    }

    // The registry row is the local form of a profile. It keeps a key for every member, even an
    // unset one, and writes flags as numbers.
    void profileRegistryRow()
    {
        const StudentProfile p = sampleProfile();
        const QVariantMap row = p.toMap();
        // One entry for each of the eleven values in sampleProfile, so the two unset optionals are
        // present as nulls and not left out.
        QCOMPARE(row.size(), 11);
        QCOMPARE(row.value(QStringLiteral("setupComplete")), QVariant(1));
        QVERIFY(record_values::isNull(row.value(QStringLiteral("remoteId"))));
        // The maps are compared and not the objects, because two profiles are equal as soon as
        // their ids match. Comparing objects would pass even if the reader lost the name or the
        // colour.
        QCOMPARE(StudentProfile::fromMap(row).toMap(), row);

        // A row with little more than an id is still readable: the name becomes empty, the colour
        // the default grey, and the creation time 0. Unlike the user record and the chats, a
        // profile does not take the current time for a missing one.
        const StudentProfile sparse = StudentProfile::fromMap({{QStringLiteral("id"), QStringLiteral("root")},
                                                               {QStringLiteral("isLegacyRoot"), qlonglong(1)}});
        QCOMPARE(sparse.name, QString());
        QCOMPARE(sparse.colorValue, qint64(0xFF7E8B9A));
        QVERIFY(sparse.isLegacyRoot);
        QCOMPARE(sparse.createdAt, qint64(0));
        // The id is the exception to the tolerance: a number there is not turned into text but
        // rejected.
        QVERIFY_THROWS_EXCEPTION(RecordFormatError, StudentProfile::fromMap({{QStringLiteral("id"), 5}}));
    }

    void dbFileName()
    {
        StudentProfile root = sampleProfile();
        // An id that appears nowhere in the expected file name shows that the flag alone decides.
        // With isLegacyRoot set, the id is ignored and the name is the fixed school.db.
        root.id = QStringLiteral("whatever");
        root.isLegacyRoot = true;
        QCOMPARE(root.dbFileName(), QStringLiteral("school.db"));
        // Any other profile gets its id inside the name, so a changed id would point to a
        // different database file.
        QCOMPARE(sampleProfile().dbFileName(), QStringLiteral("school_p_1709651220000.db"));
    }

    void remoteDocumentColours_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<qint64>("expected");
        // Zero is a readable number but counts as no colour, so it gives the same default as a
        // missing key.
        QTest::newRow("zero") << QVariant(0) << qint64(0xFF7E8B9A);
        // Text is not parsed as a colour, even when it holds a well-formed hexadecimal number.
        QTest::newRow("text") << QVariant(QStringLiteral("0xFF112233")) << qint64(0xFF7E8B9A);
        QTest::newRow("missing") << QVariant() << qint64(0xFF7E8B9A);
        // The fraction is cut off, not rounded: 4281558681.9 gives 4281558681, while rounding
        // would give 4281558682.
        QTest::newRow("floating") << QVariant(4281558681.9) << qint64(4281558681);
        QTest::newRow("integer") << QVariant(qlonglong(4281558681)) << qint64(4281558681);
    }
    void remoteDocumentColours()
    {
        QFETCH(QVariant, stored);
        QFETCH(qint64, expected);
        QVariantMap document{{QStringLiteral("id"), QStringLiteral("p_1")}};
        // An invalid QVariant stands for a document without the key. Inserting it would test a key
        // with an empty value instead.
        if (stored.isValid())
            document.insert(QStringLiteral("colorValue"), stored);
        QCOMPARE(StudentProfile::fromRemoteMap(document).colorValue, expected);
    }

    void remoteDocument()
    {
        const StudentProfile p = sampleProfile();
        const QVariantMap document = p.toRemoteMap();
        // The local remoteId is unset here, yet the document carries one: it is filled from the
        // profile's own id.
        QCOMPARE(document.value(QStringLiteral("remoteId")), QVariant(p.id));
        // An unset deletion time is left out of the document altogether, whereas the registry row
        // keeps null entries for unset members.
        QVERIFY(!document.contains(QStringLiteral("deletedAt")));
        QCOMPARE(document.value(QStringLiteral("setupComplete")), QVariant(true));
        const StudentProfile back = StudentProfile::fromRemoteMap(document);
        QCOMPARE(back.toMap().value(QStringLiteral("createdAt")), p.toMap().value(QStringLiteral("createdAt")));
        // Reading the document back sets remoteId, so a profile that made the trip differs from
        // the original in this member.
        QCOMPARE(back.remoteId, p.id);

        // Only the boolean true counts in a document; 1 does.
        const StudentProfile numeric = StudentProfile::fromRemoteMap(
            {{QStringLiteral("remoteId"), QStringLiteral("p_2")}, {QStringLiteral("isLegacyRoot"), 1},
             {QStringLiteral("updatedAt"), QStringLiteral("soon")}, {QStringLiteral("deletedAt"), QVariant::fromValue(nullptr)}});
        // The document has no "id" key, so the id is taken from "remoteId".
        QCOMPARE(numeric.id, QStringLiteral("p_2"));
        QVERIFY(!numeric.isLegacyRoot);
        // Text that is no time reads as 0 and does not make the whole document unreadable.
        QCOMPARE(numeric.updatedAt, qint64(0));
        // An explicit null means not deleted, the same as a missing key.
        QVERIFY(!numeric.deletedAt.has_value());
        QCOMPARE(numeric.remoteId, QStringLiteral("p_2"));

        // Merged documents carry server timestamps: they read as their milliseconds.
        const StudentProfile stamped = StudentProfile::fromRemoteMap(
            {{QStringLiteral("id"), QStringLiteral("p_3")},
             {QStringLiteral("updatedAt"), QVariant::fromValue(CloudTimestamp::fromMillisecondsSinceEpoch(1709651239999))},
             {QStringLiteral("deletedAt"), QVariant::fromValue(CloudTimestamp::fromMillisecondsSinceEpoch(1709651240000))}});
        QCOMPARE(stamped.updatedAt, qint64(1709651239999));
        QCOMPARE(stamped.deletedAt, qint64(1709651240000));
    }

    // copyWith replaces the members named in its argument and takes the rest from the original, as
    // the unchanged emoji and school level show.
    void profileCopyWithAndEquality()
    {
        const StudentProfile p = sampleProfile();
        const StudentProfile renamed = p.copyWith({.name = QStringLiteral("Giulia R."), .updatedAt = 5});
        QCOMPARE(renamed.name, QStringLiteral("Giulia R."));
        QCOMPARE(renamed.updatedAt, qint64(5));
        QCOMPARE(renamed.avatarEmoji, p.avatarEmoji);
        QCOMPARE(renamed.schoolLevel, p.schoolLevel);
        // Compared as maps for the same reason as in profileRegistryRow: object equality would
        // hide a member lost in copying.
        QCOMPARE(p.copyWith({}).toMap(), p.toMap());
        // Equal by id alone.
        QCOMPARE(renamed, p);
        // Equal objects must have equal hashes, or a QSet or QHash could hold the same profile
        // twice. As equality looks at the id alone, the hash may not depend on the name or the
        // update time.
        QCOMPARE(qHash(renamed), qHash(p));
        QCOMPARE(p.toString(), QStringLiteral("StudentProfile(id: p_1709651220000, name: Giulia, isLegacyRoot: false)"));
    }

    void userRecord()
    {
        // The count arrives as the floating number 3.0 and must still read as the integer 3.
        const KelvraUser sparse = KelvraUser::fromJson({{QStringLiteral("id"), QStringLiteral("uid1")},
                                                        {QStringLiteral("userAppLang"), QStringLiteral("it")},
                                                        {QStringLiteral("numberOfAccesses"), 3.0}});
        // Missing times become the current time of the clock, which is why this can be compared
        // exactly with kNow.
        QCOMPARE(sparse.lastUpdate, CloudTimestamp::fromDate(kNow));
        QCOMPARE(sparse.creationDate, CloudTimestamp::fromDate(kNow));
        QVERIFY(!sparse.hasCompletedOnboarding);
        QCOMPARE(sparse.numberOfAccesses, qint64(3));
        // No selection is kept apart from an empty selection, so the optional must stay unset when
        // the key is missing.
        QVERIFY(!sparse.selectedSubjectIds.has_value());

        KelvraUser full = sparse;
        full.rated = true;
        full.userName = QStringLiteral("Giulia");
        full.selectedSubjectIds = QStringList{QStringLiteral("math"), QStringLiteral("latin")};
        full.wantsAI = false;
        full.hasCompletedOnboarding = true;
        // The arguments are seconds and nanoseconds, so this moment lies 1 microsecond after the
        // full second. A round trip through milliseconds would lose it.
        full.onboardingCompletedAt = CloudTimestamp(1709651220, 1000);
        const QVariantMap json = full.toJson();
        // All twelve keys are written, with null for a member that was never set, such as the
        // school level checked next.
        QCOMPARE(json.size(), 12);
        QVERIFY(record_values::isNull(json.value(QStringLiteral("schoolLevel"))));
        QCOMPARE(KelvraUser::fromJson(json), full);
    }

    // Each row spoils one key of a document that is otherwise valid, so the exception can only
    // come from that key. A subject list is rejected as a whole for one wrong element.
    void userRecordRejectsWrongTypes_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::newRow("rated as text") << QStringLiteral("rated") << QVariant(QStringLiteral("yes"));
        QTest::newRow("subject id that is a number") << QStringLiteral("selectedSubjectIds") << QVariant(QVariantList{1});
        QTest::newRow("missing language") << QStringLiteral("userAppLang") << QVariant();
    }
    void userRecordRejectsWrongTypes()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QVariantMap json{{QStringLiteral("id"), QStringLiteral("uid1")}, {QStringLiteral("userAppLang"), QStringLiteral("en")}};
        // A row without a value removes the key. That matters for the language, which the base
        // document contains and the reader requires.
        if (value.isValid())
            json.insert(key, value);
        else
            json.remove(key);
        QVERIFY_THROWS_EXCEPTION(RecordFormatError, KelvraUser::fromJson(json));
    }

    void chatTimestamps_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<qint64>("expectedMicros");
        // A full minute in UTC, 1709647620000 ms, so dividing by 1000 in the first row loses
        // nothing.
        const qint64 moment = QDateTime(QDate(2024, 3, 5), QTime(14, 7), Qt::UTC).toMSecsSinceEpoch();
        // Taken from kNow and not from the clock, because Qt Test calls a data function before
        // init() has installed the fake clock.
        const qint64 now = kNow.toMSecsSinceEpoch() * 1000;
        // The 500 nanoseconds are less than one microsecond and are dropped, so the expected value
        // is exactly 1709647620000000.
        QTest::newRow("cloud timestamp") << QVariant::fromValue(CloudTimestamp(moment / 1000, 500)) << moment * 1000;
        // The last of the six decimals is one microsecond, which a QDateTime could not hold
        // because it stops at milliseconds.
        QTest::newRow("ISO text") << QVariant(QStringLiteral("2024-03-05T14:07:00.000001Z")) << moment * 1000 + 1;
        QTest::newRow("milliseconds") << QVariant(qlonglong(moment)) << moment * 1000;
        QTest::newRow("missing") << QVariant() << now;
        QTest::newRow("text that is no date") << QVariant(QStringLiteral("ieri")) << now;
        // The same moment as in the integer row, but as a double it is not accepted as a time and
        // falls back to the current one.
        QTest::newRow("floating number") << QVariant(double(moment)) << now;
    }
    void chatTimestamps()
    {
        QFETCH(QVariant, stored);
        QFETCH(qint64, expectedMicros);
        QCOMPARE(AiChat::timestampFromJson(stored).microsecondsSinceEpoch(), expectedMicros);
    }

    void chatForms()
    {
        const AiChat chat = AiChat::fromJson({{QStringLiteral("userId"), QStringLiteral("uid1")},
                                              {QStringLiteral("title"), QStringLiteral("Derivate")},
                                              {QStringLiteral("subjectId"), QStringLiteral("1")},
                                              {QStringLiteral("messageCount"), 4.0}});
        QCOMPARE(chat.messageCount, qint64(4));
        QVERIFY(!chat.id.has_value());
        // A chat without an id survives the round trip unchanged, so the missing id does not come
        // back as an empty text.
        QCOMPARE(AiChat::fromJson(chat.toJson()), chat);
        QCOMPARE(chat.toJson().size(), 9);
        const AiChat renamed = chat.copyWith({.id = QStringLiteral("c1"), .title = QStringLiteral("Integrali")});
        QCOMPARE(renamed.id, QStringLiteral("c1"));
        QCOMPARE(renamed.title, QStringLiteral("Integrali"));
        QCOMPARE(renamed.updatedAt, chat.updatedAt);
        // An empty argument keeps the id. AiMessage::copyWith works differently: there the id
        // passed in is taken as it is, and passing none clears it.
        QCOMPARE(renamed.copyWith({}).id, QStringLiteral("c1"));
        // A user id alone is not enough for a chat, in contrast to messages, whose reader fills in
        // nearly everything.
        QVERIFY_THROWS_EXCEPTION(RecordFormatError, AiChat::fromJson({{QStringLiteral("userId"), QStringLiteral("u")}}));
    }

    void messageNormalisation()
    {
        // An older layout: "responseType" and a top-level result id.
        const AiMessage old = AiMessage::fromJson({{QStringLiteral("chatId"), 12},
                                                   {QStringLiteral("responseType"), QStringLiteral("materials")},
                                                   {QStringLiteral("relatedResultId"), QStringLiteral("r1")}});
        // With no "type" key, the value of "responseType" is used, and the top-level result id
        // moves into the metadata.
        QCOMPARE(old.type, QStringLiteral("materials"));
        QCOMPARE(old.metadata, QVariantMap({{QStringLiteral("relatedResultId"), QStringLiteral("r1")}}));
        // A numeric chat id is turned into text, so 12 becomes "12". A profile id of the wrong
        // type is rejected instead.
        QCOMPARE(old.chatId, QStringLiteral("12"));
        QCOMPARE(old.sender, QStringLiteral("user"));
        QCOMPARE(old.content, QString());
        QVERIFY(old.imageUrls.isEmpty());

        // A result id next to metadata that lacks it is added; one already there is kept.
        const AiMessage added = AiMessage::fromJson({{QStringLiteral("type"), QStringLiteral("text")},
                                                     {QStringLiteral("relatedResultId"), QStringLiteral("r2")},
                                                     {QStringLiteral("metadata"), QVariantMap{{QStringLiteral("k"), 1}}}});
        QCOMPARE(added.metadata.value(QStringLiteral("relatedResultId")), QVariant(QStringLiteral("r2")));
        QCOMPARE(added.metadata.value(QStringLiteral("k")), QVariant(1));
        const AiMessage kept = AiMessage::fromJson(
            {{QStringLiteral("relatedResultId"), QStringLiteral("r3")},
             {QStringLiteral("metadata"), QVariantMap{{QStringLiteral("relatedResultId"), QStringLiteral("inner")}}}});
        QCOMPARE(kept.metadata.value(QStringLiteral("relatedResultId")), QVariant(QStringLiteral("inner")));
        QCOMPARE(kept.type, QStringLiteral("text"));
        // Also in the older layout: the outer id never replaces the message's own.
        const AiMessage keptOld = AiMessage::fromJson(
            {{QStringLiteral("responseType"), QStringLiteral("summary")},
             {QStringLiteral("relatedResultId"), QStringLiteral("outer")},
             {QStringLiteral("metadata"), QVariantMap{{QStringLiteral("relatedResultId"), QStringLiteral("own")}}}});
        QCOMPARE(keptOld.type, QStringLiteral("summary"));
        QCOMPARE(keptOld.metadata, QVariantMap({{QStringLiteral("relatedResultId"), QStringLiteral("own")}}));

        // Number keys become their decimal text; metadata that is no map reads as empty.
        const QMap<int, QVariant> numeric{{1, QStringLiteral("a")}, {20, true}};
        const AiMessage keyed = AiMessage::fromJson({{QStringLiteral("metadata"), QVariant::fromValue(numeric)}});
        QCOMPARE(keyed.metadata, QVariantMap({{QStringLiteral("1"), QStringLiteral("a")}, {QStringLiteral("20"), true}}));
        QVERIFY(AiMessage::fromJson({{QStringLiteral("metadata"), QStringLiteral("x")}}).metadata.isEmpty());

        // One element that is no text rejects the whole message. The list is not silently
        // shortened, although wrong metadata is tolerated.
        QVERIFY_THROWS_EXCEPTION(RecordFormatError,
                                 AiMessage::fromJson({{QStringLiteral("imageUrls"), QVariantList{QStringLiteral("a"), 2}}}));
    }

    void messageRoundTripAndCopy()
    {
        AiMessage m;
        m.id = QStringLiteral("m1");
        m.chatId = QStringLiteral("c1");
        m.content = QStringLiteral("Ciao");
        m.sender = QStringLiteral("ai");
        m.imageUrls = {QStringLiteral("https://example.com/1.jpg")};
        m.createdAt = CloudTimestamp(1709651220, 42);
        m.metadata = {{QStringLiteral("relatedResultId"), QStringLiteral("r9")}};
        // One key for each member: the seven set above and the type, which keeps its default.
        QCOMPARE(m.toJson().size(), 8);
        QCOMPARE(AiMessage::fromJson(m.toJson()), m);
        // The argument is the new id itself, so nullopt removes the old one while the content and
        // the other members stay.
        QVERIFY(!m.copyWith(std::nullopt).id.has_value());
        QCOMPARE(m.copyWith(QStringLiteral("m2")).content, m.content);
    }

    void storeUrl_data()
    {
        QTest::addColumn<QVariant>("storeId");
        QTest::addColumn<QString>("url"); // null = none
        QTest::newRow("digits") << QVariant(QStringLiteral("123456789")) << QStringLiteral("https://apps.apple.com/app/id123456789");
        QTest::newRow("absent") << QVariant() << QString();
        QTest::newRow("empty") << QVariant(QString(QLatin1String(""))) << QString();
        // The store id becomes part of a web address, so a value with any character other than a
        // digit gives no link at all. It is not shortened to its leading digits.
        QTest::newRow("path injection") << QVariant(QStringLiteral("123/../../evil")) << QString();
        QTest::newRow("query") << QVariant(QStringLiteral("123?x=1")) << QString();
        QTest::newRow("blank around digits") << QVariant(QStringLiteral(" 123")) << QString();
        // In many regular expressions the end anchor also matches before a last newline, so a
        // check written with "$" would accept this value.
        QTest::newRow("a final newline") << QVariant(QStringLiteral("123\n")) << QString();
    }
    void storeUrl()
    {
        QFETCH(QVariant, storeId);
        QFETCH(QString, url);
        const SubjectAppLink link{QStringLiteral("math"), QStringLiteral("App"),
                                  storeId.isValid() ? std::optional<QString>(storeId.toString()) : std::nullopt, std::nullopt};
        // A null QString in the data means that no address is expected, so the presence of the
        // link is compared before its text.
        QCOMPARE(link.storeUrl().has_value(), !url.isNull());
        if (link.storeUrl())
            QCOMPARE(*link.storeUrl(), url);
    }

    void builtInTable()
    {
        QCOMPARE(SubjectAppLinks::builtIn().size(), 14);
        for (const SubjectAppLink &link : SubjectAppLinks::builtIn()) {
            QVERIFY(!link.appName.isEmpty());
            // An address exists only for a store id made of digits, so this also checks the form
            // of each id in the table.
            QVERIFY(link.storeUrl().has_value());
        }
    }

    void parseOverrides_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("json list") << QStringLiteral("[{\"math\":{}}]") << 0;
        QTest::newRow("not json") << QStringLiteral("{math:") << 0;
        // An entry that is not a map is skipped alone, while an empty map counts as a valid
        // override. Of the two entries, "latin" remains.
        QTest::newRow("value not a map skipped") << QStringLiteral("{\"math\":true,\"latin\":{}}") << 1;
        QTest::newRow("blank key skipped") << QStringLiteral("{\"  \":{\"name\":\"X\"}}") << 0;
        // Here the entry is a map, but one of its members has the wrong type. That discards the
        // whole text, including the valid "latin" entry, so the count is 0 and not 1.
        QTest::newRow("member of wrong type") << QStringLiteral("{\"math\":{\"ios\":123},\"latin\":{}}") << 0;
    }
    void parseOverrides()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QCOMPARE(SubjectAppLinks::parseOverrides(text).size(), count);
    }

    void overridesOverBuiltInEntries()
    {
        // The expected store id and package come from the table itself, so the test still holds
        // when the built-in values change.
        const SubjectAppLink builtInMath = SubjectAppLinks::builtIn().value(QStringLiteral("math"));
        // The blanks around the "math" key are trimmed as well: the result is looked up below
        // without them.
        const auto links = SubjectAppLinks::parseOverrides(QStringLiteral(
            "{\" math \":{\"ios\":\"  \",\"name\":\" Algebra Pro \"},"
            "\"physics\":{\"enabled\":false,\"name\":\"Still off\"},"
            "\"robotics\":{\"ios\":\"987\"},"
            "\"chemistry\":{\"enabled\":\"no\",\"android\":\"org.example.chem\"}}"));
        QCOMPARE(links.size(), 4);
        // Blank "ios" keeps the built-in store id; the name is trimmed.
        QCOMPARE(links.value(QStringLiteral("math")),
                 (SubjectAppLink{QStringLiteral("math"), QStringLiteral("Algebra Pro"), builtInMath.appStoreId,
                                 builtInMath.androidPackage}));
        // Switched off: an empty name even when one is given.
        QCOMPARE(links.value(QStringLiteral("physics")),
                 (SubjectAppLink{QStringLiteral("physics"), QString(), std::nullopt, std::nullopt}));
        // Not built in: a new link without a name.
        QCOMPARE(links.value(QStringLiteral("robotics")),
                 (SubjectAppLink{QStringLiteral("robotics"), QString(), QStringLiteral("987"), std::nullopt}));
        // Only the boolean false switches off.
        QCOMPARE(links.value(QStringLiteral("chemistry")).androidPackage, QStringLiteral("org.example.chem"));
        // The override gives no name, so the built-in one stays. Only the members that an override
        // really supplies are replaced.
        QVERIFY(!links.value(QStringLiteral("chemistry")).appName.isEmpty());
    }
};

// Needs only a core application object, so the test runs without a display.
QTEST_GUILESS_MAIN(TstProfileUserRecords)
#include "tst_profile_user_records.moc"
