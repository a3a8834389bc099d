#pragma once
// The practice journal: every graded run a singer sings (along with the music
// on the note sheet, or a take graded on the command line) kept in an SQLite
// database in the program's data folder, so progress can be followed over
// weeks. A run keeps the score's identity (a hash of its text, with its title
// and file name), the part, when it was sung, at which speed and
// transposition, whether repeats and fermatas were as written, and for every
// note the written and sung pitch, how far off, how early or late and whether
// it was in tune. Nothing of the sound is kept.
//
// The file is written in WAL mode, so two running copies of the program can
// record at once (each waits its turn for the write lock). A file that is no
// database, or a damaged one, is never written over: it is moved aside with a
// time stamp, a new journal is begun with every run that can still be read from
// it, and the user is told once.
#include "core/audio/singing/grading.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

class Part;
class Score;
class QIODevice;
class QSqlDatabase;

// Which score a run was sung from: its text decides; title and file name are for people.
struct ScoreIdentity {
    QString textHash; // hex SHA-256 of the document text
    QString title;
    QString fileName;
};

// The identity of score read from location (a path or web address; its last part is the file name).
ScoreIdentity scoreIdentity(const Score &score, const QString &location);

// How a run was sung.
enum class RunSource { singAlong, take };

// One run, as it is recorded.
struct RunRecord {
    ScoreIdentity score;
    QString partId;   // the part's id in the score's text (stable while the text is)
    QString partName; // as shown
    QDateTime when;   // when the run ended
    double speedPercent = 100;
    int transpose = 0;
    bool repeatsAsWritten = true;
    bool fermatasHeld = true;
    RunSource source = RunSource::singAlong;
    Grading grading;
};

// One run as the journal gives it back (without its notes).
struct RunSummary {
    qint64 id = 0;
    QDateTime when; // UTC
    QString partName;
    double speedPercent = 100;
    int transpose = 0;
    bool repeatsAsWritten = true;
    bool fermatasHeld = true;
    RunSource source = RunSource::singAlong;
    int notes = 0;
    int inTune = 0;
    double inTunePercent = 0;
};

// A run's notes in one measure: how many were written and how many sung in tune.
struct MeasureTally {
    int measureIndex = 0;
    int notes = 0;
    int inTune = 0;
};

// A run with its measures (only those it graded), in the order of the measures.
struct RunTallies {
    RunSummary run;
    std::vector<MeasureTally> measures;
};

// A recorded note, for the export and for tests.
struct RecordedNote {
    int measureIndex = 0;
    QString measureNumber;
    int writtenMidi = 0;
    std::optional<double> sungMidi, centsOff, onsetErrorMs;
    bool inTune = false;
};

class PracticeJournal {
public:
    // $XDG_DATA_HOME/choir-trainer/practice-journal.sqlite (~/.local/share/... without it).
    static QString defaultPath();
    // Whether Qt's SQLite driver is installed.
    static bool driverAvailable();

    // Opens (and makes, with its folder) the journal at path, bringing its layout up to date.
    // A file that is no database or is damaged is moved aside first (keptAside says where).
    explicit PracticeJournal(const QString &path = defaultPath());
    ~PracticeJournal();
    PracticeJournal(const PracticeJournal &) = delete;
    PracticeJournal &operator=(const PracticeJournal &) = delete;

    bool isOpen() const;
    // Why the journal is not open; "" when it is.
    QString error() const { return _error; }
    QString path() const { return _path; }
    // Where a file that could not be read was moved in this object's life; "" when none was.
    QString keptAside() const { return _keptAside; }
    // The layout of the open file (journalSchemaVersion once open).
    int schemaVersion() const;

    // Records a run with its notes in one transaction; "" when kept, else why not.
    QString record(const RunRecord &run);
    // Begins the file's log of writes now, so that the first record() takes no longer than the
    // later ones (the first write of a connection makes the log: some 10 to 40 ms). False when it could not.
    bool prepareToRecord();
    // The runs of a part of a score, oldest first; at most the latest `latest` when given.
    std::vector<RunSummary> runs(const QString &textHash, const QString &partId, int latest = 0);
    // The latest runs of a part with their measures, oldest first (as runs()).
    std::vector<RunTallies> tallies(const QString &textHash, const QString &partId, int latest);
    // The notes of a run in their order.
    std::vector<RecordedNote> notesOf(qint64 runId);
    // How many runs the journal holds in all.
    int runCount();
    // Forgets every run and score and leaves no trace of them in the file; "" when done.
    QString forgetAll();
    // Writes every recorded note (with its run's details) as CSV to path, replacing it whole;
    // only those of one score (and part) when textHash (and partId) are given. "" when written.
    QString exportCsv(const QString &path, const QString &textHash = {}, const QString &partId = {});
    // The same CSV written to out (standard output, say); "" when written.
    QString writeCsv(QIODevice &out, const QString &textHash = {}, const QString &partId = {});
    // The first line of the CSV (with the byte order mark spreadsheets want): the export of an empty journal.
    static QByteArray csvHeading();

    // Takes the write lock as record() would and keeps it until released (tests of two writers).
    bool holdWriteLock();
    void releaseWriteLock();

private:
    bool _open();
    void _close();
    bool _damaged(int nativeCode) const;
    bool _moveAside();
    // Reads back into the journal just begun what can still be read of the one moved aside.
    void _salvageKept();
    // A read met damage (nativeCode): the file is moved aside and a journal begun again with what
    // could be read back, once (not while reading again). False when the read is not to be repeated.
    bool _beginAgainAfterDamage(int nativeCode);
    QString _recordOnce(const RunRecord &run, int *nativeCode);
    QSqlDatabase _db() const;

    QString _path;
    QString _connection;
    QString _error;
    QString _keptAside;
    QString _salvagePending; // moved aside, not yet read back
    bool _rereading = false; // reading again from the journal just begun after a damaged one
};

// Where a journal that could not be read was moved in this process, once: "" after the first
// call, and when none was. For telling the user.
QString takeJournalKeptNotice();

// The sentence for the user when the journal was moved aside (in the language shown).
QString journalKeptSentence(const QString &keptAs);
