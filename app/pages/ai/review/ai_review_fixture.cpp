/*
 * Paints a synthetic exercise sheet into a JPEG and installs a camera session factory that lists
 * fake cameras. The two calls share no state and can come in either order.
 */
#include "pages/ai/review/ai_review_fixture.h"

#include "platform/camera/camera.h"
#include "platform/files/paths.h"

#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>

using namespace quillora::platform;

AiReviewFixture *AiReviewFixture::create(QQmlEngine *, QJSEngine *)
{
    // The QML engine takes ownership of the singleton that create() returns, so the object has no
    // parent and is not deleted here.
    return new AiReviewFixture();
}

QString AiReviewFixture::reviewPhoto() const
{
    QImage photo(1200, 1600, QImage::Format_RGB32);
    photo.fill(QColor(0xF4, 0xEF, 0xE1));
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xB8, 0xC8, 0xE0), 3));
    // Draws 18 rules, from y = 160 to y = 1520; y = 1600 is already below the last pixel row.
    for (int y = 160; y < 1600; y += 80)
        painter.drawLine(60, y, 1140, y);
    painter.setPen(QPen(QColor(0xD0, 0x60, 0x60), 3));
    painter.drawLine(150, 0, 150, 1600);
    QFont font(QStringLiteral("Noto Sans"));
    font.setPixelSize(64);
    painter.setFont(font);
    painter.setPen(QColor(0x22, 0x2A, 0x60));
    painter.drawText(190, 460, QStringLiteral("2x + 3 = 11"));
    painter.drawText(190, 700, QStringLiteral("x² − 5x + 6 = 0"));
    painter.drawText(190, 940, QStringLiteral("√49 + 3·4 = ?"));
    // Ends painting before the image is saved, as the painter is still active on it until then.
    painter.end();
    const QString path = QDir(Paths::temporaryDir()).filePath(QStringLiteral("review_photo.jpg"));
    photo.save(path, "JPEG", 90);
    return path;
}

void AiReviewFixture::useCameras(int count) const
{
    CameraSession::setFactory([count] {
        QList<CameraDescription> cameras;
        // The list is built inside the factory, from the captured count. A count of 2 gives fake-0
        // and fake-1 with the flag true on fake-0 only; 0 gives an empty list.
        for (int i = 0; i < count; ++i)
            cameras.append({QStringLiteral("fake-%1").arg(i), QStringLiteral("Camera %1").arg(i), i == 0});
        return std::make_unique<FakeCameraSession>(cameras);
    });
}
