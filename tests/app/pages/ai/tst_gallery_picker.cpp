// The photo picker's folder listing: sub-folders first, then pictures only, each in name order
// (numbers as numbers, case ignored); hidden entries and other files are left out. A row of a
// picture names its size and date on a line of its own.
#include "pages/ai/gallery_picker.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

void touch(const QString &path, int bytes = 10)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
}

} // namespace

class TestGalleryPicker : public QObject {
    Q_OBJECT

private slots:
    void listsFoldersThenPicturesByName()
    {
        QTemporaryDir dir;
        QDir root(dir.path());
        QVERIFY(root.mkdir(QStringLiteral("Trips")));
        QVERIFY(root.mkdir(QStringLiteral("albums")));
        QVERIFY(root.mkdir(QStringLiteral(".cache")));
        for (const char *name : {"photo10.jpg", "photo2.PNG", "Notes.txt", "scan.heic", ".hidden.png", "report.pdf"})
            touch(root.filePath(QString::fromLatin1(name)));

        QStringList names;
        QList<bool> folders;
        for (const GalleryEntry &entry : GalleryPickerState::list(dir.path())) {
            names << entry.name;
            folders << entry.isFolder;
        }
        QCOMPARE(names, QStringList({"albums", "Trips", "photo2.PNG", "photo10.jpg", "scan.heic"}));
        QCOMPARE(folders, QList<bool>({true, true, false, false, false}));
    }

    void aPictureRowNamesItsSizeAndDate()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("inner")));
        touch(QDir(dir.path()).filePath(QStringLiteral("exercise.png")), 2048);

        GalleryPickerState picker;
        QSignalSpy listed(&picker, &GalleryPickerState::entriesChanged);
        picker.openFolder(dir.path());
        QVERIFY(listed.wait());
        QCOMPARE(picker.folder(), QDir::cleanPath(dir.path()));
        QCOMPARE(picker.entries().size(), 2);
        const QVariantMap folder = picker.entries().at(0).toMap();
        const QVariantMap picture = picker.entries().at(1).toMap();
        QVERIFY(folder.value("isFolder").toBool());
        QCOMPARE(folder.value("detail").toString(), QString());
        QCOMPARE(picture.value("name").toString(), QStringLiteral("exercise.png"));
        QVERIFY2(picture.value("detail").toString().startsWith(QStringLiteral("2 KB · ")), qPrintable(picture.value("detail").toString()));

        // A typed path that names no folder changes nothing; up goes to the parent.
        picker.openFolder(QDir(dir.path()).filePath(QStringLiteral("exercise.png")));
        QCOMPARE(picker.folder(), QDir::cleanPath(dir.path()));
        picker.goUp();
        QVERIFY(listed.wait());
        QCOMPARE(picker.folder(), QFileInfo(dir.path()).absolutePath());
    }
};

QTEST_MAIN(TestGalleryPicker)
#include "tst_gallery_picker.moc"
