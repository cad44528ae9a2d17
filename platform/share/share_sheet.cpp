/*
 * Holds the process-wide share sheet, created on first use, and implements sharing on the desktop
 * as a copy to the clipboard. The subject and origin are ignored there.
 */
#include "platform/share/share_sheet.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcShare, "quillora.share")

namespace quillora::platform {

namespace {

std::unique_ptr<ShareSheet> &shareSheetSlot()
{
    static std::unique_ptr<ShareSheet> sheet;
    return sheet;
}

} // namespace

ShareSheet &ShareSheet::instance()
{
    auto &sheet = shareSheetSlot();
    if (!sheet)
        sheet = std::make_unique<DesktopShareSheet>();
    return *sheet;
}

void ShareSheet::setInstance(std::unique_ptr<ShareSheet> sheet)
{
    shareSheetSlot() = std::move(sheet);
}

QCoro::Task<ShareOutcome> DesktopShareSheet::share(QString text, QString, std::optional<QRectF>)
{
    // The clipboard needs a GUI application; with a plain QCoreApplication, or none at all, the
    // cast gives null and the outcome is Unavailable.
    QClipboard *clipboard = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
    if (!clipboard) {
        qCInfo(lcShare) << "Condivisione non disponibile: nessuna clipboard";
        co_return ShareOutcome::Unavailable;
    }
    clipboard->setText(text);
    co_return ShareOutcome::Copied;
}

} // namespace quillora::platform
