// Which files may be attached, the MIME type they are stored with and how their size is written.
#include "components/diary/attachment_rules.h"

#include <QTest>

// Exercises the attachment rules as plain functions over strings and numbers, mostly through data
// tables. Extension, permission and MIME type are all asked of the same file name, so the three
// answers have to agree. No file is opened, which means the rules judge names and paths and not
// contents. The path table then combines the type rule with the folder rule, and the last table
// fixes how sizes are rounded and where the unit changes.
class TestAttachmentRules : public QObject {
    Q_OBJECT

private slots:
    void types_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("mime");
        // The extension is returned in lower case, so the comparison with accepted types does not
        // depend on how the name was written.
        QTest::newRow("upper-case pdf") << "SCAN.PDF" << "pdf" << true << "application/pdf";
        QTest::newRow("jpg") << "photo.jpg" << "jpg" << true << "image/jpeg";
        QTest::newRow("jpeg") << "photo.jpeg" << "jpeg" << true << "image/jpeg";
        QTest::newRow("png") << "board.png" << "png" << true << "image/png";
        // The extension stays heif while the stored type is image/heic, so the MIME type cannot be
        // built by putting "image/" before the extension.
        QTest::newRow("heif is typed heic") << "photo.HEIF" << "heif" << true << "image/heic";
        QTest::newRow("webp") << "sketch.webp" << "webp" << true << "image/webp";
        // Being a picture is not enough to be accepted. Refused types share the generic MIME type.
        QTest::newRow("gif") << "image.gif" << "gif" << false << "application/octet-stream";
        QTest::newRow("docx") << "notes.docx" << "docx" << false << "application/octet-stream";
        QTest::newRow("only the last dot") << "archive.pdf.zip" << "zip" << false << "application/octet-stream";
        QTest::newRow("disguised") << "virus.exe.pdf" << "pdf" << true << "application/pdf";
        QTest::newRow("ends with a dot") << "report." << "" << false << "application/octet-stream";
        QTest::newRow("no dot") << "README" << "" << false << "application/octet-stream";
        // A dot in first place still starts an extension, so this is not treated as a hidden file
        // without one.
        QTest::newRow("leading dot") << ".png" << "png" << true << "image/png";
        QTest::newRow("empty") << "" << "" << false << "application/octet-stream";
    }

    void types()
    {
        QFETCH(QString, name);
        QFETCH(QString, extension);
        QFETCH(bool, allowed);
        QFETCH(QString, mime);
        QCOMPARE(attachmentExtensionOf(name), extension);
        QCOMPARE(isAllowedAttachment(name), allowed);
        QCOMPARE(attachmentMimeTypeFor(name), mime);
    }

    // A record names a file of its own event's folder, of an accepted type, and nothing else.
    void ownPaths_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("own");
        QTest::newRow("own file") << "ev1" << "ev1/1700_ab.pdf" << true;
        QTest::newRow("another event's folder") << "ev2" << "ev1/1700_ab.pdf" << false;
        // Comparing only the start of the path with the id would accept this one, so the slash
        // after the id has to be part of the match.
        QTest::newRow("a longer event id") << "ev1" << "ev10/1700_ab.pdf" << false;
        QTest::newRow("a type never attached") << "ev1" << "ev1/run.desktop" << false;
        QTest::newRow("no file") << "ev1" << "ev1/" << false;
        QTest::newRow("a deeper folder") << "ev1" << "ev1/x/1.pdf" << false;
        // The path starts with the right folder and ends in an accepted type, so only the check of
        // what lies between can refuse it.
        QTest::newRow("climbing out") << "ev1" << "ev1/../1.pdf" << false;
        // A backslash separates folders on Windows, so it is refused like a slash.
        QTest::newRow("backslash") << "ev1" << "ev1/..\\1.pdf" << false;
        // Folder and event match here, so the event id itself has to be refused. The next two rows
        // rest on the same point.
        QTest::newRow("parent as event") << ".." << "../1.pdf" << false;
        QTest::newRow("no event") << "" << "/1.pdf" << false;
        QTest::newRow("picked files waiting") << "_staging" << "_staging/1.pdf" << false;
    }

    void ownPaths()
    {
        QFETCH(QString, event);
        QFETCH(QString, path);
        QFETCH(bool, own);
        QCOMPARE(isOwnAttachmentPath(event, path), own);
    }

    void imageTest()
    {
        QVERIFY(isImageAttachment("image/heic"));
        QVERIFY(isImageAttachment("image/jpeg"));
        QVERIFY(!isImageAttachment("application/pdf"));
        QVERIFY(!isImageAttachment("application/octet-stream"));
        // The match is case-sensitive, which fits the lower-case types that attachmentMimeTypeFor
        // returns.
        QVERIFY(!isImageAttachment("IMAGE/PNG"));
    }

    void sizeLabel_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("label");
        QTest::newRow("0") << qint64(0) << "0 B";
        QTest::newRow("1023") << qint64(1023) << "1023 B";
        QTest::newRow("1024") << qint64(1024) << "1 KB";
        QTest::newRow("1535") << qint64(1535) << "1 KB";
        // 1536 / 1024 is exactly 1.5 and goes up to 2, while 1535 gives 1.499 and goes down to 1.
        QTest::newRow("1536 rounds up") << qint64(1536) << "2 KB";
        QTest::newRow("1,048,063") << qint64(1048063) << "1023 KB";
        // The unit is chosen from the byte count before rounding: 1023.999 KB rounds to 1024 but
        // does not move on to MB.
        QTest::newRow("1,048,575 stays in KB") << qint64(1048575) << "1024 KB";
        QTest::newRow("1,048,576") << qint64(1048576) << "1.0 MB";
        // 1310720 / 1048576 is exactly 1.25. A half goes up to 1.3, where rounding to the even
        // digit would give 1.2.
        QTest::newRow("1,310,720") << qint64(1310720) << "1.3 MB";
        QTest::newRow("just above 1.05 MB") << qint64(1101005) << "1.1 MB";
        QTest::newRow("10,485,759") << qint64(10485759) << "10.0 MB";
        // MB is the largest unit. The first factor is a qint64 so that the product does not
        // overflow int.
        QTest::newRow("5 GB") << qint64(5) * 1024 * 1024 * 1024 << "5120.0 MB";
    }

    void sizeLabel()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, label);
        QCOMPARE(formatAttachmentSize(bytes), label);
    }
};

QTEST_APPLESS_MAIN(TestAttachmentRules)
#include "tst_attachment_rules.moc"
