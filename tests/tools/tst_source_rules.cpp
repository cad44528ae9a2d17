// Rules of the source that the compiler does not enforce, checked over the whole tree so a
// pattern that once broke the running app cannot be written again.
#include <QDirIterator>
#include <QFile>
#include <QMultiHash>
#include <QRegularExpression>
#include <QTest>

namespace {

// The text with comments, string and character literals blanked (same length, lines kept), so
// that braces and keywords inside them do not count.
QString codeOnly(const QString &text)
{
    QString out = text;
    enum { Code, Line, Block, Str, Chr } state = Code;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        const QChar next = i + 1 < out.size() ? out[i + 1] : QChar();
        switch (state) {
        case Code:
            if (c == QLatin1Char('/') && next == QLatin1Char('/'))
                state = Line;
            else if (c == QLatin1Char('/') && next == QLatin1Char('*'))
                state = Block;
            else if (c == QLatin1Char('"'))
                state = Str;
            else if (c == QLatin1Char('\'') && !(i > 0 && out[i - 1].isLetterOrNumber()))
                state = Chr;
            break;
        case Line:
            if (c == QLatin1Char('\n'))
                state = Code;
            else
                out[i] = QLatin1Char(' ');
            break;
        case Block:
            if (c == QLatin1Char('*') && next == QLatin1Char('/')) {
                out[i] = out[i + 1] = QLatin1Char(' ');
                ++i;
                state = Code;
            } else if (c != QLatin1Char('\n')) {
                out[i] = QLatin1Char(' ');
            }
            break;
        case Str:
        case Chr:
            if (c == QLatin1Char('\\')) {
                out[i] = QLatin1Char(' ');
                if (i + 1 < out.size())
                    out[++i] = QLatin1Char(' ');
            } else if ((state == Str && c == QLatin1Char('"')) || (state == Chr && c == QLatin1Char('\''))) {
                state = Code;
            } else if (c != QLatin1Char('\n')) {
                out[i] = QLatin1Char(' ');
            }
            break;
        }
    }
    return out;
}

// Each co_await expression whose operand builds a braced temporary or a lambda, as "file:line".
// GCC 12 destroys an aggregate built in braces inside a co_await expression twice (a double free
// at the end of the awaited call), and does the same with a lambda's captures; a named local that
// outlives the await is always safe.
QStringList temporariesInAwaits(const QString &file, const QString &code)
{
    QStringList found;
    static const QRegularExpression await(QStringLiteral("\\bco_await\\b"));
    static const QRegularExpression lambda(QStringLiteral("\\]\\s*(\\(|\\{|mutable)"));
    auto it = await.globalMatch(code);
    while (it.hasNext()) {
        const auto match = it.next();
        qsizetype end = match.capturedEnd();
        int depth = 0;
        for (; end < code.size(); ++end) {
            const QChar c = code[end];
            if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{'))
                ++depth;
            else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
                if (depth == 0)
                    break;
                --depth;
            } else if ((c == QLatin1Char(';') || c == QLatin1Char(',')) && depth == 0)
                break;
        }
        const QString operand = code.mid(match.capturedEnd(), end - match.capturedEnd());
        if (operand.contains(QLatin1Char('{')) || operand.contains(lambda)) {
            const qsizetype line = code.left(match.capturedStart()).count(QLatin1Char('\n')) + 1;
            found << QStringLiteral("%1:%2").arg(file).arg(line);
        }
    }
    return found;
}

// The layers of the source, lowest first: a file may include headers of its own layer and of the
// layers below it, never of one above. Models and classes are one layer (records and their values).
struct Layer {
    const char *folder; // relative to the source root
    int level;
};
constexpr Layer kLayers[] = {
    {"platform", 0}, {"app/utils", 1}, {"app/models", 2}, {"app/classes", 2}, {"app/redux", 3},
    {"app/services", 4}, {"app/components", 5}, {"app/pages", 6}, {"app/main", 7},
};

