#include "components/learning/latex_normalizer.h"
#include "components/learning/math_items.h"
#include "components/learning/math_renderer.h"
#include "platform/threads/thread_rules.h"
#include "test_support.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJSEngine>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <dlfcn.h>
#include <thread>

namespace {

// A long alignment, which takes seconds to typeset.
QString slowFormula(const QString &row)
{
    QString slow = QStringLiteral("\\begin{aligned}");
    while (slow.size() < MathRenderer::kMaxTexLength - 30)
        slow += row + QStringLiteral("\\\\");
    return slow + QStringLiteral("\\end{aligned}");
}

// Runs the event loop until `done` holds; false when it never did (loading the typesetter takes
// seconds, and far longer on a busy machine).
template <typename Done>
bool runUntil(Done done)
{
    QDeadlineTimer deadline(120000);
    while (!done() && !deadline.hasExpired())
        QTest::qWait(10);
    return done();
}

// The cases below each run in a process of their own (started by the suite), since each ends or
// disables the process's one typesetter. Each returns 0 when the app ran on and ended normally.

// The app quits while the typesetter is just past a formula's deadline: the formula has been
// interrupted, and the typesetter, about to make the next engine, is held there until the quit has
// begun.
int quitJustAfterAnInterrupt(int argc, char **argv)
{
    std::atomic<bool> reached{false};
    {
        QCoreApplication app(argc, argv);
        MathRenderer *renderer = MathRenderer::instance();
        MathRenderer::setDeadline(std::chrono::milliseconds(50));
        MathRenderer::setBeforeNewEngineHookForTest([&reached, renderer] {
            reached = true;
            while (QCoreApplication::instance() && !renderer->stopRequested())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        renderer->lookup(slowFormula(QStringLiteral("q&=r")), true);
        if (!runUntil([&reached] { return reached.load(); }))
            return 3;
    }
    return 0;
}

// No thread can be started for the watchdog: formulas keep their readable fallback, and a
// blocking render whose thread cannot start gives none.
int noThreadForTheTypesetter(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    MathRenderer *renderer = MathRenderer::instance();
    quillora::platform::refuseThreadStartsForTest(1);
    if (renderer->lookup(QStringLiteral("x^2"), false))
        return 3;
    if (!runUntil([renderer] { return !renderer->available(); }))
        return 4;
    if (renderer->lookup(QStringLiteral("x^2"), false))
        return 5;
    quillora::platform::refuseThreadStartsForTest(1);
    if (MathRenderer::renderBlocking(QStringLiteral("y^2"), false))
        return 6;
    quillora::platform::refuseThreadStartsForTest(0);
    return 0;
}

// A library in the process asks for an executable stack, so every later thread stack is mapped
// executable, which the typesetter's thread forbids itself: its threads still start and typeset.
int typesetBesideAnExecutableStack(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!dlopen(QUILLORA_EXEC_STACK_LIBRARY, RTLD_NOW))
        return 3;
    const std::optional<RenderedFormula> blocking = MathRenderer::renderBlocking(QStringLiteral("y^2"), false);
    if (!blocking || blocking->error)
        return 4;
    std::optional<RenderedFormula> looked;
    MathRenderer *renderer = MathRenderer::instance();
    if (!runUntil([&] { return bool(looked = renderer->lookup(QStringLiteral("\\frac{1}{z}"), false)); }))
        return 5;
    return looked->error ? 6 : 0;
}

} // namespace

// One typesetter engine for the whole suite: the renderer's own worker thread.
class TestMathRenderer : public QObject {
    Q_OBJECT

    static std::optional<RenderedFormula> waitFor(const QString &tex, bool display)
    {
        std::optional<RenderedFormula> result;
        // Loading the typesetter takes seconds, and far longer on a busy machine.
        QDeadlineTimer deadline(120000);
        while (!(result = MathRenderer::instance()->lookup(tex, display)) && !deadline.hasExpired())
            QTest::qWait(10);
        return result;
    }

private slots:
    void initTestCase()
    {
        if (!MathRenderer::bundlePresent())
            QSKIP("built without the typesetter bundle");
    }

    void typesetsOffTheCallingThread()
    {
        MathRenderer *renderer = MathRenderer::instance();
        QSignalSpy ready(renderer, &MathRenderer::formulaReady);
        // Not ready at once: the first call only queues the formula.
        QVERIFY(!renderer->lookup(QStringLiteral("x^2 + \\frac{1}{2}"), false));
        const auto formula = waitFor(QStringLiteral("x^2 + \\frac{1}{2}"), false);
        QVERIFY(formula);
        QVERIFY(!formula->error);
        QVERIFY(formula->svg.startsWith("<svg"));
        QVERIFY(formula->widthEm > 1 && formula->heightEm > 1);
        // The fraction reaches below the baseline.
        QVERIFY(formula->depthEm > 0.2);
        QCOMPARE(ready.count(), 1);

        // It draws in the asked colour.
        QImage image(QSize(200, 80), QImage::Format_ARGB32);
        image.fill(Qt::white);
        {
            QPainter p(&image);
            formula->paint(&p, QRectF(QPointF(0, 0), formula->sizeAt(30)), QColor(Qt::red));
        }
        bool red = false;
        for (int y = 0; y < image.height() && !red; ++y)
            for (int x = 0; x < image.width() && !red; ++x)
                red = qRed(image.pixel(x, y)) > 200 && qGreen(image.pixel(x, y)) < 60;
        QVERIFY(red);
    }

