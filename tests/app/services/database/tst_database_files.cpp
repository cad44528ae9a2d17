#include "services/database/database_files.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

const char *const kOtherProgramVariable = "QUILLORA_TEST_OTHER_READER";

// What another program reading the file does: open it, read, close.
int readAsAnotherProgram(const QString &path)
{
    int result = 0;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        db.setDatabaseName(path);
        if (!db.open())
            return 2;
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM notes")) || !query.next())
            result = 3;
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("other"));
    return result;
}

void exec(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery query(db);
    QVERIFY2(query.exec(sql), qPrintable(query.lastError().text()));
}

} // namespace

class TestDatabaseFiles : public QObject {
    Q_OBJECT

private slots:
    // The app holds several connections to one file (the screens', the sync engine's). Opening the
    // second must not drop the locks of the first: another program that opens and closes the file
    // in between would take itself for its last user and delete the write-ahead log, and with it
    // what this process writes next.
    void anotherProgramReadingTheFileLosesNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("school.db"));
        {
            QSqlDatabase first = database_files::open(path, QStringLiteral("first"), 1, false);
            exec(first, QStringLiteral("PRAGMA journal_mode = WAL"));
            exec(first, QStringLiteral("CREATE TABLE notes (text TEXT)"));
            exec(first, QStringLiteral("INSERT INTO notes VALUES ('before')"));
            QSqlDatabase second = database_files::open(path, QStringLiteral("second"), 1, false);
            QVERIFY(second.isOpen());

            QProcess other;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QString::fromLatin1(kOtherProgramVariable), path);
            other.setProcessEnvironment(env);
            other.start(QCoreApplication::applicationFilePath(), {});
            QVERIFY(other.waitForFinished(30000));
            QCOMPARE(other.exitCode(), 0);

            QVERIFY(QFileInfo::exists(path + QStringLiteral("-wal")));
            exec(first, QStringLiteral("INSERT INTO notes VALUES ('after')"));
            first.close();
            second.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("first"));
        QSqlDatabase::removeDatabase(QStringLiteral("second"));

        QSqlDatabase again = database_files::open(path, QStringLiteral("again"), 1, false);
        QSqlQuery query(again);
        QVERIFY(query.exec(QStringLiteral("SELECT text FROM notes ORDER BY rowid")));
        QStringList notes;
        while (query.next())
            notes << query.value(0).toString();
        QCOMPARE(notes, (QStringList{QStringLiteral("before"), QStringLiteral("after")}));
        query.finish();
        again.close();
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet(kOtherProgramVariable))
        return readAsAnotherProgram(qEnvironmentVariable(kOtherProgramVariable));
    TestDatabaseFiles test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_database_files.moc"
