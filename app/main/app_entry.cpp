#include "main/app_entry.h"

#include "components/common/thumbnail_provider.h"
#include "main/link_forwarding.h"
#include "main/app_session.h"
#include "main/qml_problem_log.h"
#include "main/ui_settle.h"
#include "main/page_registry.h"
#include "main/window_limits.h"
#include "main/service_wiring.h"
#include "redux/app_store.h"
#include "l10n_qml.h"
#include "platform/files/paths.h"
#include "platform/home_widget/home_widget.h"
#include "platform/prefs/preferences.h"

#include <QCommandLineParser>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <optional>

Q_LOGGING_CATEGORY(lcApp, "quillora.app")

namespace {

using quillora::PageRegistry;
using quillora::platform::Paths;

constexpr int kPhoneWidth = 412;
constexpr int kPhoneHeight = 915;

struct Options {
    QString dataDir;
    bool selfTest = false;
    QString screenshotPage;
    QString out;
    QString lang;
    QSize size{kPhoneWidth, kPhoneHeight};
    int settleMs = 400;
    // --screenshot grabs the page's first frame, without waiting for anything to settle.
    bool firstFrame = false;
    std::optional<QUrl> link; // quillora://events_widget?target=today, positional or --open-url
};

void fail(const QString &message)
{
    std::fprintf(stderr, "quillora: %s\n", qPrintable(message));
}

// Parses the command line; prints a clear message and returns nullopt on any unknown or bad option.
std::optional<Options> parseOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Quillora, the student organiser"));
    parser.addHelpOption();
    const QCommandLineOption dataDir(QStringLiteral("data-dir"),
        QStringLiteral("Folder for every file the app writes."), QStringLiteral("DIR"));
    const QCommandLineOption selfTest(QStringLiteral("self-test"),
        QStringLiteral("Load every QML file offscreen and exit non-zero on any QML problem."));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
        QStringLiteral("Render a page to a PNG and exit (pages: %1).").arg(PageRegistry::names().join(QStringLiteral(", "))),
        QStringLiteral("PAGE"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("PNG file of --screenshot."), QStringLiteral("FILE"));
    const QCommandLineOption lang(QStringLiteral("lang"), QStringLiteral("App language for this run."), QStringLiteral("CODE"));
    const QCommandLineOption size(QStringLiteral("size"), QStringLiteral("Window size, e.g. 412x915; at least 360x560."), QStringLiteral("WxH"));
    const QCommandLineOption openUrl(QStringLiteral("open-url"), QStringLiteral("Open an app link (as a widget tap does)."),
        QStringLiteral("URL"));
    const QCommandLineOption settle(QStringLiteral("settle"),
        QStringLiteral("Milliseconds --screenshot waits for images and animations (default 400)."), QStringLiteral("MS"));
    const QCommandLineOption firstFrame(QStringLiteral("first-frame"),
        QStringLiteral("--screenshot grabs the page's first frame, without waiting for images and animations "
                       "(what the cold-start benchmark measures)."));
    parser.addOptions({dataDir, selfTest, screenshot, out, lang, size, openUrl, settle, firstFrame});

    if (!parser.parse(arguments)) {
        fail(parser.errorText());
        return std::nullopt;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        std::exit(0);
    }
    QString linkError;
    const auto link = quillora::LinkForwarding::linkFromArguments(parser.positionalArguments(), parser.value(openUrl), &linkError);
    if (!linkError.isEmpty()) {
        fail(linkError);
        return std::nullopt;
    }