    void unparseableTexShowsItsRawText()
    {
        const auto formula = waitFor(QStringLiteral("\\frac{a"), false);
        QVERIFY(formula);
        QVERIFY(formula->error);

        MathFormula item;
        item.setRaw(QStringLiteral("\\frac{a"));
        item.setTex(QStringLiteral("\\frac{a"));
        QCOMPARE(item.status(), QStringLiteral("error"));
        QImage image(QSize(200, 40), QImage::Format_ARGB32);
        QPainter p(&image);
        item.paint(&p); // draws the raw text, no crash
    }

    void paragraphShowsApproximationUntilReady()
    {
        MathText text;
        const QVariantList segments = text.segments(QStringLiteral("cost \\$5$ x and $y^3$"));
        QCOMPARE(segments.size(), 1);
        MathParagraph paragraph;
        paragraph.setWidth(300);
        paragraph.setSpans(segments.first().toMap().value("spans").toList());
        QCOMPARE(paragraph.plainText(), QStringLiteral("cost \\5 x and y^3"));
        QVERIFY(paragraph.implicitHeight() > 0);
        // Laid out again once the formulas arrive.
        QSignalSpy height(&paragraph, &QQuickItem::implicitHeightChanged);
        QVERIFY(waitFor(QStringLiteral("y^3"), false));
        QVERIFY(waitFor(QStringLiteral("5"), false));
        QVERIFY(paragraph.implicitHeight() > 0);
    }

    // The typesetter's engine may be interrupted from another thread only because it interprets its
    // script: it maps no compiled code, while an engine elsewhere in the app still compiles.
    void onlyTheTypesetterRunsWithoutTheScriptCompiler()
    {
#if !defined(Q_OS_LINUX)
        QSKIP("the typesetter forbids itself compiled code on Linux only");
#else
        const auto compiledCodeMappings = [] {
            QFile maps(QStringLiteral("/proc/self/maps"));
            return maps.open(QIODevice::ReadOnly) ? maps.readAll().count("JITCode") : -1;
        };
        // Enough formulas that the script's functions are called far past the compiler's threshold.
        for (int i = 0; i < 6; ++i)
            QVERIFY(waitFor(QStringLiteral("\\frac{%1}{x_%1} + \\sqrt{%1}").arg(i), i % 2));
        QCOMPARE(compiledCodeMappings(), 0);

        QJSEngine elsewhere;
        const QJSValue sum = elsewhere.evaluate(QStringLiteral("(function (n) { let s = 0; for (let i = 0; i < n; ++i) s += i; return s; })"));
        for (int i = 0; i < 20; ++i)
            QCOMPARE(sum.call({QJSValue(100)}).toInt(), 4950);
        QVERIFY(compiledCodeMappings() > 0);
#endif
    }

    // TeX from the relay that is too long or too deeply nested is never typeset: it is an error
    // (shown as its raw text) at once.
    void oversizedTexIsRefusedAtOnce_data()
    {
        QTest::addColumn<QString>("tex");
        QTest::addColumn<bool>("typeset");
        QString longSum;
        while (longSum.size() <= MathRenderer::kMaxTexLength)
            longSum += QStringLiteral("x^2+");
        QTest::newRow("20,000 characters") << QString(20000, u'x') << false;
        QTest::newRow("one over the length") << longSum << false;
        QTest::newRow("groups 41 deep") << QString(41, u'{') + u'x' + QString(41, u'}') << false;
        QTest::newRow("\\left 41 deep") << QStringLiteral("\\left(").repeated(41) + u'x' + QStringLiteral("\\right)").repeated(41) << false;
        QTest::newRow("groups 40 deep") << QString(40, u'{') + u'x' + QString(40, u'}') << true;
        QTest::newRow("many arrows") << QStringLiteral("a \\leftarrow b \\rightarrow ").repeated(30) << true;
        QTest::newRow("escaped braces") << QStringLiteral("\\{").repeated(60) << true;
    }

    void oversizedTexIsRefusedAtOnce()
    {
        QFETCH(QString, tex);
        QFETCH(bool, typeset);
        QCOMPARE(MathRenderer::withinLimits(tex), typeset);
        if (typeset)
            return;
        // Counted leaving out the time the thread waited for a core on a crowded machine.
        const quillora::test::ProgressClock took;
        const std::optional<RenderedFormula> formula = MathRenderer::instance()->lookup(tex, true);
        QVERIFY(formula && formula->error);
        QVERIFY(took.elapsedMs() < 100);
    }

