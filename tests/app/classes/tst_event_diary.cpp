// Diary event records: links, attachments, category configuration and the event's row and JSON
// forms as the local store and the cloud sync use them.
#include "app_localizations.h"
#include "classes/event_attachment.h"
#include "classes/event_diary.h"
#include "classes/event_link.h"
#include "utils/value_readers.h"

#include <QTest>

namespace {

// An event with most fields set, shared by the row, JSON and copy tests. The id is numeric text
// because the row stores it as an integer, and the links cover both a titled and an untitled one.
// The reminder, reactions and organizer stay unset, which eventRowForm relies on.
EventDiary sampleEvent()
{
    EventDiary e;
    e.id = QStringLiteral("1709651220000");
    e.category = QStringLiteral("test");
    e.title = QStringLiteral("Verifica di fisica");
    e.notes = QStringLiteral("cap. 3");
    e.hasTutorAiDocuments = true;
    e.date = QDateTime(QDate(2024, 3, 5), QTime(8, 30));
    e.done = false;
    e.scheduled = true;
    e.important = true;
    e.subjectId = QStringLiteral("physics");
    e.localNotification = CloudTimestamp::fromDate(QDateTime(QDate(2024, 3, 4), QTime(18, 0)));
    e.localNotificationActive = true;
    e.linkedEventId = QStringLiteral("1709000000000");
    e.notificationTime = QStringLiteral("18:00");
    e.duration = 45;
    e.links = {{QStringLiteral("https://example.com/a"), QStringLiteral("Notes")},
               {QStringLiteral("mailto:prof@example.com"), std::nullopt}};
    return e;
}

} // namespace