    Options o;
    o.link = link;
    o.dataDir = parser.value(dataDir);
    o.selfTest = parser.isSet(selfTest);
    o.screenshotPage = parser.value(screenshot);
    o.firstFrame = parser.isSet(firstFrame);
    o.out = parser.value(out);
    o.lang = parser.value(lang);
    if (parser.isSet(settle)) {
        bool ok = false;
        o.settleMs = parser.value(settle).toInt(&ok);
        if (!ok || o.settleMs < 0 || o.settleMs > 60000) {
            fail(QStringLiteral("--settle wants milliseconds between 0 and 60000, got \"%1\"").arg(parser.value(settle)));
            return std::nullopt;
        }
    }
    if (parser.isSet(size)) {
        const QStringList wh = parser.value(size).split(QLatin1Char('x'));
        bool okW = false, okH = false;
        const int w = wh.size() == 2 ? wh[0].toInt(&okW) : 0;
        const int h = wh.size() == 2 ? wh[1].toInt(&okH) : 0;
        if (!okW || !okH || w > 4000 || h > 4000) {
            fail(QStringLiteral("--size wants WIDTHxHEIGHT up to 4000x4000, got \"%1\"").arg(parser.value(size)));
            return std::nullopt;
        }
        // The app's window is never smaller than a phone held upright; a picture of a page in a
        // smaller one would show what no student sees.
        const QSize minimum = quillora::kMinimumWindowSize;
        if (w < minimum.width() || h < minimum.height()) {
            fail(QStringLiteral("--size %1: the app's window is at least %2x%3 (a phone held upright)")
                     .arg(parser.value(size)).arg(minimum.width()).arg(minimum.height()));
            return std::nullopt;
        }
        o.size = QSize(w, h);
    }
    if (!o.lang.isEmpty() && !AppLocalizations::isSupportedLanguage(o.lang)) {
        fail(QStringLiteral("--lang: \"%1\" is not one of the app's languages").arg(o.lang));
        return std::nullopt;
    }
    if (!o.screenshotPage.isEmpty()) {
        if (!PageRegistry::find(o.screenshotPage)) {
            fail(QStringLiteral("unknown page \"%1\"; pages: %2").arg(o.screenshotPage, PageRegistry::names().join(QStringLiteral(", "))));
            return std::nullopt;
        }
        if (o.out.isEmpty()) {
            fail(QStringLiteral("--screenshot needs --out FILE.png"));
            return std::nullopt;
        }
    } else if (!o.out.isEmpty()) {
        fail(QStringLiteral("--out is used only with --screenshot"));
        return std::nullopt;
    }
    if (o.firstFrame && o.screenshotPage.isEmpty()) {
        fail(QStringLiteral("--first-frame is used only with --screenshot"));
        return std::nullopt;
    }
    if (o.selfTest && !o.screenshotPage.isEmpty()) {
        fail(QStringLiteral("--self-test and --screenshot cannot be combined"));
        return std::nullopt;
    }
    return o;
}

// Creates a page item inside a phone-sized window.
std::unique_ptr<QQuickWindow> showPage(QQmlEngine &engine, const QUrl &url, QSize size, QString *error)
{
    QQmlComponent component(&engine, url);
    if (component.isError()) {
        *error = component.errorString();
        return nullptr;
    }
    QObject *object = component.create();
    if (!object) {
        *error = component.errorString();
        return nullptr;
    }
    if (auto *window = qobject_cast<QQuickWindow *>(object)) {
        quillora::keepMinimumWindowSize(window);
        window->resize(size);
        return std::unique_ptr<QQuickWindow>(window);
    }
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item) {
        delete object;
        *error = QStringLiteral("%1 is not a visual item").arg(url.toString());
        return nullptr;
    }
    auto window = std::make_unique<QQuickWindow>();
    window->setTitle(QStringLiteral("Quillora"));
    quillora::keepMinimumWindowSize(window.get());
    window->resize(size);
    window->setColor(Qt::white);
    item->setParentItem(window->contentItem());
    item->setParent(window->contentItem());
    item->setSize(size);
    return window;
}

