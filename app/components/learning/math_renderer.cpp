#include "components/learning/math_renderer.h"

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

#if defined(Q_OS_LINUX)
#include <cerrno>
#include <cstddef>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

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
// that makes the typesetter's engines forbids itself such mappings first (threads it starts, such
// as the watchdog, inherit the rule; the rest of the app is untouched). Returns whether the rule
// is in force.
bool forbidExecutableMemoryOnThisThread()
{
#if defined(Q_OS_LINUX) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN                                          \
    && (defined(__x86_64__) || defined(__aarch64__) || defined(__arm__) || defined(__i386__))
#if defined(__x86_64__)
    constexpr quint32 arch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
    constexpr quint32 arch = AUDIT_ARCH_AARCH64;
#elif defined(__arm__)
    constexpr quint32 arch = AUDIT_ARCH_ARM;
#else
    constexpr quint32 arch = AUDIT_ARCH_I386;
#endif
    // The calls that map or re-protect memory; the protection is their third argument.
    const std::vector<quint32> calls = {
#if defined(__NR_mmap)
        __NR_mmap,
#endif
#if defined(__NR_mmap2)
        __NR_mmap2,
#endif
#if defined(__NR_pkey_mprotect)
        __NR_pkey_mprotect,
#endif
        __NR_mprotect,
    };
    const auto statement = [](quint16 code, quint32 k) { return sock_filter{code, 0, 0, k}; };
    const auto jump = [](quint16 code, quint32 k, size_t ifTrue, size_t ifFalse) {
        return sock_filter{code, quint8(ifTrue), quint8(ifFalse), k};
    };
    const sock_filter allow = statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    std::vector<sock_filter> program;
    // A call of another architecture is let through.
    program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    program.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, arch, 1, 0));
    program.push_back(allow);
    program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    for (size_t i = 0; i < calls.size(); ++i)
        program.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, calls[i], calls.size() - i, 0));
    program.push_back(allow);
    // The low half of the protection (little-endian): executable is refused, anything else goes.
    program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])));
    program.push_back(jump(BPF_JMP | BPF_JSET | BPF_K, PROT_EXEC, 0, 1));
    program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)));
    program.push_back(allow);
    const sock_fprog filter{quint16(program.size()), program.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
#else
    return false;
#endif
}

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
    RenderedFormula render(const QString &tex, bool display, std::chrono::milliseconds deadline, bool *interrupted)
    {
        std::mutex mutex;
        std::condition_variable finished;
        bool done = false;
        bool late = false;
        std::thread watchdog([&] {
            std::unique_lock lock(mutex);
            if (!finished.wait_for(lock, deadline, [&] { return done; })) {
                late = true;
                m_engine.setInterrupted(true);
            }
        });
        const QJSValue out = m_convert.call({QJSValue(tex), QJSValue(display)});
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        finished.notify_one();
        watchdog.join();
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
            // The typesetter's engine interprets its script, so it may be interrupted from here.
            if (m_activeEngine)
                m_activeEngine->setInterrupted(true);
        }
        m_wake.wakeAll();
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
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
    // The engine must be gone before the application object is: stop the thread with it.
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QObject::destroyed, this, [this] { shutDown(); }, Qt::DirectConnection);
    m_thread = QThread::create([this] { workerLoop(); });
    m_thread->setObjectName(QStringLiteral("math-typesetter"));
    m_thread->start(QThread::LowPriority);
}

void MathRenderer::workerLoop()
{
    warnIfTypesetterMayCompile(forbidExecutableMemoryOnThisThread());
    std::unique_ptr<TexEngine> engine;
    const auto setActive = [this](TexEngine *active) {
        QMutexLocker lock(&m_mutex);
        m_activeEngine = active ? active->engine() : nullptr;
        return !m_stop;
    };
    for (;;) {
        if (!engine) {
            // The first engine, or a new one after a formula was interrupted.
            engine = std::make_unique<TexEngine>();
            if (!engine->load()) {
                m_unavailable.store(true);
                QMetaObject::invokeMethod(this, [this] { emit availabilityChanged(); }, Qt::QueuedConnection);
                return;
            }
            if (!setActive(engine.get()))
                break;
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
        const RenderedFormula formula = engine->render(job.tex, job.display, deadline(), &interrupted);
        {
            QMutexLocker lock(&m_mutex);
            if (m_stop)
                break;
        }
        if (interrupted) {
            setActive(nullptr);
            engine.reset();
        }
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
    std::thread typesetter([&] {
        warnIfTypesetterMayCompile(forbidExecutableMemoryOnThisThread());
        TexEngine engine;
        if (engine.load())
            result = engine.render(tex, display, deadline(), nullptr);
    });
    typesetter.join();
    return result;
}