// The layer of a path relative to the source root ("app/pages/diary/x.h"); none outside the layers.
const Layer *layerOf(const QString &relativePath)
{
    for (const Layer &layer : kLayers) {
        const QString folder = QLatin1String(layer.folder) + QLatin1Char('/');
        if (relativePath.startsWith(folder))
            return &layer;
    }
    return nullptr;
}

// Where a quoted include resolves, relative to the source root: "platform/x.h" from the root,
// "pages/x.h" from app/, and a bare "x.h" (the app's header folders are on its include path) to
// the one file of that name in `bareNames`, if there is exactly one.
QString resolvedInclude(const QString &include, const QMultiHash<QString, QString> &bareNames)
{
    if (include.startsWith(QLatin1String("platform/")))
        return include;
    if (include.contains(QLatin1Char('/')))
        return QStringLiteral("app/") + include;
    const QStringList candidates = bareNames.values(include);
    return candidates.size() == 1 ? candidates.constFirst() : QString();
}

// Each include of a file that reaches a layer above the file's own, as "file:line -> header".
QStringList upwardIncludes(const QString &file, const QString &text, const QMultiHash<QString, QString> &bareNames)
{
    QStringList found;
    const Layer *own = layerOf(file);
    if (!own)
        return found;
    static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\s*\"([^\"]+)\""),
        QRegularExpression::MultilineOption);
    const QString code = codeOnly(text);
    auto it = include.globalMatch(text);
    while (it.hasNext()) {
        const auto match = it.next();
        // An include inside a comment is blanked in the code-only text.
        if (!code.mid(match.capturedStart(), match.capturedLength()).contains(QLatin1String("include")))
            continue;
        const QString target = resolvedInclude(match.captured(1), bareNames);
        const Layer *reached = layerOf(target);
        if (reached && reached->level > own->level) {
            const qsizetype line = text.left(match.capturedStart()).count(QLatin1Char('\n')) + 1;
            found << QStringLiteral("%1:%2 -> %3").arg(file).arg(line).arg(target);
        }
    }
    return found;
}

