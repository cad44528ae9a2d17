#include "main/app_session.h"

#include "components/common/thumbnail_provider.h"
#include "l10n_qml.h"
#include "main/app_startup.h"
#include "main/link_forwarding.h"
#include "main/window_limits.h"
#include "platform/home_widget/home_widget.h"
#include "redux/app_start.h"
#include "redux/app_store.h"
#include "services/widgets/events_widget_sync_service.h"
#include "utils/theme/app_theme.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QVariantMap>

namespace quillora {

void applyAppLanguage(const QString &language)
{
    L10n::instance()->setLanguage(language);
    // The brand fonts' letters beyond Latin, for the languages that use them.
    AppTheme::provideFontsFor(language);
    QGuiApplication::setLayoutDirection(language == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
}

void installAppLook()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    AppTheme::install();
    QQuickStyle::setStyle(QStringLiteral("Material"));
}

AppSession::AppSession(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    installAppLook();
    m_engine = std::make_unique<QQmlApplicationEngine>();
    // The module's qmldir lives at qrc:/Quillora/qmldir.
    m_engine->addImportPath(QStringLiteral("qrc:/"));
    ThumbnailProvider::install(*m_engine);
}

AppSession::~AppSession()
{
    // The window goes before the engine that created its items.
    delete m_window.data();
    m_engine.reset();
    // The widget gets the last writes of the session.
    EventsWidgetSyncService::instance().flush();
}

AppSession::StartResult AppSession::start()
{
    // One app per data folder: a later start hands its link to the running one and ends.
    if (!m_options.linkSocketName.isEmpty()) {
        m_links = std::make_unique<LinkForwarding>(m_options.linkSocketName);
        if (m_links->forwardToRunningInstance(m_options.link))
            return StartResult::Forwarded;
        m_links->listen();
        QObject::connect(m_links.get(), &LinkForwarding::linkReceived, &platform::HomeWidget::instance(),
            &platform::HomeWidget::reportWidgetClick);
    }
    if (m_options.link)
        platform::HomeWidget::instance().reportLaunchUrl(*m_options.link);
    // A new start: the gate checks again and the first home page counts the open. The window
    // rebuilt later for a language is no new start.
    AppStart::instance().begin();

    // Before the first frame: cloud availability and the first-frame language.
    {
        bool ready = false;
        auto prepare = [](bool *ready) -> QCoro::Task<void> {
            co_await prepareFirstFrame();
            *ready = true;
        };
        auto preparing = prepare(&ready);
        while (!ready)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (!m_options.language.isEmpty())
        AppStore::instance().dispatch(SetAppLang(m_options.language));

    showWindow();
    if (!m_window)
        return StartResult::Failed;
    // The whole window is rebuilt for each language, so every page starts afresh in it.
    QObject::connect(&AppStore::instance(), &AppStore::changed, this, [this] { showWindow(); }, Qt::QueuedConnection);

    startCloudListeners(this);
    auto starting = initializeApp();
    return StartResult::Started;
}

QQuickWindow *AppSession::window() const
{
    return m_window.data();
}

void AppSession::showWindow()
{
    const QString language = AppStore::instance().state().appLang;
    if (m_window && language == m_shownLanguage)
        return;
    m_shownLanguage = language;
    const bool rebuilt = m_window != nullptr;
    // The window built again takes the size, place and state (maximized, full screen) the student
    // gave the one it replaces; only the first of a start has Main.qml's own size.
    QVariantMap kept;
    if (m_window) {
        const QRect geometry = m_window->geometry();
        kept = {{QStringLiteral("x"), geometry.x()}, {QStringLiteral("y"), geometry.y()},
            {QStringLiteral("width"), geometry.width()}, {QStringLiteral("height"), geometry.height()}};
        const QWindow::Visibility visibility = m_window->visibility();
        if (visibility == QWindow::Maximized || visibility == QWindow::FullScreen)
            kept.insert(QStringLiteral("visibility"), QVariant::fromValue(visibility));
        m_window->deleteLater();
    }
    m_engine->setInitialProperties(kept);
    m_engine->clearComponentCache();
    applyAppLanguage(language);
    m_engine->load(QUrl(QStringLiteral("qrc:/Quillora/main/Main.qml")));
    m_window = m_engine->rootObjects().isEmpty() ? nullptr
                                                 : qobject_cast<QQuickWindow *>(m_engine->rootObjects().constLast());
    // No window lower or narrower than a phone held upright.
    keepMinimumWindowSize(m_window);
    // The window built again in place of the student's takes the keyboard as that one had it, so
    // the back key and typing reach its top layer at once (not only after a tap).
    if (m_window && rebuilt)
        m_window->requestActivate();
    if (m_window && m_links) {
        QObject::connect(m_links.get(), &LinkForwarding::activated, m_window, [w = m_window] {
            w->show();
            w->raise();
            w->requestActivate();
        });
    }
}

} // namespace quillora
