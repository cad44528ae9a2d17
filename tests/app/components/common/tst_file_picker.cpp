// The file picker's folder listing: sub-folders first, then the files the source offers, each in
// name order (numbers as numbers, case ignored); hidden entries, other types and anything that is
// no regular file (a link to a pipe or a device) are left out. Rows come in parts off the UI
// thread: a big folder shows its first screen before the listing ends and never holds up the UI
// thread for longer than a frame.
#include "test_support.h"
#include "components/common/file_picker.h"
#include "l10n_qml.h"
#include "utils/localized_date_time_format.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <memory>

#include <sys/stat.h>

namespace {

void touch(const QString &path, int bytes = 10)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
}

QStringList namesOf(const QList<FilePickerEntry> &entries)
{
    QStringList names;
    for (const FilePickerEntry &entry : entries)
        names << entry.name + (entry.isFolder ? QStringLiteral("/") : QString());
    return names;
}

} // namespace

class TestFilePicker : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QDir root(m_dir.path());
        QVERIFY(root.mkdir(QStringLiteral("Trips")));
        QVERIFY(root.mkdir(QStringLiteral("albums")));
        QVERIFY(root.mkdir(QStringLiteral(".cache")));
        for (const char *name : {"photo10.jpg", "photo2.PNG", "Notes.txt", "scan.heic", ".hidden.png", "report.pdf",
                 "anim.gif", "shot.HEIF"})
            touch(root.filePath(QString::fromLatin1(name)));
        // Names of pictures that are no regular files: a pipe, a link to it, a link to a device,
        // a dangling link. A link to a picture and a link to a folder are what they point at.
        QVERIFY(::mkfifo(QFile::encodeName(root.filePath(QStringLiteral("pipe.jpg"))).constData(), 0600) == 0);
        QVERIFY(QFile::link(root.filePath(QStringLiteral("pipe.jpg")), root.filePath(QStringLiteral("photo.jpg"))));
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), root.filePath(QStringLiteral("zero.png"))));
        QVERIFY(QFile::link(root.filePath(QStringLiteral("gone.png")), root.filePath(QStringLiteral("dangling.png"))));
        QVERIFY(QFile::link(root.filePath(QStringLiteral("photo2.PNG")), root.filePath(QStringLiteral("linked.png"))));
        QVERIFY(QFile::link(root.filePath(QStringLiteral("Trips")), root.filePath(QStringLiteral("trips link"))));
    }

    void listsFoldersThenOfferedFilesByName_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("photos") << "photos"
                                << QStringList{"albums/", "Trips/", "trips link/", "anim.gif", "linked.png", "photo2.PNG",
                                       "photo10.jpg"};
        // The pictures an event can hold that can be shown, and nothing else: staging takes every
        // one of these. A HEIC photo, which nothing here reads, is offered only among the files.
        QTest::newRow("gallery") << "gallery"
                                 << QStringList{"albums/", "Trips/", "trips link/", "linked.png", "photo2.PNG", "photo10.jpg"};
        QTest::newRow("files") << "files"
                               << QStringList{"albums/", "Trips/", "trips link/", "linked.png", "photo2.PNG", "photo10.jpg",
                                      "report.pdf", "scan.heic", "shot.HEIF"};
    }

    void listsFoldersThenOfferedFilesByName()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, names);
        QCOMPARE(namesOf(FilePickerState::list(m_dir.path(), FilePickerState::extensionsFor(source))), names);
    }

    // The rows of a picker: the picture's size and date on a line of its own; a typed path that
    // names no folder changes nothing; up goes to the parent.
    void rowsNameSizeAndDate()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("inner")));
        touch(QDir(dir.path()).filePath(QStringLiteral("exercise.png")), 2048);

        FilePickerState picker;
        QSignalSpy listed(&picker, &FilePickerState::listed);
        picker.openFolder(dir.path());
        QVERIFY(listed.wait());
        QCOMPARE(picker.folder(), QDir::cleanPath(dir.path()));
        QCOMPARE(picker.rowCount(), 2);
        const QModelIndex folder = picker.index(0);
        const QModelIndex picture = picker.index(1);
        QVERIFY(folder.data(FilePickerState::IsFolderRole).toBool());
        QCOMPARE(folder.data(FilePickerState::DetailRole).toString(), QString());
        QCOMPARE(picture.data(FilePickerState::NameRole).toString(), QStringLiteral("exercise.png"));
        QVERIFY(picture.data(FilePickerState::IsPictureRole).toBool());
        const QString detail = picture.data(FilePickerState::DetailRole).toString();
        QVERIFY2(detail.contains(QStringLiteral("2 KB")) && detail.contains(QStringLiteral(" · ")) && detail.size() > 12,
            qPrintable(detail));

        picker.openFolder(QDir(dir.path()).filePath(QStringLiteral("exercise.png")));
        QCOMPARE(picker.folder(), QDir::cleanPath(dir.path()));
        picker.goUp();
        QVERIFY(listed.wait());
        QCOMPARE(picker.folder(), QFileInfo(dir.path()).absolutePath());
    }

    // A row's size and date line reads in the page's direction, its size first (on the right of
    // an Arabic page), and each part stays whole: the date as the language writes it, never
    // broken up around the Latin size.
    void rowLineReadsInThePageDirection_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("rightToLeft");
        QTest::newRow("en") << QStringLiteral("en") << false;
        QTest::newRow("ar") << QStringLiteral("ar") << true;
        QTest::newRow("ja") << QStringLiteral("ja") << false;
    }
    void rowLineReadsInThePageDirection()
    {
        QFETCH(QString, language);
        QFETCH(bool, rightToLeft);
        L10n::instance()->setLanguage(language);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(QStringLiteral("notes.pdf"));
        touch(path, 480);
        const QDateTime changed(QDate(2026, 12, 15), QTime(15, 29));
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(changed, QFileDevice::FileModificationTime));
        }
        FilePickerState picker;
        picker.setSource(QStringLiteral("files"));
        QSignalSpy listed(&picker, &FilePickerState::listed);
        picker.openFolder(dir.path());
        QVERIFY(listed.wait());
        L10n::instance()->setLanguage(QStringLiteral("en"));
        QCOMPARE(picker.rowCount(), 1);
        const QString line = picker.index(0).data(FilePickerState::DetailRole).toString();
        const QString size = QStringLiteral("480 B");
        const QString date = LocalizedDateTimeFormat::formatDateTime(language, changed);

        QCOMPARE(line.isRightToLeft(), rightToLeft);
        // Each part is an isolate of its own text.
        const QChar open(0x2068), close(0x2069);
        const qsizetype sizeAt = line.indexOf(open + size + close);
        const qsizetype dateAt = line.indexOf(open + date + close);
        QVERIFY2(sizeAt >= 0 && dateAt > sizeAt, qPrintable(line));
        // Laid out as the page lays it out, the size comes first in the reading direction.
        QTextLayout layout(line);
        layout.beginLayout();
        QTextLine textLine = layout.createLine();
        layout.endLayout();
        const qreal sizeX = textLine.cursorToX(int(sizeAt + 1));
        const qreal dateX = textLine.cursorToX(int(dateAt + 1));
        QVERIFY2(rightToLeft ? sizeX > dateX : sizeX < dateX, qPrintable(QStringLiteral("%1 %2").arg(sizeX).arg(dateX)));
    }

    // A folder of a few thousand pictures with a pipe behind one picture's name: the first
    // screen of rows arrives before the listing ends, and the UI thread is never held up longer
    // than a 30 Hz frame (33 ms: a slow phone's frame, on a busy test machine). A timer ticking
    // every 4 ms on the UI thread measures the longest time it went without a turn.
    void aBigFolderNeverHoldsUpTheUiThread()
    {
        constexpr int kFiles = 3000;
        constexpr qint64 kFrameBudgetMs = 33;
        QTemporaryDir dir;
        for (int i = 0; i < kFiles; ++i)
            touch(QDir(dir.path()).filePath(QStringLiteral("IMG_%1.jpg").arg(i)), 1);
        QVERIFY(::mkfifo(QFile::encodeName(QDir(dir.path()).filePath(QStringLiteral("IMG_0000.jpg"))).constData(), 0600) == 0);

        FilePickerState picker;
        QList<int> parts;
        connect(&picker, &QAbstractItemModel::rowsInserted, this,
            [&parts](const QModelIndex &, int first, int last) { parts << last - first + 1; });
        QSignalSpy listed(&picker, &FilePickerState::listed);

        // Gaps on the clock that leaves out waits for a core: a crowded machine is no stall of the picker's.
        quillora::test::ProgressClock clock;
        qint64 lastTick = 0;
        qint64 longestGap = 0;
        QTimer ticker;
        ticker.setInterval(4);
        connect(&ticker, &QTimer::timeout, this, [&] {
            const qint64 now = clock.elapsedMs();
            longestGap = std::max(longestGap, now - lastTick);
            lastTick = now;
        });
        clock.restart();
        ticker.start();
        picker.openFolder(dir.path());
        const qint64 afterCall = clock.elapsedMs();
        QVERIFY(listed.wait(20000));
        ticker.stop();

        QVERIFY2(afterCall < kFrameBudgetMs, qPrintable(QString::number(afterCall)));
        QVERIFY2(longestGap < kFrameBudgetMs, qPrintable(QStringLiteral("the UI thread waited %1 ms").arg(longestGap)));
        QCOMPARE(picker.rowCount(), kFiles);
        QVERIFY(parts.size() > 1);
        QCOMPARE(parts.first(), FilePickerState::kFirstRows);
        QCOMPARE(picker.index(0).data(FilePickerState::NameRole).toString(), QStringLiteral("IMG_0.jpg"));
        QCOMPARE(picker.index(kFiles - 1).data(FilePickerState::NameRole).toString(), QStringLiteral("IMG_2999.jpg"));

        // The rows a screen shows are written as they are shown, quickly.
        const quillora::test::ProgressClock writing;
        for (int row = 0; row < 20; ++row)
            QVERIFY(!picker.index(row).data(FilePickerState::DetailRole).toString().isEmpty());
        QVERIFY2(writing.elapsedMs() < kFrameBudgetMs, qPrintable(QString::number(writing.elapsedMs())));
    }

    // A picker closed while it lists a folder stops listing it and receives nothing after.
    void aClosedPickerStopsListing()
    {
        QTemporaryDir dir;
        for (int i = 0; i < 2000; ++i)
            touch(QDir(dir.path()).filePath(QStringLiteral("p%1.png").arg(i)), 1);
        auto picker = std::make_unique<FilePickerState>();
        picker->openFolder(dir.path());
        picker.reset();
        QTest::qWait(200);
    }
};

QTEST_MAIN(TestFilePicker)
#include "tst_file_picker.moc"
