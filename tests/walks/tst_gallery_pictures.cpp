// The device's gallery as a student meets it, genuine photos of every kind (a 24 MP photo saved by
// a photo editor, a 50 MP camera photo, a photo taken on its side, a 16-bit scan) among files made
// to bring a picture reader down (headers that lie, a TIFF whose samples are stored where a check
// does not look, SVGs that embed or name huge pictures) and small pictures of formats the app does
// not offer, all named as photos: the photos' thumbnails are drawn upright, the others show the
// placeholder (or, for a file one reader alone could afford, whatever its reader came to), the
// app's own memory stays flat, the open form stays open, and a photo is attached and looked at
// full screen; the tutor's cropper opens the 24 MP photo.
#include "ai_steps.h"
#include "walk.h"

#include "crafted_pictures.h"
#include "utils/ui/picture_readers.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>

using quillora::test::WalkApp;
using namespace quillora::test::ai_steps;
namespace pictures = quillora::test;

namespace {

// What a file's thumbnail must come to.
enum class Shows {
    // A genuine photo: drawn, upright (its red band along the top of the box).
    Photo,
    // A file no reader may finish: the placeholder.
    Placeholder,
    // A file whose decoding fits a reader on its own but not several at once: drawn or the
    // placeholder, whichever its reader came to, so long as it came to an end outside the app.
    Either,
};

// A file of the gallery: what it holds and what its thumbnail must come to.
struct GalleryFile {
    QString name;
    std::function<QByteArray(const QString &folder)> bytes;
    Shows shows;
};

const QString kEditorPhoto = QStringLiteral("IMG_1001.jpg");

QList<GalleryFile> galleryFiles()
{
    const QSize bombTiff(4900, 4900);
    return {
        {kEditorPhoto, [](const QString &) { return pictures::editorPhoto24Mp(); }, Shows::Photo},
        {QStringLiteral("IMG_1002.jpg"), [](const QString &) { return pictures::cameraPhoto50Mp(); }, Shows::Photo},
        {QStringLiteral("IMG_1003.jpg"), [](const QString &) { return pictures::turnedPhoto(); }, Shows::Photo},
        {QStringLiteral("scan_16_bit.png"), [](const QString &) { return pictures::photoPng16(QSize(2400, 1600)); },
            Shows::Photo},
        // Last round's few hundred bytes claiming a progressive CMYK JPEG of 12247 a side.
        {QStringLiteral("IMG_2001.jpg"),
            [](const QString &) { return pictures::craftedJpeg(QSize(12247, 12247), true, {{1, 1}, {1, 1}, {1, 1}, {1, 1}}); },
            Shows::Placeholder},
        // The same behind stray bytes and a 16x16 decoy frame.
        {QStringLiteral("IMG_2002.jpg"), [](const QString &) { return pictures::craftedJpegWithDecoyFrame(); }, Shows::Placeholder},
        // TIFFs named as photos: 64 samples a pixel (1.5 GB decoded), and three of 16 (459 MB each,
        // about 1.4 GB together) that the picker reads at once.
        {QStringLiteral("scan_2003.jpg"), [=](const QString &) { return pictures::craftedTiff(bombTiff, 64); }, Shows::Placeholder},
        {QStringLiteral("scan_2004.jpg"), [=](const QString &) { return pictures::craftedTiff(bombTiff, 16); }, Shows::Either},
        {QStringLiteral("scan_2005.jpg"), [=](const QString &) { return pictures::craftedTiff(bombTiff, 16); }, Shows::Either},
        {QStringLiteral("scan_2006.jpg"), [=](const QString &) { return pictures::craftedTiff(bombTiff, 16); }, Shows::Either},
        // SVGs named as photos: ten embedded 5790x5790 PNGs, and ten <image>s naming such a PNG in
        // a folder beside them.
        {QStringLiteral("drawing_2007.png"), [](const QString &) { return pictures::craftedSvgWithPictures(10, QSize(5790, 5790)); },
            Shows::Placeholder},
        {QStringLiteral("drawing_2008.png"),
            [](const QString &folder) {
                return pictures::craftedSvgNamingFile(QDir(folder).filePath(QStringLiteral("Library/poster.png")), 10);
            },
            Shows::Placeholder},
        // Small pictures of formats the app does not offer, named as photos: a drawing and an
        // animation any decoder of theirs could afford.
        {QStringLiteral("sketch_2009.jpg"),
            [](const QString &) {
                return QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" width="300" height="200">)"
                                  R"(<rect width="300" height="200" fill="#1428e6"/></svg>)");
            },
            Shows::Placeholder},
        {QStringLiteral("anim_2010.jpg"), [](const QString &) { return pictures::craftedGif(QSize(300, 200)); }, Shows::Placeholder},
    };
}

// The student's picture folder with the gallery's files, and a Library folder holding the huge
// PNG that one SVG names.
class Gallery {
public:
    Gallery()
    {
        QDir(m_dir.path()).mkdir(QStringLiteral("Library"));
        write(QStringLiteral("Library/poster.png"), pictures::blankPng(QSize(5790, 5790)));
        for (const GalleryFile &file : galleryFiles())
            write(file.name, file.bytes(m_dir.path()));
    }
    QString folder() const { return m_dir.path(); }

private:
    void write(const QString &name, const QByteArray &bytes)
    {
        QFile file(QDir(m_dir.path()).filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(file.fileName()));
    }
    QTemporaryDir m_dir;
};

// A line of /proc/self/status ("VmRSS:", "VmHWM:") in kB.
qint64 memoryKb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Sets the process's peak resident memory back to what it holds now.
bool resetPeakMemory()
{
    QFile reset(QStringLiteral("/proc/self/clear_refs"));
    return reset.open(QIODevice::WriteOnly) && reset.write("5") == 1;
}

bool isRed(const QColor &colour)
{
    return colour.red() > 150 && colour.green() < 100 && colour.blue() < 100;
}

// Opens the picker's folder line on the gallery's folder.
void openFolder(WalkApp &app, const QString &folder)
{
    QQuickItem *field = app.waitForName(QStringLiteral("folderField"));
    QVERIFY2(field, qPrintable(screenText(app)));
    app.tap(field);
    QTest::keyClick(app.window(), Qt::Key_A, Qt::ControlModifier);
    app.type(folder);
    QTest::keyClick(app.window(), Qt::Key_Return);
}

// The thumbnail of the picker's row that shows this file name (null when the row is not on screen).
QQuickItem *thumbnailOf(const WalkApp &app, const QString &name)
{
    QQuickItem *text = app.byText(name);
    if (!text || !app.isWhollyVisible(text))
        return nullptr;
    const qreal y = text->mapToScene(QPointF(0, text->height() / 2)).y();
    for (QQuickItem *thumbnail : app.allByName(QStringLiteral("fileThumbnail"))) {
        const QRectF box = thumbnail->mapRectToScene(QRectF(0, 0, thumbnail->width(), thumbnail->height()));
        if (y > box.top() && y < box.bottom())
            return thumbnail;
    }
    return nullptr;
}

// Goes down the picker's list a screen at a time, waiting on each for the thumbnails of the rows in
// view to be done, then looks at each as galleryFiles() says it must show: a photo drawn and
// upright (its red band at the top of the box, none low in it), the placeholder given up on
// (Image.Error, its picture sign showing). Returns what went wrong, empty when every file of the
// gallery was seen as it should be.
QString checkThumbnails(WalkApp &app)
{
    enum { Ready = 1, Error = 3 };
    const QList<GalleryFile> files = galleryFiles();
    QSet<QString> seen;
    QStringList faults;
    for (int screen = 0; screen < 6 && seen.size() < files.size(); ++screen) {
        const auto inView = [&] {
            QList<GalleryFile> shown;
            for (const GalleryFile &file : files)
                if (thumbnailOf(app, file.name))
                    shown << file;
            return shown;
        };
        // Each thumbnail in view ends loading; a slow reader is waited for.
        const bool done = app.waitFor([&] {
            const QList<GalleryFile> shown = inView();
            return !shown.isEmpty() && std::all_of(shown.cbegin(), shown.cend(), [&](const GalleryFile &file) {
                const int status = thumbnailOf(app, file.name)->property("status").toInt();
                return status == Ready || status == Error;
            });
        });
        if (!done)
            return QStringLiteral("thumbnails still loading: ") + screenText(app);
        app.settle();
        const QImage shot = app.window()->grabWindow();
        const auto colourAt = [&](QPointF point) { return shot.pixelColor((point * shot.devicePixelRatio()).toPoint()); };
        for (const GalleryFile &file : inView()) {
            if (seen.contains(file.name))
                continue;
            seen << file.name;
            QQuickItem *thumbnail = thumbnailOf(app, file.name);
            const int status = thumbnail->property("status").toInt();
            const QRectF box = thumbnail->mapRectToScene(QRectF(0, 0, thumbnail->width(), thumbnail->height()));
            if (file.shows == Shows::Either)
                continue;
            if (file.shows == Shows::Photo) {
                const QColor top = colourAt(QPointF(box.center().x(), box.top() + 3));
                const QColor low = colourAt(QPointF(box.center().x(), box.top() + box.height() * 0.75));
                if (status != Ready)
                    faults << file.name + QStringLiteral(": the placeholder instead of the photo");
                else if (!isRed(top) || isRed(low))
                    faults << file.name + QStringLiteral(": not drawn upright (top %1, low %2)").arg(top.name(), low.name());
                continue;
            }
            QQuickItem *sign = nullptr;
            for (QQuickItem *sibling : thumbnail->parentItem()->childItems())
                if (sibling != thumbnail && sibling->property("text").toString() == QLatin1String("image"))
                    sign = sibling;
            if (status != Error || !sign || !sign->isVisible())
                faults << file.name + QStringLiteral(": shows something, not the placeholder");
        }
        if (seen.size() < files.size())
            app.flick(app.byName(QStringLiteral("galleryList")), QPointF(0, -400), 300);
    }
    for (const GalleryFile &file : files)
        if (!seen.contains(file.name))
            faults << file.name + QStringLiteral(": its row never came into view");
    return faults.join(QStringLiteral("; "));
}

// From the diary, the event sheet's form (with `note` typed in its notes) scrolled to its
// attachments and the gallery opened on `folder`. The form is dragged by its side margin, which
// holds no field or label in any language.
void openGalleryFromTheForm(WalkApp &app, const QString &folder, const QString &note = {})
{
    app.tap(QStringLiteral("add"));
    QQuickItem *form = app.waitForName(QStringLiteral("subjectField"));
    QVERIFY2(form, "the event sheet did not open");
    if (!note.isEmpty())
        app.typeInto(app.byName(QStringLiteral("notesField")), note);
    while (form && !form->inherits("QQuickFlickable"))
        form = form->parentItem();
    QVERIFY(form);
    const QRectF box = form->mapRectToScene(QRectF(0, 0, form->width(), form->height()));
    const QPointF from(box.left() + 6, box.center().y());
    for (int i = 0; i < 6 && !app.byName(QStringLiteral("attachmentsPlaceholder")); ++i)
        app.drag(from, from - QPointF(0, box.height() / 3), 300);
    app.tap(QStringLiteral("attachmentsPlaceholder"));
    app.tap(QStringLiteral("source_gallery"));
    openFolder(app, folder);
}

// The item beside a thumbnail in its box: the loading indicator, or the placeholder's picture sign.
QQuickItem *loadingOf(QQuickItem *thumbnail)
{
    for (QQuickItem *sibling : thumbnail->parentItem()->childItems())
        if (sibling->objectName() == QLatin1String("thumbnailLoading"))
            return sibling;
    return nullptr;
}
QQuickItem *signOf(QQuickItem *thumbnail)
{
    for (QQuickItem *sibling : thumbnail->parentItem()->childItems())
        if (sibling != thumbnail && sibling->property("text").toString() == QLatin1String("image"))
            return sibling;
    return nullptr;
}

// What the open form's notes field holds, scrolled into view or not.
QString notesOf(const WalkApp &app)
{
    const std::function<QQuickItem *(QQuickItem *)> find = [&](QQuickItem *item) -> QQuickItem * {
        if (item->objectName() == QLatin1String("notesField"))
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = find(child))
                return found;
        return nullptr;
    };
    QQuickItem *notes = find(app.window()->contentItem());
    return notes ? notes->property("text").toString() : QStringLiteral("(no notes field)");
}

