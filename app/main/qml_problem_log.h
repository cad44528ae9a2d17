#pragma once

#include <QStringList>

namespace quillora {

// Collects every QML warning and error logged in this process (they still go to the log as well),
// so a self-test, a screenshot or a walk can fail on them.
class QmlProblemLog {
public:
    // Installs the collecting message handler once; later calls do nothing.
    static void install();
    static QStringList &problems();
};

} // namespace quillora
