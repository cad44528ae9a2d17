// Shrinking photos before upload: upright, at most 1024 on the longer side, JPEG without metadata.

#include "platform/files/paths.h"
#include "services/ai/image_compression.h"
#include "cloud_await.h"
#include "test_support.h"

#include <QImageReader>
#include <QImageWriter>
#include <QTest>

using namespace quillora::platform;
using namespace quillora::test;

// Writes JPEG photos of known size and orientation into a fresh folder, runs each through
// ImageCompression::compressFile and inspects the file it names. The data rows feed photo(), which
// paints a red corner mark; the output's size and the place of that mark together show that
// scaling and turning were both done in the pixels. init() has to come first, since the sources
// lie in its folder and Paths is global state. Input that cannot be decoded must end in an empty
// optional.
class TestImageCompression : public QObject {
    Q_OBJECT

    std::unique_ptr<TempDataDir> m_data;

    // A JPEG of the stored size; with a rotation it carries an EXIF orientation tag.
    QString photo(const QString &name, QSize stored, QImageIOHandler::Transformation transformation)
    {
        QImage image(stored, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        // A mark in the stored top-left corner shows where it ends up.
        for (int y = 0; y < stored.height() / 10; ++y)
            for (int x = 0; x < stored.width() / 10; ++x)
                image.setPixelColor(x, y, Qt::red);
        const QString path = m_data->file(name);
        QImageWriter writer(path, "jpeg");
        // The tag alone changes, not the pixels: a 4000 x 3000 image tagged Rotate90 is still
        // stored lying down, and is a portrait only to a reader that honours the tag.
        writer.setTransformation(transformation);
        writer.write(image);
        return path;
    }

private slots:
    void init()
    {
        m_data = std::make_unique<TempDataDir>();
        Paths::setDataDir(m_data->path());
    }

    void shrinksUprightWithoutMetadata_data()
    {
        QTest::addColumn<QSize>("stored");
        QTest::addColumn<int>("transformation");
        QTest::addColumn<QSize>("expected");
        // Stored on its side with an orientation tag: a 3000 x 4000 portrait photo.
        QTest::newRow("portrait 3000x4000 held upright") << QSize(4000, 3000) << int(QImageIOHandler::TransformationRotate90) << QSize(768, 1024);
        QTest::newRow("portrait 3000x4000") << QSize(3000, 4000) << int(QImageIOHandler::TransformationNone) << QSize(768, 1024);
        QTest::newRow("1000x800 keeps its size") << QSize(1000, 800) << int(QImageIOHandler::TransformationNone) << QSize(1000, 800);
        // 1000 x 1024 / 2049 is 499.76, so the shorter side has to be rounded to 500; cutting off
        // the fraction would give 499.
        QTest::newRow("odd ratio rounds") << QSize(2049, 1000) << int(QImageIOHandler::TransformationNone) << QSize(1024, 500);
    }

    void shrinksUprightWithoutMetadata()
    {
        QFETCH(QSize, stored);
        QFETCH(int, transformation);
        QFETCH(QSize, expected);
        const QString source = photo(QStringLiteral("IMG_0042.photo.jpg"), stored,
                                     QImageIOHandler::Transformation(transformation));

        const std::optional<QString> out = await(ImageCompression::compressFile(source));
        QVERIFY(out.has_value());
        QCOMPARE(QFileInfo(*out).dir().absolutePath(), QDir(Paths::temporaryDir()).absolutePath());
        // Only the last suffix is dropped from the source name, so the dot inside "IMG_0042.photo"
        // survives.
        QVERIFY(QFileInfo(*out).fileName().startsWith(QStringLiteral("IMG_0042.photo_compressed_")));
        QVERIFY(out->endsWith(QStringLiteral(".jpg")));

        QImageReader reader(*out);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.transformation(), QImageIOHandler::TransformationNone);
        QFile file(*out);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY2(!file.readAll().contains("Exif"), "the compressed photo keeps no EXIF block");
        // QImageReader does not apply an orientation tag unless told to, so this size is that of
        // the pixels as stored.
        const QImage image = QImageReader(*out).read();
        QCOMPARE(image.size(), expected);
        // The stored top-left mark is where the orientation puts it: top-right after a quarter turn.
        const QPoint mark = transformation == QImageIOHandler::TransformationRotate90
            ? QPoint(image.width() - 5, 5) : QPoint(5, 5);
        // JPEG is lossy, hence a threshold and not pure red. The dark green around the mark has no
        // red at all, so the two cannot be confused.
        QVERIFY(image.pixelColor(mark).red() > 180);
    }

    void undecodableGivesNothing()
    {
        const QString path = m_data->file(QStringLiteral("notes.jpg"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();
        QVERIFY(!await(ImageCompression::compressFile(path)).has_value());
        QVERIFY(!await(ImageCompression::compressFile(m_data->file(QStringLiteral("missing.jpg")))).has_value());
    }
};

QTEST_GUILESS_MAIN(TestImageCompression)
#include "tst_image_compression.moc"
