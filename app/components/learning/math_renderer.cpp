#include "components/learning/math_renderer.h"

#include "platform/threads/thread_rules.h"

#include <QCoreApplication>
#include <QFile>
#include <QJSEngine>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QThread>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

Q_LOGGING_CATEGORY(lcMath, "quillora.math")

namespace {

const QString kBundlePath = QStringLiteral(":/mathjax/tex_to_svg.js");

double svgNumber(const QByteArray &svg, const char *pattern)
{
    const QRegularExpression re(QString::fromLatin1(pattern));
    const QRegularExpressionMatch m = re.match(QString::fromUtf8(svg.left(600)));
    return m.hasMatch() ? m.captured(1).toDouble() : 0;
}

// The typesetter's engines must run the script without Qt 6.4's run-time compiler: compiled code
// tests the interrupt flag together with the exception flag and takes the script's exception
// path when it is set, and a formula interrupted there from the watchdog (or the quit) crashed
// now and then. The interpreter stops cleanly at its next check. QV4_FORCE_INTERPRETER cannot
// select one engine: Qt reads it once, for the first engine of the process, and it would slow the
// app's own QML. An engine compiles nothing when it cannot map executable memory, so the thread
// that makes the typesetter's engines forbids itself such mappings first (the rest of the app is
// untouched). Returns whether the rule is in force.
bool forbidExecutableMemoryOnThisThread()
{
    return quillora::platform::applyThreadRule(quillora::platform::ThreadRule::NoExecutableMemory);
}

// Interrupts the engine it is armed with when a formula runs past its deadline. One thread for the
// typesetter's whole life, started before the typesetter's thread forbids itself executable memory:
// a thread started under that rule may get no stack (where any library in the process asks for an
// executable stack, the C library maps every new thread's stack executable).
class Watchdog {
public:
    Watchdog() = default;
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        if (m_thread)
            m_thread->join();
    }

    // False where the system gives no thread: the caller then typesets nothing.
    bool start()
    {
        m_thread = quillora::platform::startThread([this] { run(); }, "math watchdog");
        return m_thread.has_value();
    }

    void arm(QJSEngine *engine, std::chrono::milliseconds deadline)
    {
        {
            std::lock_guard lock(m_mutex);
            m_engine = engine;
            m_due = std::chrono::steady_clock::now() + deadline;
            m_fired = false;
            ++m_arming;
        }
        m_changed.notify_all();
    }

    // Whether the deadline passed (and the engine was interrupted) before this call. Once it
    // returns, the watchdog no longer touches the engine.
    bool disarm()
    {
        bool fired = false;
        {
            std::lock_guard lock(m_mutex);
            m_engine = nullptr;
            ++m_arming;
            fired = m_fired;
        }
        m_changed.notify_all();
        return fired;
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        while (!m_quit) {
            if (!m_engine) {
                m_changed.wait(lock);
                continue;
            }
            const quint64 arming = m_arming;
            if (m_changed.wait_until(lock, m_due, [&] { return m_quit || m_arming != arming; }))
                continue;
            m_engine->setInterrupted(true);
            m_engine = nullptr;
            m_fired = true;
        }
    }

    std::optional<std::thread> m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QJSEngine *m_engine = nullptr;
    std::chrono::steady_clock::time_point m_due;
    quint64 m_arming = 0;
    bool m_fired = false;
    bool m_quit = false;
};

// Said once per typesetter thread where the rule above could not be set.
void warnIfTypesetterMayCompile(bool forbidden)
{
    if (!forbidden)
        qCWarning(lcMath) << "Math typesetter runs with the script compiler; interrupting a formula may be unsafe";
}

// One engine holding the evaluated bundle. Lives and dies on the thread that made it.
class TexEngine {
public:
    bool load()
    {
        QFile file(kBundlePath);
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcMath) << "Math typesetter bundle missing; formulas stay approximated";
            return false;
        }
        const QJSValue result = m_engine.evaluate(QString::fromUtf8(file.readAll()), QStringLiteral("tex_to_svg.js"));
        if (result.isError()) {
            qCWarning(lcMath) << "Math typesetter failed to load:" << result.toString();
            return false;
        }
        m_convert = m_engine.globalObject().property(QStringLiteral("quilloraTexToSvg"));
        if (!m_convert.isCallable()) {
            qCWarning(lcMath) << "Math typesetter bundle has no entry point";
            return false;
        }
        return true;
    }

    // Typesets one formula; one that runs past the deadline is interrupted (and `interrupted`
    // set: the script may be left in any state, so the engine is not used again).
    RenderedFormula render(const QString &tex, bool display, Watchdog &watchdog, std::chrono::milliseconds deadline,
        bool *interrupted)
    {
        watchdog.arm(&m_engine, deadline);
        const QJSValue out = m_convert.call({QJSValue(tex), QJSValue(display)});
        const bool late = watchdog.disarm();
        RenderedFormula failed;
        failed.error = true;
        if (m_engine.isInterrupted()) {
            if (interrupted)
                *interrupted = true;
            if (late)
                qCWarning(lcMath) << "Formula interrupted after" << deadline.count() << "ms";
            return failed;
        }
        if (out.isError() || !out.isString())
            return failed;
        return RenderedFormula::fromSvg(out.toString().toUtf8());
    }

    QJSEngine *engine() { return &m_engine; }

