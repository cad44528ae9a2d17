#include "platform/home_widget/home_widget.h"

#include "platform/clock/clock.h"
#include "platform/files/paths.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcHomeWidget, "quillora.home_widget")

namespace quillora::platform {

namespace {
HomeWidget *&homeWidgetSlot()
{
    static HomeWidget *bridge = nullptr;
    return bridge;
}

void writeAtomically(const QString &path, const QByteArray &bytes)
{
    // The store holds event titles: the owner's alone (the widget runs as the same user).
    QSaveFile file(path);
    if (!Paths::openOwnerOnly(file) || file.write(bytes) != bytes.size() || !file.commit())
        throw HomeWidgetError("cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
}

// The store's current content; a missing or damaged file reads as an empty store.
QJsonObject readStore(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw HomeWidgetError("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject()) {
        qCWarning(lcHomeWidget) << "App-group store is damaged, starting it afresh";
        return {};
    }
    return doc.object();
}
} // namespace

HomeWidget &HomeWidget::instance()
{
    HomeWidget *&bridge = homeWidgetSlot();
    if (!bridge)
        bridge = new DesktopHomeWidget();
    return *bridge;
}

void HomeWidget::setInstance(std::unique_ptr<HomeWidget> bridge)
{
    delete homeWidgetSlot();
    homeWidgetSlot() = bridge.release();
}

void DesktopHomeWidget::setAppGroupId(const QString &groupId)
{
    // The id names a folder: only a single plain segment is accepted.
    if (!Paths::childPath(Paths::dataDir(), groupId))
        throw HomeWidgetError("not a valid app group id");
    m_groupId = groupId;
}

QString DesktopHomeWidget::groupDir() const
{
    if (m_groupId.isEmpty())
        throw HomeWidgetError("no app group id set");
    return Paths::appGroupDir(m_groupId);
}

void DesktopHomeWidget::saveWidgetData(const QString &key, const QString &value)
{
    const QString path = groupDir() + QLatin1Char('/') + kStoreFileName;
    QJsonObject store = readStore(path);
    store.insert(key, value);
    writeAtomically(path, QJsonDocument(store).toJson(QJsonDocument::Compact));
}

std::optional<QString> DesktopHomeWidget::getWidgetData(const QString &key)
{
    const QJsonValue value = readStore(groupDir() + QLatin1Char('/') + kStoreFileName).value(key);
    return value.isString() ? std::optional<QString>(value.toString()) : std::nullopt;
}

void DesktopHomeWidget::updateWidget(const QString &name, const QString &iOSName, const QString &, const QString &)
{
    // The widget host knows its widgets by their kind, the iOS name. Without a running host there
    // is nobody to tell: it reads the store when it starts.
    const QString kind = iOSName.isEmpty() ? name : iOSName;
    QLocalSocket socket;
    socket.connectToServer(kReloadServerName);
    if (!socket.waitForConnected(200))
        return;
    socket.write(kind.toUtf8() + '\n');
    socket.waitForBytesWritten(200);
    socket.disconnectFromServer();
}

} // namespace quillora::platform