// The picker's list back at its top.
void scrollToTop(WalkApp &app)
{
    for (int i = 0; i < 6 && !app.byText(kEditorPhoto); ++i)
        app.flick(app.byName(QStringLiteral("galleryList")), QPointF(0, 400), 300);
}

} // namespace

class GalleryPicturesWalk : public QObject {
    Q_OBJECT

private slots:
    void photosShowAmongHostileFilesAndOneIsAttached()
    {
        const Gallery gallery;
        WalkApp app;
        app.tap(QStringLiteral("add"));
        QVERIFY2(app.waitForName(QStringLiteral("saveButton")), "the event sheet did not open");
        app.tap(QStringLiteral("subjectField"));
        app.tap(QStringLiteral("Art"));
        app.typeInto(app.byName(QStringLiteral("notesField")), QStringLiteral("Sketch the poster"));

        // The app's resident memory from here on: the pictures are read outside it, so it grows
        // by what it shows (a few thumbnails), not by what the files claim (gigabytes).
        app.settle();
        QVERIFY2(resetPeakMemory(), "the peak resident memory cannot be reset");
        const qint64 before = memoryKb("VmRSS:");

        for (int i = 0; i < 4 && !app.byName(QStringLiteral("attachmentsPlaceholder")); ++i)
            app.flick(app.byText(QStringLiteral("Notes")), QPointF(0, -250), 300);
        app.tap(QStringLiteral("attachmentsPlaceholder"));
        app.tap(QStringLiteral("source_gallery"));
        openFolder(app, gallery.folder());
        QVERIFY2(app.waitForText(QStringLiteral("Library")), qPrintable(screenText(app)));
        const QString faults = checkThumbnails(app);
        const qint64 grownMb = (memoryKb("VmHWM:") - before) / 1024;
        const QString grown = QStringLiteral("the app grew by %1 MB").arg(grownMb);
        app.screenshot(QStringLiteral("gallery-pictures-thumbnails"));
        QVERIFY2(faults.isEmpty(), qPrintable(faults + QStringLiteral("; ") + grown));
        QVERIFY2(grownMb < 200, qPrintable(grown));
        QVERIFY2(app.byName(QStringLiteral("folderField")), "the picker did not stay open");

        // The 24 MP photo is attached; the form is still open with its notes.
        scrollToTop(app);
        app.tap(kEditorPhoto);
        QVERIFY2(app.waitFor([&] { return !app.byName(QStringLiteral("folderField")) && app.showsTextContaining(QStringLiteral("Photo ")); }),
            qPrintable(screenText(app)));
        QVERIFY2(app.byName(QStringLiteral("saveButton")), "the event sheet did not stay open");
        QCOMPARE(app.byName(QStringLiteral("attachmentsCount"))->property("text").toString(), QStringLiteral("1/10"));
        QCOMPARE(notesOf(app), QStringLiteral("Sketch the poster"));

        // Looked at full screen: the photo fitted to the width, drawn, its red band at the top.
        QString attachment;
        for (const QString &text : app.visibleTexts())
            if (text.startsWith(QStringLiteral("Photo ")))
                attachment = text;
        app.tap(attachment);
        QQuickItem *picture = app.waitForName(QStringLiteral("attachmentImage"));
        QVERIFY2(picture, "the photo did not open full screen");
        app.settle();
        app.screenshot(QStringLiteral("gallery-pictures-viewer"));
        const QImage shot = app.window()->grabWindow();
        const auto colourAt = [&](QPointF point) { return shot.pixelColor((point * shot.devicePixelRatio()).toPoint()); };
        const QPointF centre = picture->mapToScene(QPointF(picture->width() / 2, picture->height() / 2));
        const qreal shownHeight = picture->width() * 4000 / 6000;
        const QColor top = colourAt(centre - QPointF(0, shownHeight / 2 - 10));
        const QColor low = colourAt(centre + QPointF(0, shownHeight / 4));
        QVERIFY2(isRed(top) && !isRed(low), qPrintable(QStringLiteral("top %1, low %2").arg(top.name(), low.name())));
        app.back();
        QVERIFY2(app.waitFor([&] { return !app.byName(QStringLiteral("attachmentImage")); }), "the back key did not close the viewer");
        QVERIFY(app.byName(QStringLiteral("saveButton")));
    }

