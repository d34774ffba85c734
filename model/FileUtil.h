#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// Writes data to path atomically: the bytes go to a hidden temporary file
// beside it, are synced, and the temporary file is renamed over path. When
// bakPath is given and path existed, the previous content becomes bakPath
// once the new file is in place; bakPath is only ever replaced by a rename,
// so a complete backup exists at every instant. Returns false and leaves
// every file as it was when the write fails.
bool writeFileAtomic(const QString &path, const QByteArray &data,
                     const QString &bakPath = QString(), QString *error = nullptr);

// One file of a commit of several files.
struct FileWrite {
    QString path;
    QByteArray data;
    QString bakPath;  // empty: no backup
};

enum class CommitResult {
    Done,       // every file holds its new content
    NotWritten, // nothing changed
    Pending     // committed, but switching the files failed: the next start completes it
};

// Writes all files or none. Every new file is written and synced beside its
// target first; then a journal (".lorva-commit" in the folder of the files,
// which must all lie in one folder) records the commit and the files are
// switched. A process killed after the journal was written leaves the commit
// to recoverFolder, which completes it. failedPath receives the file whose
// write failed.
CommitResult writeFilesAtomic(const QVector<FileWrite> &files, QString *failedPath = nullptr,
                              QString *error = nullptr);

struct FolderRecovery {
    QStringList completed;  // files whose interrupted commit was completed
    QStringList problems;   // what could not be put right
};

// Completes an interrupted commit in folder, turns a backup left half-rotated
// into the backup, and removes the temporary files of interrupted writes
// (not those of a process still running). Call at start-up, before anything
// reads the files.
FolderRecovery recoverFolder(const QString &folder);

// True for the names of the writers' temporary files and journal.
bool isTemporaryFileName(const QString &fileName);

// Test seam: called before every step of the file writers ("write" once per
// chunk, "sync", "link", "rename", "journal", "remove"); a hook returning
// false makes that step fail as a full or broken disk would.
using FileFaultHook = std::function<bool(const char *step, const QString &path)>;
void setFileFaultHook(FileFaultHook hook);

// Test seam: with false the writers skip the fsync calls (the steps and
// their hooks stay); tests need no protection against a power loss, and
// syncing every report page makes them slow. On by default.
void setFileSyncEnabled(bool on);

// Turns a name taken from the model (object name, typed text) into one safe
// path component: no "/" or "\", no control characters, no leading dots or
// blanks, at most maxLength characters and 200 bytes, never empty.
QString safeFileName(const QString &name, int maxLength = 150);

// folder + "/" + safeFileName(name); the result always lies inside folder.
QString pathInFolder(const QString &folder, const QString &name);

// Current local time as "dd.MM.yyyy hh:mm:ss".
QString nowStamp();