    void oversizedSvgIsAnError()
    {
        const QByteArray head = "<svg style=\"vertical-align: -0.5ex\" width=\"2ex\" height=\"2ex\" viewBox=\"0 -750 1000 1000\">";
        QVERIFY(!RenderedFormula::fromSvg(head + "<g/></svg>").error);
        QVERIFY(RenderedFormula::fromSvg(head + QByteArray(MathRenderer::kMaxSvgBytes, ' ') + "</svg>").error);
    }

    // A formula still running at its deadline is interrupted (an error); the typesetter goes on
    // with a fresh engine.
    void aFormulaPastItsDeadlineIsInterrupted()
    {
        // Interrupted while its script runs (a short formula could end before the watchdog starts).
        MathRenderer::setDeadline(std::chrono::milliseconds(50));
        const auto interrupted = waitFor(slowFormula(QStringLiteral("a&=b")), true);
        MathRenderer::setDeadline(std::chrono::milliseconds(0));
        QVERIFY(interrupted);
        QVERIFY(interrupted->error);
        const auto next = waitFor(QStringLiteral("\\sqrt{e+f}"), true);
        QVERIFY(next);
        QVERIFY(!next->error);
    }

    void blocksAndParagraphsSplit()
    {
        MathText text;
        const QVariantList segments = text.segments(QStringLiteral("Before\n$$x = 1$$\nAfter $a$"));
        QCOMPARE(segments.size(), 3);
        QCOMPARE(segments.at(0).toMap().value("kind").toString(), QStringLiteral("paragraph"));
        QCOMPARE(segments.at(1).toMap().value("kind").toString(), QStringLiteral("block"));
        QCOMPARE(segments.at(1).toMap().value("tex").toString(), QStringLiteral("x = 1"));
        const QVariantList after = segments.at(2).toMap().value("spans").toList();
        QCOMPARE(after.first().toMap().value("text").toString(), QStringLiteral("After "));
        QVERIFY(text.cardUsesMath(text.cardText(QStringLiteral("\\(x\\)"))));
        QVERIFY(!text.cardUsesMath(text.cardText(QStringLiteral("**bold**"))));
    }

    // Each case in a process of its own ends normally: nothing the typesetter does ends the app.
    void typesetterNeverEndsTheApp_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("quit just after a formula's deadline") << QStringLiteral("--quit-after-interrupt");
        QTest::newRow("no thread for the watchdog") << QStringLiteral("--no-thread");
        QTest::newRow("a library asks for an executable stack") << QStringLiteral("--exec-stack");
    }
    void typesetterNeverEndsTheApp()
    {
        QFETCH(QString, mode);
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {mode});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForFinished(600000));
        const QByteArray said = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
            qPrintable(QStringLiteral("exit %1: %2").arg(child.exitCode()).arg(QString::fromLocal8Bit(said))));
        QVERIFY2(!said.contains("QCoreApplication before"), said.constData());
    }

    // Last: quitting does not wait for a formula under way.
    void shutDownInterruptsAFormulaUnderWay()
    {
        // The formulas' own deadline is far off, however slow the machine: the quit interrupts the
        // formula (an interrupt at the deadline would reload the engine instead).
        MathRenderer::setDeadline(std::chrono::minutes(30));
        const QString slow = slowFormula(QStringLiteral("x&=1"));
        MathRenderer *renderer = MathRenderer::instance();
        QVERIFY(waitFor(QStringLiteral("z"), false)); // the engine is loaded
        // How long a formula like it takes to typeset whole, on this machine now.
        const quillora::test::ProgressClock whole;
        QVERIFY(waitFor(slowFormula(QStringLiteral("y&=2")), true));
        const qint64 wholeMs = whole.elapsedMs();
        QVERIFY(!renderer->lookup(slow, true));
        QTest::qWait(200);
        const quillora::test::ProgressClock took;
        renderer->shutDown();
        // Well under the whole formula's time: the quit interrupted it.
        QVERIFY2(took.elapsedMs() < wholeMs / 3, qPrintable(QStringLiteral("%1 ms against %2 ms").arg(took.elapsedMs()).arg(wholeMs)));
        MathRenderer::setDeadline(std::chrono::milliseconds(0));
    }
};

int main(int argc, char **argv)
{
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "--quit-after-interrupt")
        return quitJustAfterAnInterrupt(argc, argv);
    if (mode == "--no-thread")
        return noThreadForTheTypesetter(argc, argv);
    if (mode == "--exec-stack")
        return typesetBesideAnExecutableStack(argc, argv);
    QGuiApplication app(argc, argv);
    TestMathRenderer test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_math_renderer.moc"
