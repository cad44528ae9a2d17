// quillora-l10n-gen --in app/l10n --out build/generated/l10n
#include "l10n_generator.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

// Loads the whole catalog before writing anything, so a broken message file fails the run and no
// sources are written from it. The exit status tells the calling build what happened: 0 for
// success, 1 for a problem in the catalog or in writing, 2 for a wrong command line.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Generates the message catalog classes."));
    parser.addHelpOption();
    const QCommandLineOption in(QStringLiteral("in"), QStringLiteral("Folder of the message files."), QStringLiteral("DIR"));
    const QCommandLineOption out(QStringLiteral("out"), QStringLiteral("Folder for the generated sources."), QStringLiteral("DIR"));
    parser.addOptions({in, out});
    parser.process(app);
    if (!parser.isSet(in) || !parser.isSet(out) || !parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "usage: quillora-l10n-gen --in DIR --out DIR\n");
        return 2;
    }

    l10ngen::Catalog catalog;
    QStringList errors;
    if (!l10ngen::loadCatalog(parser.value(in), l10ngen::appLanguages(), &catalog, &errors)) {
        for (const QString &e : errors)
            std::fprintf(stderr, "message catalog: %s\n", qPrintable(e));
        // The count follows the separate problem lines. The cast to qlonglong matches %lld
        // whatever the width of the list's size type.
        std::fprintf(stderr, "message catalog: %lld problem(s), nothing generated\n", qlonglong(errors.size()));
        return 1;
    }
    QString error;
    if (!l10ngen::writeSources(catalog, parser.value(out), &error)) {
        std::fprintf(stderr, "message catalog: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