// The source files of the layers, relative to the source root.
QStringList layeredSources()
{
    QStringList files;
    for (const char *folder : {"app", "platform"}) {
        QDirIterator it(QStringLiteral(QUILLORA_SOURCE_DIR "/") + QLatin1String(folder),
            {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next().mid(qsizetype(qstrlen(QUILLORA_SOURCE_DIR)) + 1);
    }
    files.sort();
    return files;
}

} // namespace

class SourceRules : public QObject {
    Q_OBJECT

private slots:
    void theScannerFindsBracedTemporariesAndLambdas_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("flagged");
        QTest::newRow("braced aggregate") << "x = co_await show(\n  {a, b});" << true;
        QTest::newRow("typed braces") << "co_await show(Input{a});" << true;
        QTest::newRow("lambda") << "co_await run([this] { go(); });" << true;
        QTest::newRow("lambda with parameters") << "co_await run([&](int x) { go(x); });" << true;
        QTest::newRow("named local") << "const Input input{a, b};\nco_await show(input);" << false;
        QTest::newRow("subscript") << "co_await show(list[0], map[key]);" << false;
        QTest::newRow("call result") << "co_await open(QUrl(kPage), properties(a), options);" << false;
        QTest::newRow("braces in a string") << "co_await log(\"{not code}\");" << false;
        QTest::newRow("braces in a comment") << "co_await log(a); // {x}" << false;
        QTest::newRow("later statement") << "co_await f(a);\nauto b = Input{c};" << false;
    }

    void theScannerFindsBracedTemporariesAndLambdas()
    {
        QFETCH(QString, code);
        QFETCH(bool, flagged);
        QCOMPARE(!temporariesInAwaits(QStringLiteral("x.cpp"), codeOnly(code)).isEmpty(), flagged);
    }

    void noAwaitedCallTakesABracedTemporaryOrALambda()
    {
        QStringList found;
        for (const char *folder : {"app", "platform", "tools", "host", "widget_extension"}) {
            QDirIterator it(QStringLiteral(QUILLORA_SOURCE_DIR "/") + QLatin1String(folder),
                {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = it.next();
                QFile file(path);
                QVERIFY(file.open(QIODevice::ReadOnly));
                const QString relative = path.mid(qsizetype(qstrlen(QUILLORA_SOURCE_DIR)) + 1);
                found << temporariesInAwaits(relative, codeOnly(QString::fromUtf8(file.readAll())));
            }
        }
        QVERIFY2(found.isEmpty(),
            qPrintable(QStringLiteral("bind these awaited arguments to named locals first: ") + found.join(QStringLiteral(", "))));
    }
    void theIncludeRuleFindsIncludesThatPointUp_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("flagged");
        // A service reaching a screen, a screen reaching the entry point, a helper reaching a record.
        QTest::newRow("service includes a page") << "app/services/a/s.cpp" << "#include \"pages/diary/d.h\"" << true;
        QTest::newRow("service includes a component") << "app/services/a/s.cpp" << "#include \"components/dialogs/c.h\"" << true;
        QTest::newRow("page includes the entry point") << "app/pages/diary/p.cpp" << "#include \"main/app_flags.h\"" << true;
        QTest::newRow("component includes the entry point") << "app/components/kit/k.cpp" << "  # include \"main/startup.h\"" << true;
        QTest::newRow("helper includes a record") << "app/utils/u.h" << "#include \"classes/vote.h\"" << true;
        QTest::newRow("helper includes a model") << "app/utils/u.h" << "#include \"models/grade_system.h\"" << true;
        QTest::newRow("platform includes the app") << "platform/files/f.cpp" << "#include \"utils/u.h\"" << true;
        QTest::newRow("bare name of a page header") << "app/services/a/s.cpp" << "#include \"diary_page.h\"" << true;
        QTest::newRow("page includes a service") << "app/pages/diary/p.cpp" << "#include \"services/a/s.h\"" << false;
        QTest::newRow("record includes a model") << "app/classes/c.h" << "#include \"models/grade_system.h\"" << false;
        QTest::newRow("service includes the app state") << "app/services/a/s.cpp" << "#include \"redux/app_flags.h\"" << false;
        QTest::newRow("same layer") << "app/pages/a/p.cpp" << "#include \"pages/diary/d.h\"" << false;
        QTest::newRow("entry point includes a page") << "app/main/m.cpp" << "#include \"pages/diary/d.h\"" << false;
        QTest::newRow("system header") << "app/utils/u.h" << "#include <QString>" << false;
        QTest::newRow("include in a comment") << "app/utils/u.h" << "// #include \"pages/diary/d.h\"" << false;
        QTest::newRow("outside the layers") << "tools/t.cpp" << "#include \"main/app_entry.h\"" << false;
    }

    void theIncludeRuleFindsIncludesThatPointUp()
    {
        QFETCH(QString, file);
        QFETCH(QString, code);
        QFETCH(bool, flagged);
        QMultiHash<QString, QString> bareNames;
        bareNames.insert(QStringLiteral("diary_page.h"), QStringLiteral("app/pages/diary/diary_page.h"));
        QCOMPARE(!upwardIncludes(file, code, bareNames).isEmpty(), flagged);
    }

    // platform, then utils, models and classes, the app state, services, components, pages, main.
    void everyIncludePointsDown()
    {
        const QStringList files = layeredSources();
        QMultiHash<QString, QString> bareNames;
        for (const QString &file : files)
            bareNames.insert(file.section(QLatin1Char('/'), -1), file);
        QStringList found;
        for (const QString &relative : files) {
            QFile file(QStringLiteral(QUILLORA_SOURCE_DIR "/") + relative);
            QVERIFY(file.open(QIODevice::ReadOnly));
            found << upwardIncludes(relative, QString::fromUtf8(file.readAll()), bareNames);
        }
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("these includes reach a layer above their file's: ")
            + found.join(QStringLiteral(", "))));
    }
};

QTEST_GUILESS_MAIN(SourceRules)
#include "tst_source_rules.moc"
