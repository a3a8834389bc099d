#pragma once
// Reading back what a damaged practice journal still holds. SQLite tells a
// damaged page when a query reaches it; the pages around it may be whole. So
// each table is copied in the order of its key, a page of rows at a time, and
// where a read fails the copy steps on past the damaged stretch of keys and
// goes on. What was copied is then checked for runs without a score and
// notes without a run, and the measures' counts are made anew from the notes.
#include <QString>

class QSqlDatabase;

// What a salvage gave.
struct JournalSalvage {
    int runs = 0;           // the runs now in the new journal
    int notes = 0;          // their notes
    bool damageMet = false; // a read failed on the way (some rows stayed behind)
    QString error;          // why nothing could be read at all; "" otherwise
};

// Copies the scores, runs and notes that can still be read from the journal file at damaged
// (opened read only, never changed) into db, an open journal of the present layout holding
// nothing yet. Never throws; a file that is no database gives an error and copies nothing.
JournalSalvage salvageJournal(QSqlDatabase &db, const QString &damaged);