private:
    QJSEngine m_engine;
    QJSValue m_convert;
};

std::atomic<qint64> &deadlineMs()
{
    static std::atomic<qint64> ms{MathRenderer::kDefaultDeadline.count()};
    return ms;
}

std::function<void()> &beforeNewEngineHook()
{
    static std::function<void()> hook;
    return hook;
}

RenderedFormula errorFormula()
{
    RenderedFormula failed;
    failed.error = true;
    return failed;
}

} // namespace

bool MathRenderer::withinLimits(const QString &tex)
{
    if (tex.size() > kMaxTexLength)
        return false;
    // Groups in braces, \left...\right pairs and environments nest.
    int depth = 0;
    for (qsizetype i = 0; i < tex.size(); ++i) {
        const QChar c = tex.at(i);
        if (c == u'\\') {
            qsizetype end = i + 1;
            while (end < tex.size() && tex.at(end).isLetter() && tex.at(end).unicode() < 128)
                ++end;
            const QStringView command = QStringView(tex).mid(i + 1, end - i - 1);
            if (command == u"left" || command == u"begin")
                ++depth;
            else if (command == u"right" || command == u"end")
                --depth;
            // A command's name, or the one character escaped ("\{" is no group).
            i = end > i + 1 ? end - 1 : i + 1;
        } else if (c == u'{') {
            ++depth;
        } else if (c == u'}') {
            --depth;
        }
        if (depth > kMaxNesting)
            return false;
    }
    return true;
}

void MathRenderer::setDeadline(std::chrono::milliseconds deadline)
{
    deadlineMs().store(deadline.count() > 0 ? deadline.count() : kDefaultDeadline.count());
}

std::chrono::milliseconds MathRenderer::deadline()
{
    return std::chrono::milliseconds(deadlineMs().load());
}

RenderedFormula RenderedFormula::fromSvg(const QByteArray &svg)
{
    RenderedFormula f;
    if (svg.contains("data-mjx-error") || !svg.startsWith("<svg") || svg.size() > MathRenderer::kMaxSvgBytes) {
        f.error = true;
        return f;
    }
    f.svg = svg;
    const QRegularExpression viewBox(QStringLiteral("viewBox=\"([-0-9.]+) ([-0-9.]+) ([-0-9.]+) ([-0-9.]+)\""));
    const QRegularExpressionMatch box = viewBox.match(QString::fromUtf8(svg.left(600)));
    const double heightEx = svgNumber(svg, "height=\"([0-9.]+)ex\"");
    if (!box.hasMatch() || heightEx <= 0) {
        f.error = true;
        return f;
    }
    // The view box is in thousandths of an em; width, height and vertical-align are in ex.
    f.widthEm = box.captured(3).toDouble() / 1000;
    f.heightEm = box.captured(4).toDouble() / 1000;
    const double emPerEx = f.heightEm / heightEx;
    f.depthEm = -svgNumber(svg, "vertical-align: *([-0-9.]+)ex") * emPerEx;
    return f;
}

void RenderedFormula::paint(QPainter *painter, const QRectF &target, const QColor &color) const
{
    if (svg.isEmpty())
        return;
    QByteArray coloured = svg;
    coloured.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(coloured);
    painter->save();
    if (color.alphaF() < 1)
        painter->setOpacity(painter->opacity() * color.alphaF());
    renderer.render(painter, target);
    painter->restore();
}

MathRenderer *MathRenderer::instance()
{
    static MathRenderer renderer;
    return &renderer;
}

MathRenderer::MathRenderer() = default;

MathRenderer::~MathRenderer()
{
    shutDown();
}

