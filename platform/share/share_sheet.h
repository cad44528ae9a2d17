#pragma once

#include <QCoro/QCoroTask>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace quillora::platform {

// What the share sheet did with a text.
enum class ShareOutcome {
    Shared,    // the system sheet was shown and closed
    Copied,    // no sheet on this platform: the text was put on the clipboard
    Unavailable,
};

// The system's share sheet: offers a text (with a subject for mail-like targets) to other apps.
// `origin` is the rectangle, in window coordinates, the sheet points at where the platform wants one.
class ShareSheet {
public:
    virtual ~ShareSheet() = default;
    // Completes when the sheet has closed.
    virtual QCoro::Task<ShareOutcome> share(QString text, QString subject, std::optional<QRectF> origin) = 0;

    static ShareSheet &instance();
    // Replaces the process-wide sheet (tests); nullptr restores the desktop one.
    static void setInstance(std::unique_ptr<ShareSheet> sheet);
};

// The desktop has no share sheet: the text goes to the clipboard, so the user can paste it anywhere.
class DesktopShareSheet final : public ShareSheet {
public:
    QCoro::Task<ShareOutcome> share(QString text, QString subject, std::optional<QRectF> origin) override;
};

// Records what was shared and answers with a chosen outcome.
class FakeShareSheet final : public ShareSheet {
public:
    struct Shared {
        QString text;
        QString subject;
        std::optional<QRectF> origin;
    };
    QList<Shared> shared;
    ShareOutcome outcome = ShareOutcome::Shared;

    QCoro::Task<ShareOutcome> share(QString text, QString subject, std::optional<QRectF> origin) override
    {
        shared.append({text, subject, origin});
        co_return outcome;
    }
};

} // namespace quillora::platform
