#pragma once

#include <QSqlDatabase>
#include <QString>

#include <optional>

// Opening the app's SQLite files safely, shared by the profile databases and the profile registry:
// a file written by a newer version is refused before anything is written to it, a file that
// cannot be read as a database is told apart from other failures, and every file is kept
// readable by its owner only.
namespace database_files {

// What the first bytes of a file say, before SQLite opens it.
struct Header {
    bool exists = false;   // a file with content (a missing or empty file makes a new database)
    bool isSqlite = false; // starts with the SQLite signature
    int userVersion = 0;   // the schema version it records (0 when not a SQLite file)
};
Header readHeader(const QString &path);

// Opens the connection `name` to the file at `path` (creating it when missing) and checks it
// before any write: a schema version above supportedVersion throws DatabaseTooNewError, a file
// that is not a database (a folder in its place included) or, with verify, fails SQLite's
// integrity check throws DatabaseDamagedError; other failures throw DatabaseError. Nothing stays
// registered under the name after a failure.
QSqlDatabase open(const QString &path, const QString &name, int supportedVersion, bool verify);

// Moves the file (a folder in its place whole, with what it holds), with the journal files SQLite
// keeps beside it, to "<file>.<label>-<date-time>" in the same folder (a number is added when that
// name is taken) and answers the new name of the file; none when it could not be moved (it stays
// where it was then). Nothing is deleted.
std::optional<QString> moveAside(const QString &path, const QString &label = QStringLiteral("damaged"));

// Makes the file and the journal files beside it readable and writable by the owner only.
void restrictToOwner(const QString &path);

} // namespace database_files
