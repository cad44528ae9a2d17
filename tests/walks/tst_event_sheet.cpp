// The event sheet as a student uses it: a homework for tomorrow with its subject, notes, a
// reminder from the pickers and a date from the date picker; the card that shows it (done, edit,
// delete); a picture attached and looked at full screen; links; the study-plan banner; and
// everything still there after a restart; a save whose write fails keeps the sheet and its text.
#include "walk.h"

#include "crafted_pictures.h"

#include "platform/launcher/url_launcher.h"
#include "services/database/sql.h"

#include <QFile>
#include <QImage>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>

using quillora::platform::FakeUrlLauncher;
using quillora::platform::UrlLauncher;
using quillora::test::WalkApp;

namespace {

// Scrolls the event form until the links row is in view (the sheet's lower part may lie under
// its button bar).
void revealLinks(WalkApp &app)
{
    for (int i = 0; i < 4 && !app.byName(QStringLiteral("linksPlaceholder")); ++i)
        app.flick(app.byText(QStringLiteral("Notes")), QPointF(0, -250), 300);
}

QString screenText(const WalkApp &app)
{
    return app.visibleTexts().join(QStringLiteral(" | "));
}

QVariant scalar(const WalkApp &app, const QString &sql)
{
    return sql::scalar(app.db(), sql).value_or(QVariant());
}

// The colour of the board picture: pure orange, which a texture or a tint over it would change.
const QColor kBoardColour(255, 165, 0);

// How the full-screen viewer draws the picture: the window's first rows (where a sheet has its
// handle) and points across the fitted picture, whose colour must be the file's own.
QString viewerFaults(const WalkApp &app, QQuickItem *picture)
{
    const QImage shot = app.window()->grabWindow();
    const qreal dpr = shot.devicePixelRatio();
    QStringList faults;
    const auto at = [&](QPointF p) { return shot.pixelColor(int(p.x() * dpr), int(p.y() * dpr)); };
    for (const qreal x : {8.0, app.window()->width() / 2.0, app.window()->width() - 8.0}) {
        const QColor top = at(QPointF(x, 6));
        if (top.red() > 8 || top.green() > 8 || top.blue() > 8)
            faults << QStringLiteral("top at x=%1 is %2, not black").arg(x).arg(top.name());
    }
    // The 64x48 picture fitted to the width, centred in the height.
    const QPointF centre = picture->mapToScene(QPointF(picture->width() / 2, picture->height() / 2));
    const qreal half = picture->width() * 48 / 64 / 2;
    for (const QPointF offset : {QPointF(0, 0), QPointF(-picture->width() / 3, -half / 2), QPointF(picture->width() / 3, half / 2)}) {
        const QColor seen = at(centre + offset);
        if (seen.rgb() != kBoardColour.rgb())
            faults << QStringLiteral("picture at %1,%2 is %3, not %4")
                          .arg(centre.x() + offset.x()).arg(centre.y() + offset.y()).arg(seen.name(), kBoardColour.name());
    }
    return faults.join(QStringLiteral("; "));
}

// A folder of the student's files holding a picture, board.png.
class Pictures {
public:
    Pictures()
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(kBoardColour);
        image.save(m_dir.filePath(QStringLiteral("board.png")));
        s_folder = m_dir.path();
    }
    ~Pictures() { s_folder.clear(); }
    static QString folder() { return s_folder; }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    static inline QString s_folder;
};

// Opens the app's file picker from the open event sheet on the student's folder.
void openFilePicker(WalkApp &app, const QString &source = QStringLiteral("source_files"))
{
    // On a small phone the attachments lie further down the form.
    for (int i = 0; i < 4 && !app.byName(QStringLiteral("attachmentsPlaceholder")) && !app.byName(QStringLiteral("attachmentsAddButton")); ++i)
        app.flick(app.byText(QStringLiteral("Notes")), QPointF(0, -250), 300);
    if (app.byName(QStringLiteral("attachmentsPlaceholder")))
        app.tap(QStringLiteral("attachmentsPlaceholder"));
    else
        app.tap(QStringLiteral("attachmentsAddButton"));
    app.tap(source);
    QQuickItem *folder = app.waitForName(QStringLiteral("folderField"));
    QVERIFY2(folder, qPrintable(screenText(app)));
    app.tap(folder);
    QTest::keyClick(app.window(), Qt::Key_A, Qt::ControlModifier);
    app.type(Pictures::folder());
    QTest::keyClick(app.window(), Qt::Key_Return);
}

