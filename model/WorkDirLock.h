#pragma once
// One working directory, one writer.
//
// The program locks its working directory at start: the hidden lock file
// ".lorva-workdir.lock" carries an OS lock (flock) for as long as the process
// runs, and names the holder (host, process, start time). The OS drops the
// lock of a process that ends in any way, so a copy that crashed on this host
// never leaves a false holder behind. A lock file naming a copy on another
// host, whose lock this host may not see, is the user's to judge.
//
// Another copy on a held folder may only look: while the folder is read-only
// for this process, every writer of FileUtil.h refuses the files inside it
// (with readOnlyRefusal as the reason), and commands that would write refuse
// before they start (refusedWhileReadOnly).
#include <QString>

// Who holds a working directory, as its lock file says.
struct WorkDirHolder {
    QString host;
    qint64 pid = 0;
    QString started;  // "dd.MM.yyyy hh:mm:ss"

    bool named() const { return !host.isEmpty(); }
    // "компьютер host, процесс 123, запущена 01.02.2025 10:00:00"
    QString text() const;
};

enum class WorkDirLock {
    Taken,        // this process holds the folder now
    Busy,         // a running copy holds it (the holder, when its file names it)
    OtherHost,    // the lock file names a copy on another host, which may or
                  // may not still run: takeOverWorkingDirectory or read only
    NotLockable   // no lock file can be made (a folder without write access):
                  // nobody writes there
};

// Locks folder for this process (one folder at a time: the one held before
// is let go). holder receives the holder named by the lock file for Busy and
// OtherHost. Clears the read-only state.
WorkDirLock lockWorkingDirectory(const QString &folder, WorkDirHolder *holder = nullptr);
// After OtherHost, when the user judged that copy gone: this process takes
// the folder. False when the lock file cannot be written.
bool takeOverWorkingDirectory();
// Lets the folder go: the lock file no longer names this process.
void releaseWorkingDirectory();
// The folder this process holds (empty when none).
QString heldWorkingDirectory();

// The folder may only be read by this process: holder holds it.
void setWorkingDirectoryReadOnly(const QString &folder, const WorkDirHolder &holder);
bool workingDirectoryReadOnly();
// Why a write of path is refused: "рабочую папку … занимает другая копия
// программы (…); эта копия открыта только для просмотра"; empty when path
// may be written.
QString readOnlyRefusal(const QString &path);
// For a command that writes: when the working directory is read-only, tells
// the user (ShowError under title) and returns true.
bool refusedWhileReadOnly(const QString &title);

// The lock file of folder (tests).
QString workDirLockPath(const QString &folder);
