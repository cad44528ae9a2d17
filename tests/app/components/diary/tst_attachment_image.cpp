// Decoding an attachment picture: readable files decode, broken ones and pictures larger than the
// limit of what is handed back give nothing, and the viewer item reports which it was.
#include "components/diary/attachment_image.h"

#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

class TestAttachmentImage : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    QString writePng(const QString &name, QSize size)
    {
        QImage image(size, QImage::Format_ARGB32);
        image.fill(Qt::red);
        const QString path = m_dir.filePath(name);
        image.save(path, "PNG");
        return path;
    }

private slots:
    void decode()
    {
        const QString small = writePng("board.png", QSize(10, 8));
        const auto image = AttachmentImage::decode(small);
        QVERIFY(image);
        QCOMPARE(image->size(), QSize(10, 8));

        // 10 x 8 pixels come back in 320 bytes: a limit one byte short refuses the picture.
        QCOMPARE(AttachmentImage::decode(small, 319), std::nullopt);
        QVERIFY(AttachmentImage::decode(small, 320));

        QFile broken(m_dir.filePath("broken.jpg"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a picture at all");
        broken.close();
        QCOMPARE(AttachmentImage::decode(broken.fileName()), std::nullopt);
        QCOMPARE(AttachmentImage::decode(m_dir.filePath("missing.png")), std::nullopt);
    }

    void itemReportsItsState()
    {
        AttachmentImage item;
        QSignalSpy status(&item, &AttachmentImage::statusChanged);
        item.setPath(writePng("photo.png", QSize(4, 4)));
        QTRY_COMPARE(item.status(), AttachmentImage::Ready);
        item.setPath(m_dir.filePath("missing.png"));
        QCOMPARE(item.status(), AttachmentImage::Loading);
        QTRY_COMPARE(item.status(), AttachmentImage::Error);
    }
};

QTEST_MAIN(TestAttachmentImage)
#include "tst_attachment_image.moc"
