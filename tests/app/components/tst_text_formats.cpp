// Every Text (or Label) of the app whose text is not a fixed string or a catalog text says how it is
// read: record and cloud values (titles, notes, names, AI answers) must show as typed, since a
// Text left to guess takes "<img src=...>" in an event title as a picture to fetch. The sources of
// the app's QML are read; one case shows what the rule keeps out.

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

QString withoutStrings(const QString &line)
{
    static const QRegularExpression strings(QStringLiteral("\"(?:\\\\.|[^\"\\\\])*\"|'(?:\\\\.|[^'\\\\])*'"));
    QString out = line;
    out.replace(strings, QStringLiteral("\"\""));
    static const QRegularExpression comment(QStringLiteral("//.*"));
    out.replace(comment, QString());
    return out;
}

int braceBalance(const QString &code)
{
    return int(code.count(u'{')) - int(code.count(u'}'));
}

// A binding whose value can only be a fixed string or a catalog text.
bool fixedText(QString expression)
{
    expression = withoutStrings(expression).trimmed();
    static const QRegularExpression catalog(QStringLiteral("\\bL10n\\.\\w+\\b(?!\\s*\\()"));
    static const QRegularExpression fixedValue(QStringLiteral("^\\s*(\"\"|L10n\\.\\w+)\\s*;?\\s*$"));
    if (expression.contains(u'?') && !expression.contains(u'{')) {
        const QStringList parts = expression.split(QRegularExpression(QStringLiteral("[?:]")));
        bool allFixed = parts.size() > 1;
        for (qsizetype i = 1; i < parts.size(); ++i)
            allFixed = allFixed && fixedValue.match(parts.at(i)).hasMatch();
        if (allFixed)
            return true;
    }
    expression.replace(catalog, QString());
    expression.replace(QRegularExpression(QStringLiteral("\\b(true|false|null|undefined)\\b")), QString());
    return !expression.contains(QRegularExpression(QStringLiteral("[A-Za-z_]")));
}

// The Text and Label items of one QML source that show a value without stating their format, as
// "line: binding".
QStringList unstatedFormats(const QString &source)
{
    static const QRegularExpression open(QStringLiteral("^\\s*(component\\s+\\w+\\s*:\\s*|[\\w.]+\\s*:\\s*)?(Text|Label)\\s*\\{(.*)$"));
    static const QRegularExpression textBinding(QStringLiteral("^\\s*text\\s*:\\s*(.*)$"));
    static const QRegularExpression inlineText(QStringLiteral("(?:\\{|;)\\s*text\\s*:\\s*([^;}]*)"));
    static const QRegularExpression format(QStringLiteral("\\btextFormat\\s*:"));
    const QStringList lines = source.split(u'\n');
    QStringList found;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch item = open.match(lines.at(i));
        if (!item.hasMatch())
            continue;
        const bool component = item.captured(1).startsWith(QLatin1String("component"));
        const QString rest = withoutStrings(item.captured(3));
        if (braceBalance(rest) < 0) { // all on one line
            const QString code = withoutStrings(lines.at(i));
            const QRegularExpressionMatch text = inlineText.match(code);
            if (!format.match(code).hasMatch() && (component || (text.hasMatch() && !fixedText(text.captured(1)))))
                found << QStringLiteral("%1: %2").arg(i + 1).arg(lines.at(i).trimmed());
            continue;
        }
        int depth = 1;
        bool stated = false;
        std::optional<QString> text;
        qsizetype textLine = i;
        for (qsizetype j = i + 1; j < lines.size() && depth > 0; ++j) {
            const QString code = withoutStrings(lines.at(j));
            if (depth == 1) {
                const QRegularExpressionMatch binding = textBinding.match(lines.at(j));
                if (binding.hasMatch() && !text) {
                    text = binding.captured(1);
                    textLine = j;
                }
                stated = stated || format.match(code).hasMatch();
            }
            depth += braceBalance(code);
        }
        if (!stated && (component || (text && !fixedText(*text))))
            found << QStringLiteral("%1: %2").arg(textLine + 1).arg(lines.at(textLine).trimmed());
    }
    return found;
}

} // namespace

class TestTextFormats : public QObject {
    Q_OBJECT

private slots:
    // What the rule takes for a value, and what for a fixed text.
    void valuesAreTold_data()
    {
        QTest::addColumn<QString>("qml");
        QTest::addColumn<int>("unstated");
        QTest::newRow("record value") << "Text {\n    text: card.title\n}" << 1;
        QTest::newRow("record value, stated") << "Text {\n    text: card.title\n    textFormat: Text.PlainText\n}" << 0;
        QTest::newRow("catalog text") << "Text {\n    text: L10n.save\n}" << 0;
        QTest::newRow("catalog text with a value") << "Text {\n    text: L10n.syncDetails(row.name)\n}" << 1;
        QTest::newRow("fixed glyphs") << "Text {\n    text: open ? \"expand_less\" : \"expand_more\"\n}" << 0;
        QTest::newRow("one line") << "    Text { text: period.name; font.bold: true }" << 1;
        QTest::newRow("one line, stated") << "    Text { textFormat: Text.PlainText; text: period.name }" << 0;
        QTest::newRow("a child's text is not the item's") << "Text {\n    Item {\n        text: x\n    }\n}" << 0;
        QTest::newRow("inline component") << "component SectionTitle: Text {\n    font.bold: true\n}" << 1;
    }

    void valuesAreTold()
    {
        QFETCH(QString, qml);
        QFETCH(int, unstated);
        QCOMPARE(unstatedFormats(qml).size(), unstated);
    }

    void everyAppTextStatesItsFormat()
    {
        QStringList offenders;
        int files = 0;
        QDirIterator it(QStringLiteral(QUILLORA_SOURCE_DIR "/app"), {QStringLiteral("*.qml")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            ++files;
            for (const QString &hit : unstatedFormats(QString::fromUtf8(file.readAll())))
                offenders << QDir(QStringLiteral(QUILLORA_SOURCE_DIR)).relativeFilePath(path) + u':' + hit;
        }
        QVERIFY(files > 100);
        QVERIFY2(offenders.isEmpty(), qPrintable(u'\n' + offenders.join(u'\n')));
    }
};

QTEST_GUILESS_MAIN(TestTextFormats)
#include "tst_text_formats.moc"