// Adds board.png from the device's files in the open event sheet.
void attachBoardPicture(WalkApp &app)
{
    openFilePicker(app);
    if (QTest::currentTestFailed())
        return;
    QVERIFY2(app.waitForText(QStringLiteral("board.png")), qPrintable(screenText(app)));
    app.tap(QStringLiteral("board.png"));
    QVERIFY2(app.waitFor([&] { return !app.byName(QStringLiteral("folderField")) && app.showsText(QStringLiteral("board.png")); }),
        "the picked picture is not listed in the sheet");
}

// Scrolls the sheet's form up by a slow drag on the attachments' title.
void scrollFormUp(WalkApp &app)
{
    QQuickItem *title = app.byText(QStringLiteral("Attachments"));
    QVERIFY2(title, qPrintable(screenText(app)));
    const QPointF from = title->mapToScene(QPointF(title->width() / 2, title->height() / 2));
    app.drag(from, from - QPointF(0, 400), 900);
}

// Opens the subject list and picks Math.
void chooseMath(WalkApp &app)
{
    app.tap(QStringLiteral("subjectField"));
    app.tap(QStringLiteral("Math"));
    QVERIFY2(app.showsText(QStringLiteral("Math")) && app.openPopups().size() == 1, qPrintable(screenText(app)));
}

// Opens the subject list and picks Art, its first subject.
void chooseArt(WalkApp &app)
{
    app.tap(QStringLiteral("subjectField"));
    app.tap(QStringLiteral("Art"));
}

// A new homework in the sheet opened by "+", with the subject Art.
void startHomework(WalkApp &app)
{
    app.tap(QStringLiteral("add"));
    QVERIFY2(app.waitForName(QStringLiteral("saveButton")), "the event sheet did not open");
    chooseArt(app);
}

// Saves the open sheet. The first event a student saves brings the store-review question, which
// must wait until the sheet has gone; the student answers "Not really".
void saveAndAnswerTheReviewQuestion(WalkApp &app)
{
    app.tap(QStringLiteral("saveButton"));
    QVERIFY2(app.waitFor([&] { return !app.byName(QStringLiteral("saveButton")); }), qPrintable(screenText(app)));
    const QString question = QStringLiteral("Do you like Quillora?");
    app.waitFor([&] { return app.showsText(question) || app.openPopups().isEmpty(); });
    if (app.showsText(question))
        QVERIFY2(app.openPopups().size() == 1, "the review question came over the still-open event sheet");
    app.declineReviewQuestionIfAsked();
    QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), qPrintable(screenText(app)));
}

} // namespace

