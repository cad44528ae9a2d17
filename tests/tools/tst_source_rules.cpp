// Rules of the source that the compiler does not enforce, checked over the whole tree so a
// pattern that once broke the running app cannot be written again.
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTest>

namespace {

// A character literal's prefix (u'x', U'x', L'x', u8'x') ends just before `quote`; any other
// letter or digit there makes the quote a digit separator (1'000).
bool charPrefixBefore(const QString &text, qsizetype quote)
{
    qsizetype start = quote;
    if (start >= 2 && text[start - 1] == QLatin1Char('8') && text[start - 2] == QLatin1Char('u'))
        start -= 2;
    else if (start >= 1 && (text[start - 1] == QLatin1Char('u') || text[start - 1] == QLatin1Char('U') || text[start - 1] == QLatin1Char('L')))
        start -= 1;
    else
        return false;
    return start == 0 || !(text[start - 1].isLetterOrNumber() || text[start - 1] == QLatin1Char('_'));
}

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
            else if (c == QLatin1Char('\'') && (!(i > 0 && out[i - 1].isLetterOrNumber()) || charPrefixBefore(out, i)))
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
// at the end of the awaited call), and does the same with a lambda's captures and with the value
// of a conditional expression; a named local that outlives the await is always safe.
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
        // A conditional expression whose branches differ builds its value as a temporary too.
        if (operand.contains(QLatin1Char('{')) || operand.contains(lambda) || operand.contains(QLatin1Char('?'))) {
            const qsizetype line = code.left(match.capturedStart()).count(QLatin1Char('\n')) + 1;
            found << QStringLiteral("%1:%2").arg(file).arg(line);
        }
    }
    return found;
}

// QML numbers are doubles and a QML `int` holds 32 bits: a property of a QML file that holds a
// record id as a number ("property int subjectId") cuts or rounds the millisecond ids. Ids cross
// QML as text. Each such declaration as "file:line".
QStringList numericIdProperties(const QString &file, const QString &code)
{
    QStringList found;
    static const QRegularExpression declaration(
        QStringLiteral("\\bproperty\\s+(int|real|double|var)\\s+(id|\\w*Id|\\w*ID)\\s*(:|$|;)"),
        QRegularExpression::MultilineOption);
    auto it = declaration.globalMatch(code);
    while (it.hasNext()) {
        const auto match = it.next();
        found << QStringLiteral("%1:%2").arg(file).arg(code.left(match.capturedStart()).count(QLatin1Char('\n')) + 1);
    }
    return found;
}

// Qt.callLater runs its function on a later turn whatever became of the item that asked for it
// (a language change rebuilds the whole window); a Timer the item owns goes with it.
QStringList laterCalls(const QString &file, const QString &code)
{
    QStringList found;
    static const QRegularExpression later(QStringLiteral("\\bQt\\s*\\.\\s*callLater\\b"));
    auto it = later.globalMatch(code);
    while (it.hasNext()) {
        const auto match = it.next();
        found << QStringLiteral("%1:%2").arg(file).arg(code.left(match.capturedStart()).count(QLatin1Char('\n')) + 1);
    }
    return found;
}

// A sheet's answer comes back through QML, its numbers as doubles: one read as a map or a list
// ("answer.toMap()") without qml_values turns the ids into doubles the record readers refuse. Each
// such read of an awaited sheet's answer, within the statements that follow it, as "file:line".
QStringList rawSheetAnswers(const QString &file, const QString &code)
{
    QStringList found;
    static const QRegularExpression answer(
        QStringLiteral("\\bQVariant\\s+(\\w+)\\s*=\\s*co_await\\s+SheetHost::instance\\(\\)\\s*->\\s*open\\b"));
    auto it = answer.globalMatch(code);
    while (it.hasNext()) {
        const auto match = it.next();
        // The rest of the function: up to the first closing brace at the start of a line.
        qsizetype end = code.indexOf(QStringLiteral("\n}"), match.capturedEnd());
        if (end < 0)
            end = code.size();
        const QString rest = code.mid(match.capturedEnd(), end - match.capturedEnd());
        const QRegularExpression raw(QStringLiteral("\\b%1\\s*\\.\\s*(toMap|toList|toHash)\\s*\\(").arg(match.captured(1)));
        const auto use = raw.match(rest);
        if (use.hasMatch()) {
            const qsizetype at = match.capturedEnd() + use.capturedStart();
            found << QStringLiteral("%1:%2").arg(file).arg(code.left(at).count(QLatin1Char('\n')) + 1);
        }
    }
    return found;
}

