#pragma once
// The preferences store is one INI file that two running copies of the
// program share. A file the INI reader cannot read whole would be read as
// empty and then written over by the first save, so it is first kept aside
// whole and cut down to the lines that can be read; and the copies take turns
// (a lock file) to read, merge and write it.
#include <QLockFile>
#include <QString>
#include <memory>

// What became of a preferences file that could not be read whole.
struct PreferencesRescue {
    QString keptAs; // the copy of the whole file beside it; "" when nothing had to be kept
    QString error;  // why it could not be kept aside (nothing may be written then); "" when it was
};

// Whether the INI reader reads the file at path whole (true for a missing file; false
// for one that cannot be opened). Never fails.
bool preferencesReadWhole(const QString &path);

// When the INI file at path cannot be read whole, copies it to
// "<path>.unreadable-<date>T<time>" and rewrites it with only the lines that
// can be read. Nothing to do (keptAs "") for a file that reads or is missing.
// The caller holds the PreferencesLock.
PreferencesRescue rescueUnreadablePreferences(const QString &path);

// The copy kept aside by rescueUnreadablePreferences in this run, once: ""
// after the first call, and when nothing was kept. For telling the user.
QString takeKeptPreferencesNotice();

// Why the preferences file cannot be written, as far as the file system tells.
enum class PreferencesWriteCause {
    none,
    heldByAnotherCopy, // a running copy of the program holds the lock and did not let go in time
    folderNotMade,     // the folder of the file does not exist and cannot be made (a file in its place)
    folderNotWritable, // the folder exists but nothing may be made in it
    fileNotWritable,   // the folder may be written but the file itself may not (or is no file)
    other,             // none of these; detail holds the system's words
};

struct PreferencesWriteProblem {
    PreferencesWriteCause cause = PreferencesWriteCause::none;
    QString path;   // the folder or file concerned; "" when cause is none
    QString detail; // the whole story for the log; "" when cause is none
    bool operator==(const PreferencesWriteProblem &) const = default;
};

// Why nothing can be written at path (the folder or the file in the way), with the
// system's words; cause none when the folder and the file can be written. Makes the
// folder when it is missing (the store needs it anyway); otherwise changes nothing:
// the folder is probed by a scratch file that is removed at once.
PreferencesWriteProblem preferencesWriteProblem(const QString &path);

// Held while a copy reads, merges and writes the file (a lock file beside it,
// not the INI reader's own, which it takes inside each write). Taken again
// further down the same thread, it is the one already held.
class PreferencesLock {
public:
    // Waits up to waitMs for the other copy; a lock left by a copy that died is taken over.
    // A lock file that cannot be made at all fails at once, without waiting.
    explicit PreferencesLock(const QString &path, int waitMs = 10000);
    ~PreferencesLock();
    PreferencesLock(const PreferencesLock &) = delete;
    PreferencesLock &operator=(const PreferencesLock &) = delete;
    // Whether the lock is held; "" when it is, else why not (the real cause, for the log).
    QString problem() const { return _problem.detail; }
    // Why the lock is not held; cause none when it is.
    const PreferencesWriteProblem &writeProblem() const { return _problem; }

private:
    std::unique_ptr<QLockFile> _lock;
    PreferencesWriteProblem _problem;
};