int runSelfTest(QQmlEngine &engine, QSize size)
{
    int failures = 0;
    // Every QML file of the module must compile.
    QDirIterator it(QStringLiteral(":/Quillora"), {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext())
        files << it.next();
    files.sort();
    for (const QString &file : files) {
        QQmlComponent component(&engine, QUrl(QStringLiteral("qrc") + file));
        if (component.isError()) {
            fail(QStringLiteral("self-test: %1 does not load: %2").arg(file, component.errorString()));
            ++failures;
        }
    }
    // Every registered page must show without a warning.
    for (const auto &page : PageRegistry::pages()) {
        QString error;
        const int before = int(quillora::QmlProblemLog::problems().size());
        auto window = showPage(engine, page.url, size, &error);
        if (!window) {
            fail(QStringLiteral("self-test: page %1 does not open: %2").arg(page.name, error));
            ++failures;
            continue;
        }
        window->show();
        QCoreApplication::processEvents();
        window->grabWindow();
        QCoreApplication::processEvents();
        if (quillora::QmlProblemLog::problems().size() > before) {
            fail(QStringLiteral("self-test: page %1 warned").arg(page.name));
            ++failures;
        }
    }
    for (const QString &problem : quillora::QmlProblemLog::problems())
        fail(QStringLiteral("self-test: QML problem: %1").arg(problem));
    failures += int(quillora::QmlProblemLog::problems().size());
    std::printf("self-test: %lld QML files, %lld pages, %s\n", qlonglong(files.size()),
        qlonglong(PageRegistry::pages().size()), failures == 0 ? "all loaded cleanly" : "FAILED");
    return failures == 0 ? 0 : 1;
}

int runScreenshot(QQmlEngine &engine, const Options &o)
{
    QString error;
    auto window = showPage(engine, *PageRegistry::find(o.screenshotPage), o.size, &error);
    if (!window) {
        fail(QStringLiteral("screenshot: %1").arg(error));
        return 1;
    }
    window->show();
    // Let bindings, images and animations settle before the grab: at least the time asked for,
    // then until every entrance animation has finished and nothing loads (a few seconds at most).
    if (!o.firstFrame) {
        QEventLoop loop;
        QTimer::singleShot(o.settleMs, &loop, &QEventLoop::quit);
        loop.exec();
        quillora::UiSettle(window.get()).waitUntilSettled(5000);
    }
    const QImage image = window->grabWindow();
    QDir().mkpath(QFileInfo(o.out).absolutePath());
    if (image.isNull() || !image.save(o.out)) {
        fail(QStringLiteral("screenshot: cannot write %1").arg(o.out));
        return 1;
    }
    std::printf("screenshot: %s written\n", qPrintable(QFileInfo(o.out).absoluteFilePath()));
    return quillora::QmlProblemLog::problems().isEmpty() ? 0 : 1;
}

// Qt Quick picks its scene graph backend and render loop the first time anything asks for them, and
// that first pick is not thread-safe: an image decoded on a loader thread (asynchronous Image) can ask
// at the same moment as the UI thread, and the window then gets the default OpenGL render loop instead
// of the backend that was asked for (QT_QUICK_BACKEND), which aborts where no OpenGL exists. A window
// constructed here, on the UI thread and before any QML runs, makes that pick once for the process.
void settleSceneGraphBackend()
{
    QQuickWindow first;
}

} // namespace

int quilloraMain(int argc, char *argv[])
{
    // Options are checked before the window system is touched, so a typo fails fast and clearly
    // even where no display is available.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const auto options = parseOptions(arguments);
    if (!options)
        return 2;

    QGuiApplication::setApplicationName(QStringLiteral("Quillora"));
    QGuiApplication::setOrganizationName(QStringLiteral("Quillora"));
    QGuiApplication app(argc, argv);
    settleSceneGraphBackend();

    // A review run (--self-test, --screenshot) builds its fixture files in a folder of its own that
    // is removed when the run ends, so it never writes into (or reads) a student's data folder.
    const bool review = options->selfTest || !options->screenshotPage.isEmpty();
    std::optional<QTemporaryDir> reviewDir;
    if (review) {
        reviewDir.emplace();
        if (!reviewDir->isValid()) {
            fail(QStringLiteral("cannot create a folder for the review fixtures: %1").arg(reviewDir->errorString()));
            return 1;
        }
        Paths::setDataDir(reviewDir->path());
    } else if (!options->dataDir.isEmpty()) {
        Paths::setDataDir(options->dataDir);
    }
    quillora::platform::Preferences::setInstance(std::make_unique<quillora::platform::FilePreferences>(
        Paths::dataDir() + QStringLiteral("/preferences.json")));

    wireServices();

    quillora::QmlProblemLog::install();
    if (review) {
        quillora::installAppLook();
        QQmlApplicationEngine engine;
        // The module's qmldir lives at qrc:/Quillora/qmldir.
        engine.addImportPath(QStringLiteral("qrc:/"));
        ThumbnailProvider::install(engine);
        quillora::applyAppLanguage(options->lang.isEmpty() ? QStringLiteral("en") : options->lang);
        return options->selfTest ? runSelfTest(engine, options->size) : runScreenshot(engine, *options);
    }

    quillora::AppSession::Options sessionOptions;
    sessionOptions.language = options->lang;
    sessionOptions.link = options->link;
    sessionOptions.linkSocketName = quillora::LinkForwarding::socketNameFor(options->dataDir);
    quillora::AppSession session(sessionOptions);
    QObject::connect(&session.engine(), &QQmlApplicationEngine::objectCreationFailed, &app,
        [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    switch (session.start()) {
    case quillora::AppSession::StartResult::Forwarded:
        return 0;
    case quillora::AppSession::StartResult::Failed:
        return 1;
    case quillora::AppSession::StartResult::Started:
        break;
    }
    return app.exec();
}