// Every file under the folders with one of the suffixes, its text with comments and literals
// blanked, by its path from the source root.
QHash<QString, QString> sources(const QStringList &folders, const QStringList &suffixes)
{
    QHash<QString, QString> files;
    for (const QString &folder : folders) {
        QDirIterator it(QStringLiteral(QUILLORA_SOURCE_DIR "/") + folder, suffixes, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            files.insert(path.mid(qsizetype(qstrlen(QUILLORA_SOURCE_DIR)) + 1), codeOnly(QString::fromUtf8(file.readAll())));
        }
    }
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
        QTest::newRow("conditional") << "co_await wizard(context, level.isEmpty() ? QStringLiteral(\"x\") : level);" << true;
        QTest::newRow("named local") << "const Input input{a, b};\nco_await show(input);" << false;
        QTest::newRow("subscript") << "co_await show(list[0], map[key]);" << false;
        QTest::newRow("call result") << "co_await open(QUrl(kPage), properties(a), options);" << false;
        QTest::newRow("braces in a string") << "co_await log(\"{not code}\");" << false;
        QTest::newRow("braces in a comment") << "co_await log(a); // {x}" << false;
        QTest::newRow("later statement") << "co_await f(a);\nauto b = Input{c};" << false;
        QTest::newRow("prefixed character") << "co_await f(a + u'/' + b, c);\n// it's\nif (x) { y(); }" << false;
        QTest::newRow("digit separator") << "co_await f(1'000);\nif (x) { y(); }" << false;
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

    void theQmlBoundaryScannersFindWhatTheyLookFor_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("flagged");
        QTest::newRow("int id") << "id" << "    property int subjectId: 0" << true;
        QTest::newRow("real id") << "id" << "    property real timetableId: -1" << true;
        QTest::newRow("var id, no value") << "id" << "    property var periodId" << true;
        QTest::newRow("plain id") << "id" << "    property int id: 3" << true;
        QTest::newRow("text id") << "id" << "    property string subjectId: \"\"" << false;
        QTest::newRow("an index") << "id" << "    property int periodIndex: 0" << false;
        QTest::newRow("a width") << "id" << "    property real gridWidth: 10" << false;
        QTest::newRow("callLater") << "later" << "    Component.onCompleted: Qt.callLater(settle)" << true;
        QTest::newRow("owned timer") << "later" << "    onCountChanged: settleLater.restart()" << false;
        QTest::newRow("raw map answer") << "answer"
                                        << "    const QVariant result = co_await SheetHost::instance()->open(url, p, o);\n"
                                           "    co_return Vote::fromMap(result.toMap());\n}"
                                        << true;
        QTest::newRow("answer through the helper") << "answer"
                                                   << "    const QVariant result = co_await SheetHost::instance()->open(url);\n"
                                                      "    co_return Vote::fromMap(qml_values::rowFrom(result));\n}"
                                                   << false;
        QTest::newRow("text answer") << "answer"
                                     << "    const QVariant result = co_await SheetHost::instance()->open(url);\n"
                                        "    co_return result.toString();\n}\nvoid f() { other.toMap(); result.toMap(); }"
                                     << false;
    }

    void theQmlBoundaryScannersFindWhatTheyLookFor()
    {
        QFETCH(QString, rule);
        QFETCH(QString, code);
        QFETCH(bool, flagged);
        const QString cleaned = codeOnly(code);
        const QStringList found = rule == QLatin1String("id") ? numericIdProperties(QStringLiteral("x.qml"), cleaned)
            : rule == QLatin1String("later")                   ? laterCalls(QStringLiteral("x.qml"), cleaned)
                                                               : rawSheetAnswers(QStringLiteral("x.cpp"), cleaned);
        QCOMPARE(!found.isEmpty(), flagged);
    }

    // Ids cross QML as text, deferred calls are owned by their item, and a sheet's answer that is
    // a map or a list is read back through qml_values.
    void theQmlBoundaryRulesHoldEverywhere()
    {
        QStringList found;
        const QHash<QString, QString> qml = sources({QStringLiteral("app")}, {QStringLiteral("*.qml")});
        QVERIFY(!qml.isEmpty());
        for (auto it = qml.cbegin(); it != qml.cend(); ++it)
            found << numericIdProperties(it.key(), it.value()) << laterCalls(it.key(), it.value());
        const QHash<QString, QString> cpp = sources({QStringLiteral("app")}, {QStringLiteral("*.cpp")});
        for (auto it = cpp.cbegin(); it != cpp.cend(); ++it)
            found << rawSheetAnswers(it.key(), it.value());
        found.sort();
        QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("the QML boundary rules are broken at: ") + found.join(QStringLiteral(", "))));
    }
};

QTEST_GUILESS_MAIN(SourceRules)
#include "tst_source_rules.moc"
