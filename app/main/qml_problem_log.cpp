/*
 * Puts a handler in front of the process's Qt message handler that copies QML and JavaScript
 * problems into one shared list and then passes each message on.
 */
#include "main/qml_problem_log.h"

#include <QtGlobal>

namespace quillora {

namespace {

QtMessageHandler previousHandler = nullptr;
bool installed = false;

void recordingHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Warnings, critical and fatal messages count. Some QML problems arrive under another
    // category, so a ".qml" in the text is enough too.
    if (type != QtDebugMsg && type != QtInfoMsg) {
        const QString category = QString::fromUtf8(context.category ? context.category : "");
        if (category.startsWith(QLatin1String("qml")) || category.startsWith(QLatin1String("js"))
            || message.contains(QLatin1String(".qml")))
            QmlProblemLog::problems() << message;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

} // namespace

void QmlProblemLog::install()
{
    if (installed)
        return;
    // Without this guard a second install would get recordingHandler back as the previous handler,
    // and it would then call itself without end.
    installed = true;
    previousHandler = qInstallMessageHandler(recordingHandler);
}

QStringList &QmlProblemLog::problems()
{
    static QStringList list;
    return list;
}

} // namespace quillora
