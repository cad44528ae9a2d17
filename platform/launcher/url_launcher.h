#pragma once

#include <QStringList>
#include <QUrl>
#include <memory>

namespace quillora::platform {

// Opens an address in another application (browser, store, mail, phone).
class UrlLauncher {
public:
    enum class Mode { PlatformDefault, ExternalApplication };

    virtual ~UrlLauncher() = default;
    // True when an application took the address. May raise std::runtime_error.
    virtual bool launch(const QUrl &url, Mode mode) = 0;

    // Only these schemes are handed to another application; other text is never opened.
    static bool isOpenable(const QUrl &url);
    // The address as it may be handed over: a mail address keeps its recipients and only the
    // subject, body, cc and bcc fields (others, such as "attach", would have some mail programs
    // attach a file of this device) and no fragment; any other address is returned as it is.
    static QUrl withSafeFields(const QUrl &url);

    static UrlLauncher &instance();
    // Replaces the process-wide launcher (tests); nullptr restores the desktop one.
    static void setInstance(std::unique_ptr<UrlLauncher> launcher);
};

// The desktop launcher: the desktop's default handler of the scheme (QDesktopServices).
class DesktopUrlLauncher final : public UrlLauncher {
public:
    bool launch(const QUrl &url, Mode mode) override;
};

// The fake for tests: records every address and answers per scheme ("https" -> true).
class FakeUrlLauncher final : public UrlLauncher {
public:
    bool launch(const QUrl &url, Mode mode) override
    {
        launched.append(QStringLiteral("%1 %2").arg(mode == Mode::ExternalApplication ? QStringLiteral("external")
                                                                                       : QStringLiteral("default"),
            url.toString()));
        if (failWith)
            throw std::runtime_error(failWith->toStdString());
        return acceptedSchemes.contains(url.scheme());
    }

    QStringList acceptedSchemes{QStringLiteral("https")};
    std::optional<QString> failWith;
    QStringList launched;
};

} // namespace quillora::platform