void MathRenderer::shutDown()
{
    m_shutDown = true;
    if (m_thread) {
        {
            QMutexLocker lock(&m_mutex);
            m_stop = true;
            // The typesetter's engine interprets its script, so it may be interrupted from here,
            // while it typesets or while it loads the script.
            if (m_activeEngine)
                m_activeEngine->setInterrupted(true);
        }
        m_wake.wakeAll();
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
}

bool MathRenderer::stopRequested()
{
    QMutexLocker lock(&m_mutex);
    return m_stop;
}

void MathRenderer::setBeforeNewEngineHookForTest(std::function<void()> hook)
{
    beforeNewEngineHook() = std::move(hook);
}

bool MathRenderer::bundlePresent()
{
    return QFile::exists(kBundlePath);
}

QString MathRenderer::cacheKey(const QString &tex, bool display)
{
    return (display ? QStringLiteral("D:") : QStringLiteral("T:")) + tex;
}

void MathRenderer::warmUp()
{
    ensureThread();
}

std::optional<RenderedFormula> MathRenderer::lookup(const QString &tex, bool display)
{
    const QString key = cacheKey(tex, display);
    const auto it = m_cache.constFind(key);
    if (it != m_cache.constEnd())
        return *it;
    if (!withinLimits(tex))
        return errorFormula();
    if (m_unavailable.load() || m_shutDown || m_pending.contains(key))
        return std::nullopt;
    m_pending.insert(key);
    ensureThread();
    {
        QMutexLocker lock(&m_mutex);
        m_jobs.push_back({key, tex, display});
    }
    m_wake.wakeOne();
    return std::nullopt;
}

void MathRenderer::ensureThread()
{
    if (m_thread || m_unavailable.load() || m_shutDown)
        return;
    // The engines must be gone before the application object is: the thread stops when the event
    // loop ends, and at the latest as the application object starts to go (its post routines run
    // while it still exists; its destroyed() comes too late, when a new engine would abort).
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { shutDown(); }, Qt::DirectConnection);
    qAddPostRoutine([] { MathRenderer::instance()->shutDown(); });
    m_thread = QThread::create([this] { workerLoop(); });
    m_thread->setObjectName(QStringLiteral("math-typesetter"));
    m_thread->start(QThread::LowPriority);
}

void MathRenderer::markUnavailable()
{
    m_unavailable.store(true);
    QMetaObject::invokeMethod(this, [this] { emit availabilityChanged(); }, Qt::QueuedConnection);
}

void MathRenderer::workerLoop()
{
    // The watchdog's thread starts before this thread forbids itself executable memory.
    Watchdog watchdog;
    if (!watchdog.start()) {
        qCWarning(lcMath) << "Math typesetter has no watchdog; formulas stay approximated";
        markUnavailable();
        return;
    }
    warnIfTypesetterMayCompile(forbidExecutableMemoryOnThisThread());
    std::unique_ptr<TexEngine> engine;
    bool replacing = false;
    const auto setActive = [this](TexEngine *active) {
        QMutexLocker lock(&m_mutex);
        m_activeEngine = active ? active->engine() : nullptr;
        return !m_stop;
    };
    for (;;) {
        if (!engine) {
            // The first engine, or a new one after a formula was interrupted; none once the app
            // is quitting (an engine made after the application object has gone aborts the app).
            if (stopRequested())
                break;
            if (replacing) {
                if (const std::function<void()> &hook = beforeNewEngineHook())
                    hook();
            }
            engine = std::make_unique<TexEngine>();
            // Active while it loads, so that a quit interrupts the load too.
            if (!setActive(engine.get()))
                break;
            if (!engine->load()) {
                setActive(nullptr);
                if (!stopRequested())
                    markUnavailable();
                return;
            }
        }
        Job job;
        {
            QMutexLocker lock(&m_mutex);
            while (m_jobs.empty() && !m_stop)
                m_wake.wait(&m_mutex);
            if (m_stop)
                break;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        bool interrupted = false;
        const RenderedFormula formula = engine->render(job.tex, job.display, watchdog, deadline(), &interrupted);
        if (interrupted) {
            setActive(nullptr);
            engine.reset();
            replacing = true;
        }
        if (stopRequested())
            break;
        QMetaObject::invokeMethod(this, [this, key = job.key, formula] { deliver(key, formula); }, Qt::QueuedConnection);
    }
    setActive(nullptr);
}

void MathRenderer::deliver(const QString &key, const RenderedFormula &formula)
{
    m_pending.remove(key);
    // Over its budget the cache starts afresh; the views keep the formulas they show.
    if (m_cacheBytes + formula.svg.size() > kMaxCacheBytes) {
        m_cache.clear();
        m_cacheBytes = 0;
    }
    m_cache.insert(key, formula);
    m_cacheBytes += formula.svg.size();
    emit formulaReady(key);
}

std::optional<RenderedFormula> MathRenderer::renderBlocking(const QString &tex, bool display)
{
    if (!withinLimits(tex))
        return errorFormula();
    // The engine runs on a thread of its own, which may forbid itself compiled code.
    std::optional<RenderedFormula> result;
    std::optional<std::thread> typesetter = quillora::platform::startThread(
        [&] {
            Watchdog watchdog;
            if (!watchdog.start())
                return;
            warnIfTypesetterMayCompile(forbidExecutableMemoryOnThisThread());
            TexEngine engine;
            if (engine.load())
                result = engine.render(tex, display, watchdog, deadline(), nullptr);
        },
        "math typesetter");
    if (typesetter)
        typesetter->join();
    return result;
}
