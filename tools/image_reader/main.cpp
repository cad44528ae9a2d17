// quillora-image-reader: decodes pictures from outside for the app, one at a time, in a process of
// its own whose memory the system caps; the app starts it and talks to it over its standard input
// (utils/ui/picture_reader_protocol.h).
//
//   quillora-image-reader --memory-bytes N
#include "reader_service.h"

#include <QGuiApplication>

#include <csignal>
#include <cstring>
#include <unistd.h>

int main(int argc, char **argv)
{
    qint64 cap = 768LL * 1024 * 1024;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--memory-bytes") == 0)
            cap = QByteArray(argv[i + 1]).toLongLong();
    std::signal(SIGPIPE, SIG_IGN);
    // No window is ever shown; the application object gives an SVG's text its fonts.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    picture_reader::limitThisProcess(cap);
    return picture_reader::serve(STDIN_FILENO, cap);
}
