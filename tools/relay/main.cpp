// quillora-relay: the AI relay stand-in on loopback.
//
//   quillora-relay [--cloud-dir DIR] [--port N] [--delay-ms N] [--write before|after|never]
//                  [--status N] [--error-reply TEXT] [--hang] [--drop] [--reply-format json|not-json|non-text]
//                  [--legacy-documents] [--exit-with-stdin]
//
// It serves the local cloud in DIR (default: the app's configured local cloud) and takes its API
// key from the file "relay_api_key" there (made with a random key on first use). Started by the app,
// it runs with --exit-with-stdin: the app holds the other end of its standard input, so the
// stand-in ends when the app does, however the app ends.

#include "relay_server.h"

#include "platform/files/paths.h"
#include "services/ai/ai_relay_settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTextStream>

#include <unistd.h>

using namespace quillora::platform;

// Turns the command line into a running RelayServer. The steps build on each other: the key and
// the cloud must exist before the server is made, the switches are set before it listens, and the
// ready line is printed only once the port is bound. A missing key, a cloud that does not open or
// a port that cannot be bound ends the process with status 1 and a message on standard error.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // The app's names, so that the default local cloud is the app's own.
    QCoreApplication::setApplicationName(QStringLiteral("Quillora"));
    QCoreApplication::setOrganizationName(QStringLiteral("Quillora"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The AI relay stand-in on loopback."));
    parser.addHelpOption();
    const QCommandLineOption cloudDir(QStringLiteral("cloud-dir"), QStringLiteral("Local cloud folder."), QStringLiteral("dir"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: any free port)."),
                                  QStringLiteral("n"), QString::number(AiRelaySettings::kStandInPort));
    const QCommandLineOption delay(QStringLiteral("delay-ms"), QStringLiteral("Wait before each answer."), QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption write(QStringLiteral("write"), QStringLiteral("When the answer is written: before, after or never."),
                                   QStringLiteral("when"), QStringLiteral("before"));
    const QCommandLineOption status(QStringLiteral("status"), QStringLiteral("Reply with this status."), QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption errorReply(QStringLiteral("error-reply"), QStringLiteral("The \"reply\" of an error status."), QStringLiteral("text"));
    const QCommandLineOption hang(QStringLiteral("hang"), QStringLiteral("Never answer."));
    const QCommandLineOption drop(QStringLiteral("drop"), QStringLiteral("Drop the connection without an answer."));
    const QCommandLineOption format(QStringLiteral("reply-format"), QStringLiteral("json, not-json or non-text."),
                                    QStringLiteral("format"), QStringLiteral("json"));
    const QCommandLineOption legacy(QStringLiteral("legacy-documents"), QStringLiteral("Write messages in the older layout."));
    const QCommandLineOption exitWithStdin(QStringLiteral("exit-with-stdin"),
                                           QStringLiteral("End when the standard input closes (the process that started it is gone)."));
    parser.addOptions({cloudDir, port, delay, write, status, errorReply, hang, drop, format, legacy, exitWithStdin});
    parser.process(app);

    // Without --cloud-dir, or with an empty value for it, this is an empty string, and both cases
    // use the configured folder.
    QString folder = parser.value(cloudDir);
    if (folder.isEmpty())
        folder = LocalCloud::configuredFolder();
    QTextStream err(stderr);
    const QString key = AiRelaySettings::ensureStandInKey(folder);
    // The server cannot work with an empty key: its comparison rejects one, so no chat request
    // would ever be accepted.
    if (key.isEmpty()) {
        err << "quillora-relay: no API key in " << folder << '\n';
        return 1;
    }

    // Declared outside the try block because the server below shares its ownership.
    std::shared_ptr<LocalCloud> cloud;
    try {
        LocalCloudOptions options;
        options.folder = folder;
        cloud = LocalCloud::open(options);
    } catch (const CloudException &e) {
        err << "quillora-relay: cannot open the local cloud: " << e.toString() << '\n';
        return 1;
    }

    RelayServer server(cloud, key);
    RelaySwitches &switches = server.switches();
    // Text that is not a number parses as 0. The server waits only for a delay above 0, so such
    // text, like a negative number, means an answer at once.
    switches.delay = std::chrono::milliseconds(parser.value(delay).toLongLong());
    const QString when = parser.value(write);
    // Any value other than "after" and "never", a misspelling included, means writing before the
    // reply.
    switches.write = when == QLatin1String("after") ? RelaySwitches::Write::AfterReply
        : when == QLatin1String("never")            ? RelaySwitches::Write::Never
                                                    : RelaySwitches::Write::BeforeReply;
    // 0 leaves the status of the answer alone, and text that is not a number gives 0 too.
    switches.status = parser.value(status).toInt();
    switches.errorReply = parser.value(errorReply);
    switches.hang = parser.isSet(hang);
    switches.dropConnection = parser.isSet(drop);
    const QString replyFormat = parser.value(format);
    switches.replyFormat = replyFormat == QLatin1String("not-json") ? RelaySwitches::ReplyFormat::NotJson
        : replyFormat == QLatin1String("non-text")                  ? RelaySwitches::ReplyFormat::NonTextReply
                                                                    : RelaySwitches::ReplyFormat::Json;
    switches.legacyDocuments = parser.isSet(legacy);

    // Port 0 asks the system for a free port, so from here on the returned number is the one to
    // use. A bound port is never 0, which leaves 0 free to mean failure.
    const quint16 bound = server.listenOnLoopback(quint16(parser.value(port).toUInt()));
    if (bound == 0) {
        err << "quillora-relay: cannot listen on 127.0.0.1:" << parser.value(port) << '\n';
        return 1;
    }
    if (parser.isSet(exitWithStdin)) {
        // Watches standard input from the event loop, since a blocking read here would stop the
        // server from answering.
        auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &app);
        QObject::connect(input, &QSocketNotifier::activated, &app, [input] {
            char buffer[256];
            // The bytes are thrown away, but they must be read: the notifier keeps firing while
            // input is waiting. A result of 0 is the end of the input and a negative one an error,
            // and both end the process.
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                // A closed input stays readable, so the notifier would go on firing until the
                // event loop has ended.
                input->setEnabled(false);
                QCoreApplication::quit();
            }
        });
    }
    // Qt::endl flushes, so a process reading this through a pipe gets the line at once and, with
    // --port 0, learns which port was chosen.
    QTextStream(stdout) << "quillora-relay listening on 127.0.0.1:" << bound << Qt::endl;
    return app.exec();
}
