#include "main/window_limits.h"

#include <QEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QWindow>

namespace quillora {

namespace {

// Watches the window's resizes: one below the minimum does not reach the window's content (the
// event stops here) and the window is resized again to the nearest size it allows.
class MinimumSizeKeeper : public QObject {
public:
    static constexpr const char *kName = "quilloraMinimumSizeKeeper";
    explicit MinimumSizeKeeper(QWindow *window)
        : QObject(window)
        , m_window(window)
    {
        setObjectName(QString::fromLatin1(kName));
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != m_window || event->type() != QEvent::Resize)
            return false;
        const QSize size = static_cast<QResizeEvent *>(event)->size();
        const QSize allowed = size.expandedTo(m_window->minimumSize());
        if (allowed == size)
            return false;
        // The new size comes back as a geometry change of its own, after this one.
        m_window->resize(allowed);
        return true;
    }

private:
    QPointer<QWindow> m_window;
};

} // namespace

void keepMinimumWindowSize(QWindow *window)
{
    if (!window || window->findChild<QObject *>(QString::fromLatin1(MinimumSizeKeeper::kName), Qt::FindDirectChildrenOnly))
        return;
    window->setMinimumSize(kMinimumWindowSize);
    new MinimumSizeKeeper(window);
}

} // namespace quillora
