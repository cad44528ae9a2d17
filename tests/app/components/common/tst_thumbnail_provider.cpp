// The file picker's thumbnails: palette pictures (1-bit and 8-bit PNGs, as image tools write a
// one-colour picture) show their colours at every size, every picture fills its square cropped to
// its middle, and the corners outside the rounding stay transparent. Thumbnails are read several at
// once: one that is slow to read, or refused, holds back no other.
#include "components/common/thumbnail_provider.h"

#include <QColor>
#include <QQuickTextureFactory>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QRgb kOrange = qRgb(255, 165, 0);
const QRgb kBlue = qRgb(0, 0, 255);

bool near(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) <= 3 && qAbs(qGreen(a) - qGreen(b)) <= 3 && qAbs(qBlue(a) - qBlue(b)) <= 3
        && qAlpha(a) == 255;
}

QString describe(QRgb c)
{
    return QColor::fromRgba(c).name(QColor::HexArgb);
}

} // namespace

class TstThumbnailProvider : public QObject {
    Q_OBJECT

private slots:
    void palettePicturesKeepTheirColours_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("side");
        for (const int side : {100, 200, 1000}) {
            QTest::addRow("1-bit %d", side) << int(QImage::Format_Mono) << side;
            QTest::addRow("8-bit palette %d", side) << int(QImage::Format_Indexed8) << side;
            QTest::addRow("24-bit %d", side) << int(QImage::Format_RGB32) << side;
        }
    }
    void palettePicturesKeepTheirColours()
    {
        QFETCH(int, format);
        QFETCH(int, side);
        QTemporaryDir dir;
        QImage picture(side, side, QImage::Format(format));
        if (picture.format() == QImage::Format_RGB32) {
            picture.fill(kOrange);
        } else {
            picture.setColorTable({kOrange, kBlue});
            picture.fill(0);
        }
        const QString path = dir.filePath(QStringLiteral("orange.png"));
        QVERIFY(picture.save(path, "PNG"));

        const QImage thumbnail = ThumbnailProvider::render(path, 96, 16);
        QCOMPARE(thumbnail.size(), QSize(96, 96));
        for (const QPoint p : {QPoint(48, 48), QPoint(48, 1), QPoint(1, 48), QPoint(94, 48), QPoint(48, 94), QPoint(20, 20)})
            QVERIFY2(near(thumbnail.pixel(p), kOrange), qPrintable(QStringLiteral("%1,%2 is %3").arg(p.x()).arg(p.y()).arg(describe(thumbnail.pixel(p)))));
        // Outside the rounded corners: nothing drawn, the row shows through.
        for (const QPoint p : {QPoint(0, 0), QPoint(95, 0), QPoint(0, 95), QPoint(95, 95)})
            QVERIFY2(qAlpha(thumbnail.pixel(p)) == 0, qPrintable(QStringLiteral("corner %1,%2 is %3").arg(p.x()).arg(p.y()).arg(describe(thumbnail.pixel(p)))));
    }

    // A wide picture fills the square with its middle: blue thirds left and right, orange between.
    void aWidePictureShowsItsMiddle()
    {
        QTemporaryDir dir;
        QImage picture(600, 200, QImage::Format_Indexed8);
        picture.setColorTable({kOrange, kBlue});
        picture.fill(1);
        for (int y = 0; y < 200; ++y)
            for (int x = 200; x < 400; ++x)
                picture.setPixel(x, y, 0);
        const QString path = dir.filePath(QStringLiteral("wide.png"));
        QVERIFY(picture.save(path, "PNG"));
        const QImage thumbnail = ThumbnailProvider::render(path, 48, 8);
        for (const QPoint p : {QPoint(2, 24), QPoint(24, 24), QPoint(45, 24)})
            QVERIFY2(near(thumbnail.pixel(p), kOrange), qPrintable(describe(thumbnail.pixel(p))));
    }

    // While one picture is still being read, the others' thumbnails arrive, a refused one's with
    // its error (the placeholder stays); the slow one arrives when its read ends.
    void aSlowPictureHoldsBackNoOther()
    {
        QSemaphore slowRead;
        ThumbnailProvider provider([&](const QString &path, int side, qreal) {
            if (path == QLatin1String("slow.jpg"))
                slowRead.acquire();
            if (path == QLatin1String("refused.jpg"))
                return QImage();
            QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
            image.fill(kOrange);
            return image;
        });
        // Whatever happens below, the slow read ends before the provider waits for its reads.
        const auto endSlowRead = qScopeGuard([&] { slowRead.release(100); });

        std::unique_ptr<QQuickImageResponse> slow(provider.requestImageResponse(QStringLiteral("slow.jpg"), QSize(96, 96)));
        QSignalSpy slowDone(slow.get(), &QQuickImageResponse::finished);
        std::vector<std::unique_ptr<QQuickImageResponse>> others;
        std::vector<std::unique_ptr<QSignalSpy>> done;
        for (const QString &name : {QStringLiteral("refused.jpg"), QStringLiteral("a.jpg"), QStringLiteral("b.jpg"), QStringLiteral("c.jpg"),
                 QStringLiteral("d.jpg"), QStringLiteral("e.jpg")}) {
            others.emplace_back(provider.requestImageResponse(name, QSize(96, 96)));
            done.push_back(std::make_unique<QSignalSpy>(others.back().get(), &QQuickImageResponse::finished));
        }
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(done.cbegin(), done.cend(), [](const auto &spy) { return spy->count() == 1; }), 60000);
        QCOMPARE(slowDone.count(), 0);
        QVERIFY(!others.front()->errorString().isEmpty());
        QVERIFY(!others.front()->textureFactory());
        for (std::size_t i = 1; i < others.size(); ++i) {
            QVERIFY(others[i]->errorString().isEmpty());
            std::unique_ptr<QQuickTextureFactory> texture(others[i]->textureFactory());
            QVERIFY(texture);
            QCOMPARE(texture->image().pixel(48, 48), kOrange);
        }

        slowRead.release();
        QTRY_COMPARE_WITH_TIMEOUT(slowDone.count(), 1, 60000);
        QVERIFY(slow->errorString().isEmpty());
    }

    void aFileThatIsNoPictureGivesNone()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("notes.png"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
        file.close();
        QVERIFY(ThumbnailProvider::render(path, 96, 16).isNull());
        QVERIFY(ThumbnailProvider::render(dir.filePath(QStringLiteral("missing.png")), 96, 16).isNull());
    }
};

QTEST_MAIN(TstThumbnailProvider)
#include "tst_thumbnail_provider.moc"
