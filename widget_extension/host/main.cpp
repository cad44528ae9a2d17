// vistrel-host: plays the system's widget host for the Vistrel plug-in on the desktop.
//
//   vistrel-host [--data-dir DIR] [--plugin FILE] [--out DIR] [--scale N]
//
// It reads the app-group store under the app's data folder, renders every widget family and then
// either writes them as PNG files (--out) and exits, or shows them in a window that reloads at the
// timeline's reload instant and on the app's request, and opens the app when a widget is clicked.

#include "host_window.h"
#include "link_opener.h"
#include "widget_host.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QStandardPaths>

#include <cstdio>
#include <optional>
#include <vector>

namespace {

using namespace vistrel;

// The app's requests to reload a widget arrive here (one line per request naming the kind).
constexpr char kReloadSocket[] = "vistrel-reload";

int fail(const QString &message)
{
    std::fprintf(stderr, "vistrel-host: %s\n", qPrintable(message));
    return 1;
}

// The app keeps its files under its application data folder unless started with --data-dir.
QString defaultAppDataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QStringLiteral("/Quillora/Quillora");
}

int writePngs(WidgetHost &host, const QString &outDir)
{
    if (!QDir().mkpath(outDir))
        return fail(QStringLiteral("cannot create %1").arg(outDir));
    for (const RenderedWidget &widget : host.widgets()) {
        const QString path = QDir(outDir).filePath(QStringLiteral("events_widget_%1.png").arg(familyName(widget.family)));
        if (widget.image.isNull() || !widget.image.save(path, "PNG"))
            return fail(QStringLiteral("cannot write %1").arg(path));
        std::printf("wrote %s\n", qPrintable(QDir::toNativeSeparators(path)));
    }
    std::printf("next reload at %s\n", qPrintable(host.nextReload().toString(Qt::ISODate)));
    return 0;
}

// QGuiApplication takes "-plugin"/"--plugin" for its own input plug-ins, so that option is taken
// out of the arguments before Qt sees them. Returns the remaining arguments and the value.
std::vector<char *> takePluginOption(int argc, char *argv[], std::optional<QString> *plugin)
{
    std::vector<char *> rest;
    for (int i = 0; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (i > 0 && arg == "--plugin" && i + 1 < argc) {
            *plugin = QString::fromLocal8Bit(argv[++i]);
        } else if (i > 0 && arg.startsWith("--plugin=")) {
            *plugin = QString::fromLocal8Bit(arg.mid(9));
        } else {
            rest.push_back(argv[i]);
        }
    }
    return rest;
}

} // namespace

int main(int argc, char *argv[])
{
    std::optional<QString> pluginArgument;
    std::vector<char *> qtArguments = takePluginOption(argc, argv, &pluginArgument);
    int qtArgc = int(qtArguments.size());
    qtArguments.push_back(nullptr);
    QGuiApplication app(qtArgc, qtArguments.data());
    QGuiApplication::setApplicationName(QStringLiteral("vistrel-host"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Widget host for the Vistrel home-screen widget"));
    parser.addHelpOption();
    const QCommandLineOption dataDirOption(QStringLiteral("data-dir"),
        QStringLiteral("The app's data folder (default: the app's own default)."), QStringLiteral("DIR"));
    const QCommandLineOption pluginOption(QStringLiteral("plugin"),
        QStringLiteral("The widget plug-in file (default: ../lib beside this program)."), QStringLiteral("FILE"));
    const QCommandLineOption outOption(QStringLiteral("out"),
        QStringLiteral("Write every widget family as a PNG into DIR and exit."), QStringLiteral("DIR"));
    const QCommandLineOption scaleOption(QStringLiteral("scale"),
        QStringLiteral("Pixels per device-independent pixel, 1 to 4 (default 2)."), QStringLiteral("N"));
    parser.addOptions({dataDirOption, pluginOption, outOption, scaleOption});
    parser.process(app);
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument: %1").arg(parser.positionalArguments().constFirst()));

    qreal scale = 2;
    if (parser.isSet(scaleOption)) {
        bool ok = false;
        scale = parser.value(scaleOption).toDouble(&ok);
        if (!ok || scale < 1 || scale > 4)
            return fail(QStringLiteral("--scale wants a number from 1 to 4"));
    }
    const QString dataDir = QDir(parser.isSet(dataDirOption) ? parser.value(dataDirOption) : defaultAppDataDir()).absolutePath();
    const QString pluginPath = pluginArgument
        ? *pluginArgument
        : QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../lib/" VISTREL_PLUGIN_FILE_NAME));

    WidgetHost host;
    QString error;
    if (!host.load(pluginPath, &error))
        return fail(QStringLiteral("cannot load the widget plug-in: %1").arg(error));
    host.setAppGroupsRoot(QDir(dataDir).filePath(QStringLiteral("app_groups")));
    host.setDevicePixelRatio(scale);

    if (parser.isSet(outOption)) {
        host.reload();
        return writePngs(host, parser.value(outOption));
    }

    if (!host.listenForReloadRequests(QString::fromLatin1(kReloadSocket), &error))
        std::fprintf(stderr, "vistrel-host: reload requests will not be heard: %s\n", qPrintable(error));

    // A started app opens the same data folder the host reads, when one was named.
    QStringList appArguments;
    if (parser.isSet(dataDirOption))
        appArguments << QStringLiteral("--data-dir") << dataDir;
    const LinkOpener opener(QString::fromLatin1(kAppLinkSocket),
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("quillora")), appArguments);

    HostWindow window;
    QObject::connect(&host, &WidgetHost::reloaded, &window, [&] { window.setWidgets(host.widgets()); });
    QObject::connect(&window, &HostWindow::tapped, &window, [&](const QUrl &link) { opener.open(link); });
    host.reload();
    window.show();
    return app.exec();
}
