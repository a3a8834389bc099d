#pragma once
// The layout of the practice journal's database and the steps that bring a
// file of any earlier layout up to the present one. The file's layout is its
// SQLite user_version: 0 for a new file, then the number of steps applied.
// Each step runs in the same write transaction as the check of the version,
// so two copies of the program opening the same new file do not both apply it.
#include <QString>
#include <QStringList>
#include <span>

class QSqlDatabase;

// One step from the version before it to version.
struct JournalMigration {
    int version;
    QStringList statements; // run in order; any failure undoes the whole step
};

// Every step in order; the last one's version is journalSchemaVersion.
std::span<const JournalMigration> journalMigrations();

// The layout this program writes.
int journalSchemaVersion();

// What opening the layout of a database gave.
struct SchemaOutcome {
    int versionBefore = 0;
    int version = 0;  // after the steps; versionBefore when they failed
    QString error;    // "" when the file is at journalSchemaVersion
    int nativeCode = 0; // SQLite's result code of the failure, 0 without one
};

// Brings the open database up to journalSchemaVersion in one write transaction.
// A file of a later layout than this program knows is left as it is (error says so).
SchemaOutcome migrateJournal(QSqlDatabase &db);

// Runs the steps up to and including version only (for tests of the migration from an
// older layout); "" when done, else the failure.
QString migrateJournalTo(QSqlDatabase &db, int version);
