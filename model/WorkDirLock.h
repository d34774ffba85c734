#pragma once
// One working directory, one writer.
//
// The program locks its working directory at start: the hidden lock file
// ".lorva-workdir.lock" carries an OS lock (flock) for as long as the process
// runs, and names the holder (host, machine id, process, start time). The OS
// drops the lock of a process that ends in any way, so a copy that crashed on
// this host never leaves a false holder behind. A lock file naming a copy on
// another machine, whose lock this machine may not see, is the user's to judge.
//
// A copy that cannot write the folder, or cannot open, make or lock the lock
// file (no permission, a link, folder, FIFO or socket in its place, a file of
// other names too, a file system without locks), is no writer: it may only
// look. A file of several names is a data file linked there, or the lock of a
// folder copied with hard links: this copy neither writes into it nor is kept
// out by it. The lock file is made readable and writable for everyone who may
// write the folder, whatever the umask, and emptied at exit only while it is
// still the one-named file at the lock's name.
//
// The holder checks before every write that the file at the lock's name is
// still the one it locked (readOnlyRefusal: a stat of each, no reading). When
// it was removed or replaced, the holder locks the file now there (or a new
// one) when nobody else holds it, and otherwise turns read-only.
//
// While the folder is read-only for this process, every writer of FileUtil.h
// refuses the files inside it (with readOnlyRefusal as the reason), and
// commands that would write refuse before they start (refusedWhileReadOnly).
#include <QString>

#include <functional>

// Who holds a working directory, as its lock file says.
struct WorkDirHolder {
    QString host;
    QString machine;  // the machine id (/etc/machine-id), empty when not known
    qint64 pid = 0;
    QString started;  // "dd.MM.yyyy hh:mm:ss"

    bool named() const { return !host.isEmpty(); }
    // "компьютер host, процесс 123, запущена 01.02.2025 10:00:00"
    QString text() const;
};

enum class WorkDirLock {
    Taken,        // this process holds the folder now
    Busy,         // a running copy holds it (the holder, when its file names it)
    OtherHost,    // the lock file names a copy on another machine, which may or
                  // may not still run: takeOverWorkingDirectory or read only
    NotLockable,  // the lock file cannot be opened, made or locked (why says so):
                  // this copy is no writer
    NotWritable   // this user cannot write the folder (why says so)
};

// Locks folder for this process (one folder at a time: the one held before
// is let go). holder receives the holder named by the lock file for Busy and
// OtherHost; why what keeps this copy from writing for NotLockable and
// NotWritable ("папка … открыта только для чтения: нет права записи", "файл
// блокировки … нельзя открыть или заблокировать: на его месте ссылка").
// Clears the read-only state.
WorkDirLock lockWorkingDirectory(const QString &folder, WorkDirHolder *holder = nullptr,
                                 QString *why = nullptr);
// After OtherHost, when the user judged that copy gone: this process takes
// the folder. False when the lock file cannot be written.
bool takeOverWorkingDirectory();
// Lets the folder go: the lock file no longer names this process.
void releaseWorkingDirectory();
// The folder this process holds (empty when none).
QString heldWorkingDirectory();

// The folder may only be read by this process: holder holds it.
void setWorkingDirectoryReadOnly(const QString &folder, const WorkDirHolder &holder);
// The folder may only be read by this process, why as lockWorkingDirectory
// gave it.
void setWorkingDirectoryReadOnly(const QString &folder, const QString &reason);
bool workingDirectoryReadOnly();
// Read-only because another copy holds the folder (its unfinished writes are
// its own to settle).
bool workingDirectoryHeldElsewhere();
// Called (from the event loop) when the folder this process held turned
// read-only because its lock was lost.
void setWorkingDirectoryReadOnlyListener(std::function<void()> listener);
// Why a write of path is refused now: "рабочую папку … занимает другая копия
// программы (…); эта копия открыта только для просмотра", or the folder's
// read-only reason; empty when path may be written. For a path in the folder
// this process holds, first makes sure that it still holds the lock.
QString readOnlyRefusal(const QString &path);
// For a command that writes: when the working directory is read-only, tells
// the user (ShowError under title) and returns true.
bool refusedWhileReadOnly(const QString &title);

// While another copy holds the folder this copy may only read:
enum class HolderState {
    NotHeldElsewhere,  // this copy is not read-only for a holder
    StillHeld,         // a running copy holds it (the one named before, or
                       // another one now: the reason names the one now)
    Gone               // the copy that held it has ended: the lock is free and
                       // its file names nobody, or a copy of this machine that
                       // no longer runs. This process holds the lock meanwhile
                       // (no other copy takes the folder) until
                       // takeOverWorkingDirectoryOfGoneHolder or
                       // stayReadOnlyWithoutHolder.
};
// Looks (without waiting) whether the copy holding the folder still runs;
// holder receives the copy that held it (Gone) or holds it (StillHeld).
HolderState checkWorkingDirectoryHolder(WorkDirHolder *holder = nullptr);
// After Gone: this process takes the folder through its lock and may write
// from now on. False when the lock file cannot be written: the folder is let
// go and this copy stays read-only.
bool takeOverWorkingDirectoryOfGoneHolder();
// After Gone: the folder is let go again; this copy stays read-only, its
// reason saying that nobody holds the folder.
void stayReadOnlyWithoutHolder();

// The lock file of folder (tests).
QString workDirLockPath(const QString &folder);