    // A thumbnail still being read shows that it loads (the box's soft fill and a turning
    // indicator, no picture sign); a refused file shows the placeholder, a photo itself. The test
    // reader holds the slow photo until the walk lets it go; then it is drawn.
    void aThumbnailBeingReadShowsThatItLoads_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QSize>("size");
        for (const char *language : {"en", "ar"})
            for (const QSize size : {QSize(360, 560), QSize(1024, 600)})
                QTest::addRow("%s %dx%d", language, size.width(), size.height()) << QString::fromLatin1(language) << size;
    }

    void aThumbnailBeingReadShowsThatItLoads()
    {
        QFETCH(QString, language);
        QFETCH(QSize, size);
        enum { Ready = 1, Loading = 2, Error = 3 };
        const QString photo = QStringLiteral("IMG_3001.jpg");
        const QString slow = QStringLiteral("IMG_3002.png");
        const QString refused = QStringLiteral("IMG_3003.jpg");
        QTemporaryDir folder;
        const auto put = [&](const QString &name, const QByteArray &bytes) {
            QFile file(QDir(folder.path()).filePath(name));
            return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
        };
        QVERIFY(put(photo, pictures::turnedPhoto()));
        QVERIFY(put(slow, pictures::withTextFirst(pictures::photoPng16(QSize(900, 600)), "WAIT", "held")));
        QVERIFY(put(refused, pictures::craftedJpeg(QSize(12247, 12247), true, {{1, 1}, {1, 1}, {1, 1}, {1, 1}})));
        // The gate the test reader waits on, opened by the walk (or, if the walk fails before,
        // as the walk ends, so that the held read ends before the app does).
        const QString gate = QDir(folder.path()).filePath(QStringLiteral("gate"));
        const auto openGate = [&] { QFile(gate).open(QIODevice::WriteOnly); };
        qputenv("QUILLORA_READER_GATE", QFile::encodeName(gate));
        PictureReaders::instance().setProgram(QStringLiteral(QUILLORA_MISBEHAVING_READER));
        const auto restore = qScopeGuard([] {
            PictureReaders::instance().setProgram({});
            qunsetenv("QUILLORA_READER_GATE");
        });

        WalkApp::Options options;
        options.language = language;
        options.windowSize = size;
        WalkApp app(options);
        const auto release = qScopeGuard(openGate);
        openGalleryFromTheForm(app, folder.path());
        if (QTest::currentTestFailed())
            return;
        const QString shot = QStringLiteral("gallery-loading-%1-%2x%3").arg(language).arg(size.width()).arg(size.height());
        const auto status = [&](const QString &name) {
            QQuickItem *thumbnail = thumbnailOf(app, name);
            return thumbnail ? thumbnail->property("status").toInt() : -1;
        };
        QVERIFY2(app.waitFor([&] { return status(photo) == Ready && status(refused) == Error && status(slow) == Loading; }),
            qPrintable(QStringLiteral("statuses %1 %2 %3; ").arg(status(photo)).arg(status(refused)).arg(status(slow)) + screenText(app)));
        // The screen otherwise at rest: the indicator drawn as the student sees it.
        app.pause(400);
        app.screenshot(shot);
        const auto shows = [&](QQuickItem *item) { return item && item->isVisible() && app.isVisible(item); };
        QQuickItem *held = thumbnailOf(app, slow);
        QVERIFY2(shows(loadingOf(held)) && loadingOf(held)->property("running").toBool(), "the thumbnail being read does not show that it loads");
        QVERIFY2(!shows(signOf(held)), "the thumbnail being read shows the placeholder");
        QQuickItem *placeholder = thumbnailOf(app, refused);
        QVERIFY2(shows(signOf(placeholder)), "the refused file shows no placeholder");
        QVERIFY2(!shows(loadingOf(placeholder)), "the refused file shows that it loads");
        QQuickItem *drawn = thumbnailOf(app, photo);
        QVERIFY2(!shows(signOf(drawn)) && !shows(loadingOf(drawn)), "the photo shows a sign over it");

        // Let go, the slow photo is drawn, upright, and nothing loads any more.
        openGate();
        QVERIFY2(app.waitFor([&] { return status(slow) == Ready; }), qPrintable(QString::number(status(slow))));
        app.settle();
        app.screenshot(shot + QStringLiteral("-done"));
        held = thumbnailOf(app, slow);
        QVERIFY2(!shows(loadingOf(held)) && !shows(signOf(held)), "the drawn photo still shows a sign over it");
        const QImage window = app.window()->grabWindow();
        const QRectF box = held->mapRectToScene(QRectF(0, 0, held->width(), held->height()));
        const QColor top = window.pixelColor((QPointF(box.center().x(), box.top() + 3) * window.devicePixelRatio()).toPoint());
        QVERIFY2(isRed(top), qPrintable(top.name()));
    }

    // Measured by hand under a memory limit (a phone's memory, held by a control group around this
    // process): with QUILLORA_WALK_PRESSURE_FOLDER naming a folder, the folder is filled (once)
    // with 480 phone photos among 20 JPEGs of a few hundred bytes whose decoding holds about
    // 400 MB (within one reader's cap), four in a row, so that readers grow together, and the
    // student goes down the whole gallery from the open form,
    // each screen's thumbnails coming to an end; back in the form, the note is still there.
    void aLargeFolderWithLyingJpegsLeavesTheFormOpen()
    {
        const QString folder = qEnvironmentVariable("QUILLORA_WALK_PRESSURE_FOLDER");
        if (folder.isEmpty())
            QSKIP("run by hand under a memory limit, QUILLORA_WALK_PRESSURE_FOLDER naming the folder to use");
        constexpr int kFiles = 500;
        const auto nameOf = [](int i) { return QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')); };
        const auto lies = [](int i) { return i % 100 >= 40 && i % 100 < 44; };
        QDir dir(folder);
        QVERIFY(dir.mkpath(QStringLiteral(".")));
        if (!dir.exists(nameOf(kFiles - 1))) {
            const QByteArray photo = pictures::phonePhoto12Mp();
            const QByteArray lying = pictures::craftedJpeg(QSize(7000, 7000), true, {{1, 1}, {1, 1}, {1, 1}, {1, 1}});
            for (int i = 0; i < kFiles; ++i) {
                QFile file(dir.filePath(nameOf(i)));
                const QByteArray &bytes = lies(i) ? lying : photo;
                QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
            }
        }

        WalkApp app;
        const QString note = QStringLiteral("Sketch the poster");
        openGalleryFromTheForm(app, folder, note);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(app.waitForText(nameOf(0)), qPrintable(screenText(app)));
        enum { Ready = 1, Error = 3 };
        QSet<QString> ended;
        int refused = 0;
        QQuickItem *list = app.byName(QStringLiteral("galleryList"));
        const auto ends = [](QQuickItem *thumbnail) {
            const int status = thumbnail->property("status").toInt();
            return status == Ready || status == Error;
        };
        for (int step = 0; step < 400; ++step) {
            QVERIFY2(app.waitFor([&] {
                const QList<QQuickItem *> shown = app.allByName(QStringLiteral("fileThumbnail"));
                return !shown.isEmpty() && std::all_of(shown.cbegin(), shown.cend(), ends);
            }),
                qPrintable(QStringLiteral("thumbnails still loading: ") + screenText(app)));
            for (QQuickItem *thumbnail : app.allByName(QStringLiteral("fileThumbnail"))) {
                QQuickItem *row = thumbnail;
                while (row && row->objectName() != QLatin1String("galleryEntry"))
                    row = row->parentItem();
                const QString name = row ? row->property("name").toString() : QString();
                if (!name.isEmpty() && ends(thumbnail) && !ended.contains(name)) {
                    ended << name;
                    refused += thumbnail->property("status").toInt() == Error ? 1 : 0;
                }
            }
            if (thumbnailOf(app, nameOf(kFiles - 1)))
                break;
            app.flick(list, QPointF(0, -list->height() * 0.6), 300);
        }
        qInfo("%lld thumbnails came to an end, %d of them the placeholder", qint64(ended.size()), refused);
        QVERIFY(thumbnailOf(app, nameOf(kFiles - 1)));
        app.tap(QStringLiteral("closeGalleryButton"));
        QVERIFY2(app.waitFor([&] { return !app.byName(QStringLiteral("folderField")); }), qPrintable(screenText(app)));
        QVERIFY2(app.byName(QStringLiteral("saveButton")), "the event sheet did not stay open");
        QCOMPARE(notesOf(app), note);
    }

    // The tutor's photo picker offers the same folder; the 24 MP photo opens in the cropper, drawn,
    // and goes to the chat as the selected photo.
    void theCropperOpensTheEditorPhoto()
    {
        const Gallery gallery;
        WalkApp::Options options = withRelay();
        WalkApp app(options);
        openChat(app);
        app.tap(QStringLiteral("attachButton"));
        app.tap(QStringLiteral("Gallery"));
        openFolder(app, gallery.folder());
        QVERIFY2(app.waitForText(kEditorPhoto), qPrintable(screenText(app)));
        app.tap(kEditorPhoto);
        QVERIFY2(app.waitFor([&] { return app.byName(QStringLiteral("cropFrame")) || app.byName(QStringLiteral("cropError")); }),
            qPrintable(screenText(app)));
        QVERIFY2(!app.byName(QStringLiteral("cropError")), qPrintable(screenText(app)));
        QQuickItem *image = app.waitForName(QStringLiteral("cropImage"));
        QVERIFY2(image, qPrintable(screenText(app)));
        app.settle();
        app.screenshot(QStringLiteral("gallery-pictures-cropper"));
        // The photo is drawn: its red band at the top (inside the frame, under no veil), its
        // landscape lower down.
        const QImage shot = app.window()->grabWindow();
        const auto colourAt = [&](QPointF point) { return shot.pixelColor((point * shot.devicePixelRatio()).toPoint()); };
        const QRectF shown = image->mapRectToScene(QRectF(0, 0, image->width(), image->height()));
        const QColor top = colourAt(QPointF(shown.center().x(), shown.top() + shown.height() * 0.18));
        const QColor low = colourAt(QPointF(shown.center().x(), shown.top() + shown.height() * 0.7));
        QVERIFY2(isRed(top) && !isRed(low), qPrintable(QStringLiteral("top %1, low %2").arg(top.name(), low.name())));
        app.tap(QStringLiteral("doneButton"));
        QVERIFY2(app.waitForName(QStringLiteral("selectedImage")), qPrintable(screenText(app)));
    }
};

QTEST_MAIN(GalleryPicturesWalk)
#include "tst_gallery_pictures.moc"