// Qt Test runs each private slot as a test; a slot ending in _data fills the table whose rows its
// namesake then runs through, one at a time.
class TstEventDiary : public QObject {
    Q_OBJECT

private slots:
    // The rows fix the order of treatment: blanks around the text go, a missing scheme becomes
    // https, the host must contain a dot, and what remains is percent-encoded where needed. Mail
    // and phone addresses skip the host check.
    void normalizeUrl_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected"); // null = refused
        QTest::newRow("bare host with blanks") << QStringLiteral(" example.com ") << QStringLiteral("https://example.com");
        QTest::newRow("host and path") << QStringLiteral("www.example.org/x?y=1") << QStringLiteral("https://www.example.org/x?y=1");
        QTest::newRow("secure as typed") << QStringLiteral("https://example.com/") << QStringLiteral("https://example.com/");
        QTest::newRow("other scheme as typed") << QStringLiteral("ftp://files.example.org/pub") << QStringLiteral("ftp://files.example.org/pub");
        // No dot in the host, so it is refused; typing a scheme does not help, as the next row
        // shows.
        QTest::newRow("localhost") << QStringLiteral("localhost") << QString();
        QTest::newRow("scheme without dotted host") << QStringLiteral("http://intranet/") << QString();
        // Accepted even with nothing after the colon.
        QTest::newRow("mailto unchecked") << QStringLiteral("mailto:") << QStringLiteral("mailto:");
        // The blanks around it go, but no https is put in front.
        QTest::newRow("tel") << QStringLiteral(" tel:+39061234 ") << QStringLiteral("tel:+39061234");
        // Only the lower-case prefix gets the unchecked treatment.
        QTest::newRow("upper-case MAILTO is not the mail scheme") << QStringLiteral("MAILTO:x") << QString();
        QTest::newRow("blank") << QStringLiteral("   ") << QString();
        QTest::newRow("space in host") << QStringLiteral("exa mple.com") << QString();
        // Stored in the form it opens with.
        QTest::newRow("space in path") << QStringLiteral("example.com/my notes") << QStringLiteral("https://example.com/my%20notes");
        // A character that may not stand in a URL is escaped rather than refused: the bar becomes
        // %7C and the rest stays as typed.
        QTest::newRow("bar in query") << QStringLiteral("https://example.com/?a|b") << QStringLiteral("https://example.com/?a%7Cb");
        // A percent sign with no two hex digits after it is taken literally and becomes %25.
        QTest::newRow("stray percent") << QStringLiteral("example.com/100%") << QStringLiteral("https://example.com/100%25");
        // The repair of a stray percent stops at the host: %zz is no valid escape, and there the
        // whole address is refused.
        QTest::newRow("bad escape in host") << QStringLiteral("https://exa%zzmple.com") << QString();
    }
    void normalizeUrl()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        const auto url = EventLink::normalizeUrl(typed);
        // Refusal is carried by a null QString, not an empty one, so a row that expects a refusal
        // must use QString().
        QCOMPARE(url.has_value(), !expected.isNull());
        if (url)
            QCOMPARE(*url, expected);
    }

    // The title column is a QVariant so that a row can tell a missing title (invalid) from a blank
    // one, which is still text.
    void displayUrlAndLabel_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QVariant>("title");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("label");
        QTest::newRow("www host with slash") << QStringLiteral("https://www.example.com/") << QVariant()
                                             << QStringLiteral("example.com") << QStringLiteral("example.com");
        // A title of blanks counts as none, so the label falls back to the display form; the slash
        // inside the address stays.
        QTest::newRow("only the last slash goes") << QStringLiteral("http://example.com/docs/") << QVariant(QStringLiteral("   "))
                                                  << QStringLiteral("example.com/docs") << QStringLiteral("example.com/docs");
        // The title wins over the address and is trimmed.
        QTest::newRow("titled") << QStringLiteral("https://example.com") << QVariant(QStringLiteral("  Slides "))
                                << QStringLiteral("example.com") << QStringLiteral("Slides");
        // A mail address keeps its scheme, since there is no web prefix to drop.
        QTest::newRow("mail") << QStringLiteral("mailto:a@b.it") << QVariant() << QStringLiteral("mailto:a@b.it")
                              << QStringLiteral("mailto:a@b.it");
    }
    void displayUrlAndLabel()
    {
        QFETCH(QString, url);
        QFETCH(QVariant, title);
        QFETCH(QString, display);
        QFETCH(QString, label);
        // An invalid variant becomes an absent title; toString() alone would turn it into an empty
        // one.
        const EventLink link{url, title.isValid() ? std::optional<QString>(title.toString()) : std::nullopt};
        QCOMPARE(link.displayUrl(), display);
        QCOMPARE(link.label(), label);
    }

    // toJson trims the title and leaves out the key when nothing remains, so a reader never meets
    // a blank title. An empty list encodes to no value rather than to "[]".
    void linkJsonDropsBlankTitle()
    {
        QCOMPARE(EventLink({QStringLiteral("https://a.it"), QStringLiteral("  ")}).toJson(),
                 QVariantMap({{QStringLiteral("url"), QStringLiteral("https://a.it")}}));
        QCOMPARE(EventLink({QStringLiteral("https://a.it"), QStringLiteral(" T ")}).toJson().value(QStringLiteral("title")),
                 QVariant(QStringLiteral("T")));
        QVERIFY(!EventLink::encodeList({}).has_value());
    }

    // Unreadable stored values give an empty list instead of an exception, so one bad column
    // cannot make the whole event unreadable. Both JSON text and an already decoded list are
    // accepted.
    void decodeList_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("count");
        QTest::newRow("null") << QVariant() << 0;
        QTest::newRow("empty text") << QVariant(QStringLiteral("  ")) << 0;
        QTest::newRow("not json") << QVariant(QStringLiteral("[{url:")) << 0;
        // One link object on its own is not taken for a list of one.
        QTest::newRow("json object") << QVariant(QStringLiteral("{\"url\":\"https://a.it\"}")) << 0;
        QTest::newRow("json numbers") << QVariant(QStringLiteral("[1,2]")) << 0;
        QTest::newRow("a number") << QVariant(5) << 0;
        QTest::newRow("list value") << QVariant(QVariantList{QVariantMap{{QStringLiteral("url"), QStringLiteral("https://a.it")}}}) << 1;
        // Of four entries one survives: the first has an empty url, the second is a number, and
        // the last has no url. The numeric title does not disqualify the third.
        QTest::newRow("mixed") << QVariant(QStringLiteral("[{\"url\":\"\"},7,{\"url\":\"https://b.it\",\"title\":12},{\"title\":\"x\"}]")) << 1;
    }
    void decodeList()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, count);
        QCOMPARE(EventLink::decodeList(stored).size(), count);
    }

    // Dropping the entry with the empty url must not disturb the order of the rest, and the
    // numeric title 12 has to arrive as the text "12".
    void decodeListKeepsOrderAndMakesTitlesText()
    {
        const auto links = EventLink::decodeList(
            QStringLiteral("[{\"url\":\"\"},{\"url\":\"https://b.it\",\"title\":12},{\"url\":\"https://c.it\"}]"));
        QCOMPARE(links.size(), 2);
        QCOMPARE(links[0], EventLink({QStringLiteral("https://b.it"), QStringLiteral("12")}));
        QCOMPARE(links[1], EventLink({QStringLiteral("https://c.it"), std::nullopt}));
        // What encodeList writes, decodeList reads back.
        const QList<EventLink> original = sampleEvent().links;
        // The encoded value may be dereferenced here because the sample has two links; an empty
        // list would give no value.
        QCOMPARE(EventLink::decodeList(*EventLink::encodeList(original)), original);
    }

    // The row holds plain column values: numeric text ids become integers, times become
    // milliseconds since the epoch and flags become 1 or 0.
    void eventRowForm()
    {
        const EventDiary e = sampleEvent();
        const QVariantMap row = e.toMap();
        QCOMPARE(row.value(QStringLiteral("id")), QVariant(qlonglong(1709651220000)));
        // The catalog key "physics" is stored as its number, 18; subjectIdThroughTheRow covers the
        // way back.
        QCOMPARE(row.value(QStringLiteral("subjectId")), QVariant(qlonglong(18)));
        QCOMPARE(row.value(QStringLiteral("date")), QVariant(e.date.toMSecsSinceEpoch()));
        QCOMPARE(row.value(QStringLiteral("important")), QVariant(1));
        QCOMPARE(row.value(QStringLiteral("done")), QVariant(0));
        QCOMPARE(row.value(QStringLiteral("localNotification")),
                 QVariant(e.localNotification->millisecondsSinceEpoch()));
        // Both checks are needed: value() on a missing key also reads as null, so only contains()
        // shows that the column is really written.
        for (const char *key : {"reminder", "reactions", "organizer"}) {
            QVERIFY(row.contains(QLatin1String(key)));
            QVERIFY(record_values::isNull(row.value(QLatin1String(key))));
        }
        // The store stamps these itself.
        for (const char *key : {"hasAttachments", "createdAt", "updatedAt", "localNotificationActive", "remoteId",
                                "periodId", "deletedAt"})
            QVERIFY2(!row.contains(QLatin1String(key)), key);

        // An event without an id leaves the key out altogether, and an emptied link list reads as
        // null.
        EventDiary fresh = e;
        fresh.id.reset();
        fresh.links.clear();
        QVERIFY(!fresh.toMap().contains(QStringLiteral("id")));
        QVERIFY(record_values::isNull(fresh.toMap().value(QStringLiteral("links"))));
    }

    // The row carries neither the created and updated times nor the notification flag, so fromMap
    // has to fill them in: the times from the event's date, the flag from the presence of a
    // notification time.
    void eventRowRoundTrip()
    {
        EventDiary e = sampleEvent();
        const EventDiary back = EventDiary::fromMap(e.toMap());
        // A stored event reads back with created/updated at its own date; attachments are the store's.
        e.createdAt = CloudTimestamp::fromDate(e.date);
        // Set on the expected event only after `back` was read, so the matching values in `back`
        // come from fromMap itself.
        e.updatedAt = e.createdAt;
        QCOMPARE(back, e);
        // Checked apart because QDateTime equality compares the instant: a date read back in UTC
        // would still pass the comparison above.
        QCOMPARE(back.date.timeSpec(), Qt::LocalTime);
    }

    // `column` is what toMap stores and `readBack` what fromMap makes of it; an invalid variant
    // stands for a null column or an absent subject.
    void subjectIdThroughTheRow_data()
    {
        QTest::addColumn<QString>("subjectId");
        QTest::addColumn<QVariant>("column");
        QTest::addColumn<QVariant>("readBack"); // invalid = none
        QTest::newRow("catalog key") << QStringLiteral("math") << QVariant(qlonglong(1)) << QVariant(QStringLiteral("math"));
        QTest::newRow("padded key") << QStringLiteral("  math ") << QVariant(qlonglong(1)) << QVariant(QStringLiteral("math"));
        // The number of a catalog subject does not come back as typed: "17" is stored as 17 and
        // reads back as its key, "philosophy".
        QTest::newRow("number of a catalog subject") << QStringLiteral("17") << QVariant(qlonglong(17))
                                                     << QVariant(QStringLiteral("philosophy"));
        // A number outside the catalog stays a number in text form.
        QTest::newRow("own subject") << QStringLiteral("42") << QVariant(qlonglong(42)) << QVariant(QStringLiteral("42"));
        // A key the catalog does not know has no number to store, so the subject is lost on the
        // way through the row.
        QTest::newRow("unknown key") << QStringLiteral("robotics") << QVariant() << QVariant();
        QTest::newRow("empty") << QString(QLatin1String("")) << QVariant() << QVariant();
    }
    void subjectIdThroughTheRow()
    {
        QFETCH(QString, subjectId);
        QFETCH(QVariant, column);
        QFETCH(QVariant, readBack);
        EventDiary e = sampleEvent();
        e.subjectId = subjectId;
        const QVariantMap row = e.toMap();
        QCOMPARE(record_values::isNull(row.value(QStringLiteral("subjectId"))), !column.isValid());
        // Compared as integers, so the integer type inside the variant does not matter.
        if (column.isValid())
            QCOMPARE(row.value(QStringLiteral("subjectId")).toLongLong(), column.toLongLong());
        const EventDiary back = EventDiary::fromMap(row);
        QCOMPARE(back.subjectId.has_value(), readBack.isValid());
        if (back.subjectId)
            QCOMPARE(*back.subjectId, readBack.toString());
    }

    // A row with few columns must still give a whole event, provided category and date are there.
    void sparseRowReadsWithDefaults()
    {
        // Two kinds of null are mixed in on purpose: hasAttachments is a typed null and notes an
        // invalid variant. Both must read as the default.
        const QVariantMap row{
            {QStringLiteral("id"), qlonglong(7)},
            {QStringLiteral("category"), QStringLiteral("homework")},
            {QStringLiteral("date"), qlonglong(1709651220000)},
            {QStringLiteral("hasAttachments"), QVariant(QMetaType::fromType<qlonglong>())},
            {QStringLiteral("notes"), QVariant()},
            {QStringLiteral("localNotification"), qlonglong(1709600000000)},
        };
        const EventDiary e = EventDiary::fromMap(row);
        QCOMPARE(e.id, QStringLiteral("7"));
        QVERIFY(!e.hasAttachments);
        QCOMPARE(e.notes, QString());
        // The row has no such flag; having a notification time switches it on.
        QVERIFY(e.localNotificationActive);
        QCOMPARE(e.localNotificationDate()->toMSecsSinceEpoch(), qint64(1709600000000));
        // With no created time in the row, the event's own date stands in.
        QCOMPARE(e.createdAt, CloudTimestamp::fromMillisecondsSinceEpoch(1709651220000));
        QVERIFY(e.links.isEmpty());
        QVERIFY(!e.subjectId.has_value());
    }

    // Category and date are the values a row cannot do without, and neither is converted: the
    // number 3 is not turned into text, and a written date is not parsed. Link titles are treated
    // more leniently.
    void unreadableRowsFail_data()
    {
        QTest::addColumn<QVariantMap>("row");
        QTest::newRow("no category") << QVariantMap{{QStringLiteral("date"), qlonglong(1)}};
        QTest::newRow("numeric category") << QVariantMap{{QStringLiteral("category"), 3}, {QStringLiteral("date"), qlonglong(1)}};
        QTest::newRow("text date") << QVariantMap{{QStringLiteral("category"), QStringLiteral("test")},
                                                  {QStringLiteral("date"), QStringLiteral("2024-03-05")}};
    }
    void unreadableRowsFail()
    {
        QFETCH(QVariantMap, row);
        QVERIFY_THROWS_EXCEPTION(RecordFormatError, EventDiary::fromMap(row));
    }

    // An absent argument means "keep", so copyWith can replace a value but has no way to empty
    // one.
    void copyWithNeverClears()
    {
        const EventDiary e = sampleEvent();
        // Nothing given: an equal copy.
        QCOMPARE(e.copyWith({}), e);
        // Given values replace, everything else stays, and the four kept fields cannot change.
        const EventDiary changed = e.copyWith({.title = QStringLiteral("Nuovo"), .done = true, .duration = 30});
        QCOMPARE(changed.title, QStringLiteral("Nuovo"));
        QVERIFY(changed.done);
        QCOMPARE(changed.duration, 30);
        QCOMPARE(changed.notes, e.notes);
        QCOMPARE(changed.subjectId, e.subjectId);
        QCOMPARE(changed.links, e.links);
        QCOMPARE(changed.linkedEventId, e.linkedEventId);
        QCOMPARE(changed.notificationTime, e.notificationTime);
        QCOMPARE(changed.createdAt, e.createdAt);
        // An absent title keeps the old one.
        QCOMPARE(e.copyWith({.title = std::nullopt}).title, e.title);
    }

    // Unlike the row, the JSON form gives back the sample without any adjustment, so no times are
    // filled in from the date.
    void jsonRoundTrip()
    {
        const EventDiary e = sampleEvent();
        const QVariantMap json = e.toJson();
        // Guards the key set as a whole: a key added to or dropped from toJson fails here even if
        // no line below names it.
        QCOMPARE(json.size(), 19);
        // Local time with milliseconds and no zone suffix.
        QCOMPARE(json.value(QStringLiteral("date")).toString(), QStringLiteral("2024-03-05T08:30:00.000"));
        // The notification stays a CloudTimestamp inside the variant, while the links below travel
        // as their encoded text.
        QCOMPARE(json.value(QStringLiteral("localNotification")).value<CloudTimestamp>(), *e.localNotification);
        QCOMPARE(json.value(QStringLiteral("links")).toString(), *EventLink::encodeList(e.links));
        QCOMPARE(EventDiary::fromJson(json), e);
    }

    // Colours are compared as 64-bit numbers; the same bits in a signed 32-bit integer would give
    // -26624 for this orange.
    void categoryConfig()
    {
        const EventCategoryConfig &homework = EventDiary::getCategoryConfig(QStringLiteral("homework"));
        QCOMPARE(homework.icon, (MaterialGlyph{0xE0A5, true}));
        QCOMPARE(homework.color, qint64(4294940672)); // 0xFFFF9800, positive
        // List equality goes by position, so the order of the fields is fixed here as well as
        // their names.
        QCOMPARE(homework.allFields(), (QStringList{QStringLiteral("title"), QStringLiteral("subjectId"),
                                                     QStringLiteral("notes"), QStringLiteral("localNotification"),
                                                     QStringLiteral("scheduled"), QStringLiteral("done")}));
        QVERIFY(EventDiary::getCategoryConfig(QStringLiteral("test")).hasField(QStringLiteral("important")));
        QVERIFY(!homework.hasField(QStringLiteral("important")));
        QVERIFY(homework.isRequired(QStringLiteral("subjectId")));
        QVERIFY(!homework.isRequired(QStringLiteral("notes")));
        // A category without a configuration of its own gets that of a reminder.
        QCOMPARE(EventDiary::getCategoryConfig(QStringLiteral("party")), EventDiary::getCategoryConfig(QStringLiteral("reminder")));
        QCOMPARE(EventDiary::getCategoryConfig(QStringLiteral("study_plan")).lightColor, qint64(0xFFC8E6C9));
    }

    // The expected titles come from the same English localization the test passes in, so a
    // reworded translation does not break the rows. A reminder and an unknown category share one
    // title.
    void categoryTitle_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("expected");
        const AppLocalizations &en = AppLocalizations::forLanguage(QStringLiteral("en"));
        QTest::newRow("homework") << QStringLiteral("homework") << en.homework();
        QTest::newRow("test") << QStringLiteral("test") << en.test();
        QTest::newRow("study plan") << QStringLiteral("study_plan") << en.studyPlan();
        QTest::newRow("reminder") << QStringLiteral("reminder") << en.schoolLevelOther();
        QTest::newRow("unknown") << QStringLiteral("x") << en.schoolLevelOther();
    }
    void categoryTitle()
    {
        QFETCH(QString, category);
        QFETCH(QString, expected);
        QCOMPARE(EventDiary::getCategoryTitle(AppLocalizations::forLanguage(QStringLiteral("en")), category), expected);
    }

    // Covers what fromMap fills in for a sparse row, then a full attachment both ways.
    void attachmentRows()
    {
        const QVariantMap sparse{{QStringLiteral("id"), qlonglong(3)}, {QStringLiteral("eventRemoteId"), qlonglong(99)},
                                 {QStringLiteral("sizeBytes"), 1024.7}};
        const EventAttachment a = EventAttachment::fromMap(sparse);
        QCOMPARE(a.id, QStringLiteral("3"));
        QCOMPARE(a.eventRemoteId, QStringLiteral("99"));
        QCOMPARE(a.mimeType, QStringLiteral("application/octet-stream"));
        // The fraction is cut off: 1024.7 gives 1024, where rounding would give 1025.
        QCOMPARE(a.sizeBytes, qint64(1024));
        QCOMPARE(a.fileName, QString());
        QVERIFY(!a.createdAt.has_value());
        QVERIFY(!a.isUploaded());
        // A path without text does not count as uploaded.
        QVERIFY(!a.copyWith(QString()).isUploaded());
        QVERIFY(a.copyWith(QStringLiteral("users/u/a.pdf")).isUploaded());
        // Here an absent argument clears the path, the opposite of EventDiary::copyWith, which
        // keeps the old value.
        QVERIFY(!a.copyWith(QStringLiteral("users/u/a.pdf")).copyWith(std::nullopt).storagePath.has_value());

        // Filled by position, so a member inserted in the middle of EventAttachment shifts the
        // values after it.
        EventAttachment full{QStringLiteral("12"), QStringLiteral("1709651220000"), QStringLiteral("a.pdf"),
                             QStringLiteral("att/a.pdf"), QStringLiteral("application/pdf"), 2048,
                             QStringLiteral("users/u/a.pdf"), QStringLiteral("12"), 1, 2, std::nullopt};
        const QVariantMap row = full.toMap();
        // Eleven members give eleven keys, which shows that the empty deletedAt is written as a
        // null and not left out.
        QCOMPARE(row.size(), 11);
        QCOMPARE(row.value(QStringLiteral("id")), QVariant(qlonglong(12)));
        QVERIFY(record_values::isNull(row.value(QStringLiteral("deletedAt"))));
        QCOMPARE(EventAttachment::fromMap(row), full);
        full.id.reset();
        // Only the id disappears when it is unset.
        QCOMPARE(full.toMap().size(), 10);
    }
};

QTEST_GUILESS_MAIN(TstEventDiary)
#include "tst_event_diary.moc"