class EventSheetWalk : public QObject {
    Q_OBJECT

private slots:
    void homeworkForTomorrowFromAddToDelete()
    {
        const Pictures pictures;
        WalkApp app; // Monday 14 December 2026, 9:30

        // A homework for tomorrow: the date from the date picker, subject and notes.
        app.tap(QStringLiteral("add"));
        QVERIFY2(app.waitForName(QStringLiteral("dateText")), "the event sheet did not open");
        app.tap(QStringLiteral("dateText"));
        app.tap(QStringLiteral("15"));
        app.tap(QStringLiteral("okButton"));
        QVERIFY2(app.eventuallyShows(QStringLiteral("Tuesday, December 15, 2026")), qPrintable(screenText(app)));
        chooseMath(app);
        app.typeInto(app.byName(QStringLiteral("notesField")), QStringLiteral("Exercises 1 to 5"));

        // A reminder at 17:00 the day before, from the date and time pickers.
        app.tap(QStringLiteral("scheduleSwitch"));
        if (app.waitForText(QStringLiteral("Cancel"), 1500) && app.openPopups().size() > 1)
            app.tap(QStringLiteral("Enable notifications"));
        app.tap(QStringLiteral("Schedule time"));
        app.tap(QStringLiteral("14"));
        app.tap(QStringLiteral("okButton"));
        QVERIFY2(app.waitForName(QStringLiteral("hourWheel")), "the time picker did not open");
        app.tap(QStringLiteral("5"));
        app.tap(QStringLiteral("PM"));
        app.tap(QStringLiteral("okButton"));
        QVERIFY2(app.eventuallyShowsContaining(QStringLiteral("Dec 14, 2026 5:00")), qPrintable(screenText(app)));

        // Saved: the sheet goes before the store-review question comes.
        saveAndAnswerTheReviewQuestion(app);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(scalar(app, QStringLiteral("SELECT COUNT(*) FROM diary")).toInt(), 1);
        const QString id = scalar(app, QStringLiteral("SELECT id FROM diary")).toString();

        // It shows on tomorrow's page.
        app.swipeLeft(app.byName(QStringLiteral("dayPager")));
        QVERIFY2(app.eventuallyShows(QStringLiteral("Homework - Math")), qPrintable(screenText(app)));
        QVERIFY(app.eventuallyShows(QStringLiteral("Exercises 1 to 5")));

        // The done circle marks it done and opens nothing.
        app.tap(QStringLiteral("doneCircle"));
        QVERIFY2(app.openPopups().isEmpty(), "the done circle also opened the edit sheet");
        QCOMPARE(scalar(app, QStringLiteral("SELECT done FROM diary")).toInt(), 1);

        // Edited through its card.
        app.tap(QStringLiteral("Homework - Math"));
        QVERIFY2(app.waitForText(QStringLiteral("Update")), "the card did not open the edit sheet");
        app.typeInto(app.byName(QStringLiteral("notesField")), QStringLiteral(" and 6"));
        app.tap(QStringLiteral("Update"));
        QVERIFY(app.waitForText(QStringLiteral("Exercises 1 to 5 and 6")));

        // A picture on it, looked at full screen and closed with its own arrow, then the back key.
        app.tap(QStringLiteral("Homework - Math"));
        attachBoardPicture(app);
        app.tap(QStringLiteral("Update"));
        QVERIFY(app.waitFor([&] { return app.openPopups().isEmpty(); }));
        QCOMPARE(scalar(app, QStringLiteral("SELECT COUNT(*) FROM event_attachments WHERE deletedAt IS NULL")).toInt(), 1);
        app.tap(QStringLiteral("Homework - Math"));
        QVERIFY(app.waitForText(QStringLiteral("board.png")));
        app.tap(QStringLiteral("board.png"));
        QQuickItem *picture = app.waitForName(QStringLiteral("attachmentImage"));
        QVERIFY2(picture, "the picture did not open full screen");
        QCOMPARE(app.openPopups().constLast()->height(), app.window()->height());
        // A plain black page: no sheet's white strip and handle above it, the picture as it is.
        app.settle();
        const QString faults = viewerFaults(app, picture);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
        app.tap(QStringLiteral("closeButton"));
        QVERIFY2(!app.byName(QStringLiteral("attachmentImage")), "the viewer's close arrow did not close it");
        QVERIFY(app.byName(QStringLiteral("saveButton")));
        app.tap(QStringLiteral("board.png"));
        QVERIFY(app.waitForName(QStringLiteral("attachmentImage")));
        app.back();
        QVERIFY2(!app.byName(QStringLiteral("attachmentImage")), "the back key did not close the viewer");
        app.back();
        QVERIFY(app.waitFor([&] { return app.openPopups().isEmpty(); }));

        // Everything is still there after a restart.
        app.restart();
        app.swipeLeft(app.waitForName(QStringLiteral("dayPager")));
        QVERIFY2(app.eventuallyShows(QStringLiteral("Exercises 1 to 5 and 6")), qPrintable(screenText(app)));
        QCOMPARE(scalar(app, QStringLiteral("SELECT done FROM diary WHERE id = ") + id).toInt(), 1);
        QVERIFY(!scalar(app, QStringLiteral("SELECT localNotification FROM diary")).isNull());
        QCOMPARE(scalar(app, QStringLiteral("SELECT COUNT(*) FROM event_attachments WHERE deletedAt IS NULL")).toInt(), 1);

        // The card's delete button asks only for the confirmation.
        app.tap(QStringLiteral("deleteButton"));
        QVERIFY2(app.waitForText(QStringLiteral("Delete Event")), qPrintable(screenText(app)));
        QCOMPARE(app.openPopups().size(), 1);
        QVERIFY2(!app.showsText(QStringLiteral("Update")), "the delete button also opened the edit sheet");
        app.tap(QStringLiteral("Delete"));
        QVERIFY(app.waitFor([&] { return app.openPopups().isEmpty(); }));
        QCOMPARE(scalar(app, QStringLiteral("SELECT COUNT(*) FROM diary")).toInt(), 0);
        QVERIFY(app.eventuallyShows(QStringLiteral("No events for today")));

        // Everything the app made on the way (databases, attachments, reminders, the widget's
        // store, the analytics log...) is the owner's alone.
        QCOMPARE(app.entriesNotOwnerOnly(), QStringList());
    }

