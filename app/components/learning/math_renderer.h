#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

class QJSEngine;
class QThread;
class QPainter;
class QRectF;

// A typeset formula: the typesetter's SVG and its metrics in em (the font's pixel size).
struct RenderedFormula {
    // True when the typesetter could not parse the TeX: the view shows the raw TeX then.
    bool error = false;
    QByteArray svg;
    double widthEm = 0;
    double heightEm = 0;
    // How far the formula reaches below the text baseline.
    double depthEm = 0;

    QSizeF sizeAt(double pixelSize) const { return {widthEm * pixelSize, heightEm * pixelSize}; }
    // Draws the formula into `target` in `color`.
    void paint(QPainter *painter, const QRectF &target, const QColor &color) const;

    // Reads the typesetter's output; an output marked as a parse error (or unreadable) is an error.
    static RenderedFormula fromSvg(const QByteArray &svg);
};

// Typesets TeX to SVG with the bundled MathJax script, run by a JavaScript engine on a thread of
// its own (the first formula costs a few hundred milliseconds while the script loads; later ones
// tens), so the UI thread never waits for it. Results are cached by TeX and style; views ask
// with lookup(), which queues the formula when it is not known yet, and repaint on
// formulaReady(). Without the bundle (not built in) nothing is ever ready and the views keep their
// Unicode approximation.
//
// The formulas come from the AI relay, so one formula may not hold the typesetter for long: TeX
// longer or more deeply nested than the limits below is never typeset, a formula still running at
// its deadline (or when the app quits) is interrupted, and a typeset formula whose SVG is too
// large is dropped; each of these is an error, which the views show as the raw TeX. The cache
// keeps at most kMaxCacheBytes of SVG.
class MathRenderer : public QObject {
    Q_OBJECT
public:
    static constexpr qsizetype kMaxTexLength = 1500;
    static constexpr int kMaxNesting = 40;
    static constexpr qsizetype kMaxSvgBytes = 512 * 1024;
    static constexpr qsizetype kMaxCacheBytes = 16 * 1024 * 1024;
    static constexpr std::chrono::milliseconds kDefaultDeadline{5000};

    static MathRenderer *instance();
    ~MathRenderer() override;

    // Whether TeX is within the length and nesting limits (groups, \left, \begin).
    static bool withinLimits(const QString &tex);
    // How long one formula may take before it is interrupted (tests shorten it); 0 restores the
    // default.
    static void setDeadline(std::chrono::milliseconds deadline);
    static std::chrono::milliseconds deadline();
    // The bytes of SVG held by the cache.
    qsizetype cachedBytes() const { return m_cacheBytes; }

    // The cached result, or none (and the formula queued) while it is being typeset.
    std::optional<RenderedFormula> lookup(const QString &tex, bool display);
    // Starts the engine ahead of the first formula.
    void warmUp();
    // False once the engine found no bundle or could not load it.
    bool available() const { return !m_unavailable.load(); }
    // Whether the bundle is built into this app.
    static bool bundlePresent();

    static QString cacheKey(const QString &tex, bool display);

    // Stops the worker thread, interrupting a formula under way, and waits for it (the engine dies
    // with it). Done when the application object goes; later lookups queue nothing.
    void shutDown();

    // Typesets synchronously on the calling thread with an engine of its own (tools and tests).
    static std::optional<RenderedFormula> renderBlocking(const QString &tex, bool display);

    // Whether the typesetter has been told to stop (the app is quitting).
    bool stopRequested();
    // Tests: runs on the typesetter's thread when it is about to make an engine in place of one
    // whose formula was interrupted, so a test can land the quit at exactly that moment.
    static void setBeforeNewEngineHookForTest(std::function<void()> hook);

signals:
    void formulaReady(const QString &key);
    void availabilityChanged();

private:
    MathRenderer();
    void ensureThread();
    void workerLoop();
    void markUnavailable();
    void deliver(const QString &key, const RenderedFormula &formula);

    struct Job {
        QString key;
        QString tex;
        bool display = false;
    };

    QHash<QString, RenderedFormula> m_cache;
    qsizetype m_cacheBytes = 0;
    QSet<QString> m_pending;
    bool m_shutDown = false;
    // The engine typesetting now, so that shutDown() can interrupt it (under m_mutex).
    QJSEngine *m_activeEngine = nullptr;

    QThread *m_thread = nullptr;
    QMutex m_mutex;
    QWaitCondition m_wake;
    std::deque<Job> m_jobs;
    bool m_stop = false;
    std::atomic<bool> m_unavailable{false};
};