    // A save whose write fails (another program holds the database file's write lock): the
    // sheet stays with what the student typed and says so; saved again once the file is free.
    void aSaveThatCannotBeWrittenKeepsTheSheet()
    {
        WalkApp app;
        startHomework(app);
        app.typeInto(app.byName(QStringLiteral("notesField")), QStringLiteral("Bring the atlas"));
        const QString lockName = QStringLiteral("walk_write_lock");
        {
            QSqlDatabase lock = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), lockName);
            lock.setDatabaseName(app.db().databaseName());
            QVERIFY(lock.open());
            QVERIFY(QSqlQuery(lock).exec(QStringLiteral("BEGIN EXCLUSIVE")));
            app.clearToasts();
            app.tap(QStringLiteral("saveButton"));
            const QString message = QStringLiteral("Could not save the event. Please try again.");
            QVERIFY2(app.waitFor([&] { return app.toasts().contains(message); }), qPrintable(app.toasts().join(QStringLiteral(" | "))));
            // The sheet is still the one open, with the notes as typed.
            QVERIFY2(app.openPopups().size() == 1 && app.showsText(QStringLiteral("Bring the atlas")), qPrintable(screenText(app)));
            QQuickItem *notes = app.byName(QStringLiteral("notesField"));
            QVERIFY2(notes, qPrintable(screenText(app)));
            QCOMPARE(notes->property("text").toString(), QStringLiteral("Bring the atlas"));
            QCOMPARE(scalar(app, QStringLiteral("SELECT COUNT(*) FROM diary")).toInt(), 0);
            QVERIFY(QSqlQuery(lock).exec(QStringLiteral("ROLLBACK")));
            lock.close();
        }
        QSqlDatabase::removeDatabase(lockName);
        // The message over the sheet's buttons is closed; the student saves again.
        app.closeToasts();
        QVERIFY2(app.waitForName(QStringLiteral("saveButton")), qPrintable(screenText(app)));
        saveAndAnswerTheReviewQuestion(app);
        QCOMPARE(scalar(app, QStringLiteral("SELECT COUNT(*) FROM diary WHERE notes = 'Bring the atlas'")).toInt(), 1);
    }

    void linksAreStoredAsTheyCanBeOpened()
    {
        auto launcher = std::make_unique<FakeUrlLauncher>();
        FakeUrlLauncher *launched = launcher.get();
        UrlLauncher::setInstance(std::move(launcher));
        WalkApp app;

        startHomework(app);
        // An address that no browser can open is refused at once.
        revealLinks(app);
        app.tap(QStringLiteral("linksPlaceholder"));
        app.typeInto(app.waitForName(QStringLiteral("linkUrlField")), QStringLiteral("https://exa%zzmple.com"));
        app.tap(QStringLiteral("Save"));
        QVERIFY2(app.eventuallyShows(QStringLiteral("This doesn't look like a valid link.")), qPrintable(screenText(app)));
        app.tap(QStringLiteral("Cancel"));
        // A link typed with a space in its path.
        revealLinks(app);
        app.tap(QStringLiteral("linksPlaceholder"));
        app.typeInto(app.waitForName(QStringLiteral("linkUrlField")), QStringLiteral("example.com/my notes"));
        app.tap(QStringLiteral("Save"));
        QVERIFY2(app.waitForText(QStringLiteral("example.com/my notes")), qPrintable(screenText(app)));
        saveAndAnswerTheReviewQuestion(app);
        if (QTest::currentTestFailed())
            return;

        // The stored link opens from the sheet.
        app.tap(QStringLiteral("Homework - Art"));
        QVERIFY(app.waitForName(QStringLiteral("notesField")));
        for (int i = 0; i < 4 && !app.byText(QStringLiteral("example.com/my notes")); ++i)
            app.flick(app.byText(QStringLiteral("Notes")), QPointF(0, -250), 300);
        app.tap(app.waitForText(QStringLiteral("example.com/my notes")));
        QVERIFY2(!app.showsText(QStringLiteral("Could not open the link.")), "a saved link could not be opened");
        QCOMPARE(launched->launched.size(), 1);
        QVERIFY2(launched->launched.constFirst().startsWith(QStringLiteral("external https://example.com/my")),
            qPrintable(launched->launched.constFirst()));
        UrlLauncher::setInstance(nullptr);
    }

    // On a small phone the file picker of the event sheet lists what an event can hold, each
    // row's name, size and date apart; a pick is staged. The gallery offers the pictures only.
    void theAttachmentPickerReadsClearlyOnASmallPhone()
    {
        const Pictures pictures;
        for (const char *name : {"chapter 4 - the french revolution, summary and questions.pdf", "notes.txt",
                 "IMG_20261201_153012_with_a_rather_long_name.jpg"}) {
            QFile file(pictures.filePath(QString::fromLatin1(name)));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(3000, 'x'));
        }
        WalkApp::Options options;
        options.windowSize = QSize(360, 640);
        WalkApp app(options);
        startHomework(app);
        openFilePicker(app);
        QVERIFY2(app.waitForText(QStringLiteral("board.png")), qPrintable(screenText(app)));
        QVERIFY(!app.showsText(QStringLiteral("notes.txt")));
        const QList<QQuickItem *> rows = app.allByName(QStringLiteral("galleryEntry"));
        QCOMPARE(rows.size(), 3);
        for (QQuickItem *row : rows) {
            const QString overlap = overlappingTexts(app, row);
            QVERIFY2(overlap.isEmpty(), qPrintable(QStringLiteral("drawn over each other: ") + overlap));
            QVERIFY2(app.isWhollyVisible(row), qPrintable(screenText(app)));
        }
        for (int i = 1; i < rows.size(); ++i) {
            const QRectF a = rows[i - 1]->mapRectToScene(QRectF(0, 0, rows[i - 1]->width(), rows[i - 1]->height()));
            const QRectF b = rows[i]->mapRectToScene(QRectF(0, 0, rows[i]->width(), rows[i]->height()));
            QVERIFY2(!a.intersects(b), "two rows lie over each other");
        }
        QVERIFY2(app.eventuallyShowsContaining(QStringLiteral(" KB\u2069 · ")), qPrintable(screenText(app)));
        app.tap(QStringLiteral("chapter 4 - the french revolution, summary and questions.pdf"));
        QVERIFY2(app.waitFor([&] {
            return !app.byName(QStringLiteral("folderField"))
                && app.showsText(QStringLiteral("chapter 4 - the french revolution, summary and questions.pdf"));
        }),
            qPrintable(screenText(app)));
        QCOMPARE(app.byName(QStringLiteral("attachmentsCount"))->property("text").toString(), QStringLiteral("1/10"));

        // The gallery: the pictures only.
        openFilePicker(app, QStringLiteral("source_gallery"));
        QVERIFY2(app.waitForText(QStringLiteral("board.png")), qPrintable(screenText(app)));
        QVERIFY(!app.showsText(QStringLiteral("chapter 4 - the french revolution, summary and questions.pdf")));
        QCOMPARE(app.allByName(QStringLiteral("galleryEntry")).size(), 2);
    }

    // A picture one pixel wide and 60000 long (a few hundred bytes) beside photos in the gallery:
    // its thumbnail costs no more than the others', so the open form survives, every thumbnail
    // shows, and the strip can be attached.
    void aSixtyThousandPixelStripInTheGalleryShowsLikeAPhoto()
    {
        const Pictures pictures;
        QImage photo(640, 480, QImage::Format_RGB32);
        photo.fill(QColor(40, 120, 200));
        QVERIFY(photo.save(pictures.filePath(QStringLiteral("IMG_0001.jpg")), "JPEG"));
        QImage strip(1, 60000, QImage::Format_RGB32);
        strip.fill(kBoardColour);
        QVERIFY(strip.save(pictures.filePath(QStringLiteral("strip.png")), "PNG"));

        WalkApp app;
        startHomework(app);
        openFilePicker(app, QStringLiteral("source_gallery"));
        QVERIFY2(app.waitForText(QStringLiteral("strip.png")), qPrintable(screenText(app)));
        const auto thumbnailsShown = [&] {
            const QList<QQuickItem *> thumbnails = app.allByName(QStringLiteral("fileThumbnail"));
            return thumbnails.size() == 3 && std::all_of(thumbnails.cbegin(), thumbnails.cend(), [](QQuickItem *item) {
                return item->property("status").toInt() == 1; // Image.Ready
            });
        };
        QVERIFY2(app.waitFor(thumbnailsShown), "not every thumbnail of the gallery shows");
        // The strip's thumbnail is its own colour (under the row's light tint), filling its square.
        QQuickItem *stripRow = app.byText(QStringLiteral("strip.png"));
        QQuickItem *stripThumbnail = nullptr;
        for (QQuickItem *thumbnail : app.allByName(QStringLiteral("fileThumbnail"))) {
            const QRectF box = thumbnail->mapRectToScene(QRectF(0, 0, thumbnail->width(), thumbnail->height()));
            const QPointF text = stripRow->mapToScene(QPointF(0, stripRow->height() / 2));
            if (text.y() > box.top() && text.y() < box.bottom())
                stripThumbnail = thumbnail;
        }
        QVERIFY2(stripThumbnail, "the strip's row has no thumbnail");
        app.screenshot(QStringLiteral("event-sheet-gallery-with-a-long-strip"));
        const QImage shot = app.window()->grabWindow();
        const QPointF centre = stripThumbnail->mapToScene(QPointF(stripThumbnail->width() / 2, stripThumbnail->height() / 2));
        const QColor seen = shot.pixelColor((centre * shot.devicePixelRatio()).toPoint());
        QVERIFY2(qAbs(seen.red() - kBoardColour.red()) <= 24 && qAbs(seen.green() - kBoardColour.green()) <= 24
                && qAbs(seen.blue() - kBoardColour.blue()) <= 24,
            qPrintable(seen.name()));

        // A picture from the gallery is attached as a photo of its own name.
        app.tap(QStringLiteral("strip.png"));
        QVERIFY2(app.waitFor([&] { return !app.byName(QStringLiteral("folderField")) && app.showsTextContaining(QStringLiteral("Photo ")); }),
            qPrintable(screenText(app)));
        QVERIFY2(app.byName(QStringLiteral("saveButton")), "the event sheet did not stay open");
        QCOMPARE(app.byName(QStringLiteral("attachmentsCount"))->property("text").toString(), QStringLiteral("1/10"));
    }

    // A JPEG of a few hundred bytes whose header claims a progressive CMYK picture of 12247 pixels
    // a side (its decoder would hold more than a gigabyte whatever the thumbnail's size) among
    // photos in the gallery: it shows the placeholder, every photo's thumbnail shows, the open form
    // stays open and a photo beside it can be attached.
    void aHugeProgressiveJpegInTheGalleryIsRefusedAndHoldsBackNoPhoto()
    {
        const Pictures pictures;
        const QList<QColor> colours{QColor(40, 120, 200), QColor(200, 60, 60), QColor(60, 160, 80)};
        for (int i = 0; i < colours.size(); ++i) {
            QImage photo(640, 480, QImage::Format_RGB32);
            photo.fill(colours[i]);
            QVERIFY(photo.save(pictures.filePath(QStringLiteral("IMG_000%1.jpg").arg(i + 1)), "JPEG"));
        }
        const QString hugeName = QStringLiteral("IMG_0004.jpg");
        {
            QFile huge(pictures.filePath(hugeName));
            QVERIFY(huge.open(QIODevice::WriteOnly));
            huge.write(quillora::test::craftedJpeg(QSize(12247, 12247), true, {{1, 1}, {1, 1}, {1, 1}, {1, 1}}));
        }

        WalkApp app;
        startHomework(app);
        openFilePicker(app, QStringLiteral("source_gallery"));
        QVERIFY2(app.waitForText(hugeName), qPrintable(screenText(app)));
        // Each row's thumbnail, by the row's name beside it.
        const auto thumbnailOf = [&](const QString &name) -> QQuickItem * {
            QQuickItem *text = app.byText(name);
            if (!text)
                return nullptr;
            const qreal y = text->mapToScene(QPointF(0, text->height() / 2)).y();
            for (QQuickItem *thumbnail : app.allByName(QStringLiteral("fileThumbnail"))) {
                const QRectF box = thumbnail->mapRectToScene(QRectF(0, 0, thumbnail->width(), thumbnail->height()));
                if (y > box.top() && y < box.bottom())
                    return thumbnail;
            }
            return nullptr;
        };
        const QStringList photos{QStringLiteral("IMG_0001.jpg"), QStringLiteral("IMG_0002.jpg"), QStringLiteral("IMG_0003.jpg"),
            QStringLiteral("board.png")};
        const auto settled = [&] {
            QQuickItem *huge = thumbnailOf(hugeName);
            if (!huge || huge->property("status").toInt() != 3) // Image.Error: the placeholder stays
                return false;
            return std::all_of(photos.cbegin(), photos.cend(), [&](const QString &name) {
                QQuickItem *thumbnail = thumbnailOf(name);
                return thumbnail && thumbnail->property("status").toInt() == 1; // Image.Ready
            });
        };
        QVERIFY2(app.waitFor(settled), "the photos' thumbnails do not all show, or the huge picture's does not give up");
        QVERIFY2(app.byName(QStringLiteral("folderField")), "the picker did not stay open");
        app.screenshot(QStringLiteral("event-sheet-gallery-with-a-huge-progressive-jpeg"));
        // The placeholder's picture sign shows in the huge picture's box.
        QQuickItem *hugeThumbnail = thumbnailOf(hugeName);
        QQuickItem *sign = nullptr;
        for (QQuickItem *sibling : hugeThumbnail->parentItem()->childItems())
            if (sibling != hugeThumbnail && sibling->property("text").toString() == QLatin1String("image"))
                sign = sibling;
        QVERIFY2(sign && sign->isVisible(), "the huge picture's box shows no placeholder");

        // A photo beside it is attached; the form is still open.
        app.tap(QStringLiteral("IMG_0002.jpg"));
        QVERIFY2(app.waitFor([&] { return !app.byName(QStringLiteral("folderField")) && app.showsTextContaining(QStringLiteral("Photo ")); }),
            qPrintable(screenText(app)));
        QVERIFY2(app.byName(QStringLiteral("saveButton")), "the event sheet did not stay open");
        QCOMPARE(app.byName(QStringLiteral("attachmentsCount"))->property("text").toString(), QStringLiteral("1/10"));
    }

    void studyPlanBannerLeavesTheSavedPictureOnTheEvent()
    {
        const Pictures pictures;
        WalkApp app;
        startHomework(app);
        attachBoardPicture(app);

        // The banner stores the event with its picture; the plan's options are left with the back key.
        scrollFormUp(app);
        app.tap(QStringLiteral("studyPlanBanner"));
        QVERIFY(app.waitFor([&] { return app.openPopups().size() == 2; }));
        app.back();
        QVERIFY2(app.byName(QStringLiteral("saveButton")), "the event sheet did not stay open");
        QCOMPARE(scalar(app, QStringLiteral("SELECT COUNT(*) FROM event_attachments WHERE deletedAt IS NULL")).toInt(), 1);

        // The picture is the event's now: removing it in the sheet removes it from the event.
        app.tap(QStringLiteral("removeAttachmentButton"));
        app.tap(QStringLiteral("Delete"));
        QVERIFY(!app.showsText(QStringLiteral("board.png")));
        app.tap(QStringLiteral("saveButton"));
        QVERIFY2(!app.showsTextContaining(QStringLiteral("could not be saved")), qPrintable(screenText(app)));
        QVERIFY(app.waitFor([&] { return !app.byName(QStringLiteral("saveButton")); }));
        QCOMPARE(scalar(app, QStringLiteral("SELECT COUNT(*) FROM diary")).toInt(), 1);
        QCOMPARE(scalar(app, QStringLiteral("SELECT COUNT(*) FROM event_attachments WHERE deletedAt IS NULL")).toInt(), 0);
    }

    void theFormStaysInViewAndTheKeyboardCloses()
    {
        WalkApp app;
        app.tap(QStringLiteral("add"));
        QVERIFY(app.waitForName(QStringLiteral("saveButton")));
        // The subject list, longer than its box, scrolls with a mouse wheel too.
        app.tap(QStringLiteral("subjectField"));
        QQuickItem *art = app.waitForText(QStringLiteral("Art"));
        QVERIFY2(art, qPrintable(screenText(app)));
        const qreal artTop = art->mapToScene(QPointF(0, 0)).y();
        app.wheel(art, -360);
        QVERIFY2(!app.byText(QStringLiteral("Art")) || app.byText(QStringLiteral("Art"))->mapToScene(QPointF(0, 0)).y() < artTop - 50,
            "the subject list did not scroll with the wheel");
        app.back();
        QVERIFY2(app.byName(QStringLiteral("saveButton")), "the back key on the subject list closed the event sheet");
        // Tapping a field that is in view leaves the form where it is.
        app.tap(QStringLiteral("notesField"));
        QVERIFY2(app.showsText(QStringLiteral("Date")) && app.showsText(QStringLiteral("Subject")),
            "the date row or the subject went under the category tabs");
        // While the notes are typed, the bar above the keyboard offers Close, which puts it away.
        app.type(QStringLiteral("Read"));
        app.tap(QStringLiteral("closeKeyboardButton"));
        QVERIFY(!app.byName(QStringLiteral("closeKeyboardButton")));
        QVERIFY(!app.byName(QStringLiteral("notesField"))->hasActiveFocus());
        QVERIFY(app.eventuallyShows(QStringLiteral("Read")));
        // The back key while typing puts only the keyboard away, as on a phone: the sheet stays with
        // what was typed, and the next back key closes it.
        app.tap(QStringLiteral("notesField"));
        app.type(QStringLiteral(" chapter 4"));
        app.back();
        QVERIFY2(app.byName(QStringLiteral("saveButton")), "the back key while typing closed the event sheet");
        QVERIFY(!app.byName(QStringLiteral("closeKeyboardButton")));
        QVERIFY(!app.byName(QStringLiteral("notesField"))->hasActiveFocus());
        QVERIFY2(app.eventuallyShows(QStringLiteral("Read chapter 4")), qPrintable(screenText(app)));
        app.back();
        QVERIFY2(app.waitFor([&] { return app.openPopups().isEmpty(); }), "the second back key did not close the sheet");
    }
};

QTEST_MAIN(EventSheetWalk)
#include "tst_event_sheet.moc"
