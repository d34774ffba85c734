#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <sys/types.h>

class QFile;

// Content of a file made while it is written (the rest of a large document
// need not be held in memory): size() bytes in all, which write() hands to
// sink part by part, in order, each part a few MB at most; sink returns
// false to stop, and so does write then. Every write gives the same bytes.
class GeneratedPiece
{
public:
    virtual ~GeneratedPiece() = default;
    virtual qint64 size() const = 0;
    virtual bool write(const std::function<bool(const char *data, qint64 size)> &sink) const = 0;
};

// Writes data to path atomically: the bytes go to a hidden temporary file
// beside it, are synced, and the temporary file is renamed over path. When
// bakPath is given and path existed, the previous content becomes bakPath
// once the new file is in place; bakPath is only ever replaced by a rename,
// so a complete backup exists at every instant. Returns false and leaves
// every file as it was when the write fails, and writes nothing that the
// XML readers would refuse (xmlWriteRefusal in XmlGuard.h) nor into a
// working directory this process may only read (WorkDirLock.h).
bool writeFileAtomic(const QString &path, const QByteArray &data,
                     const QString &bakPath = QString(), QString *error = nullptr);
// The same for a file made of pieces written one after another (a large
// document need not be copied into one buffer), and then the generated
// piece when one is given.
bool writeFilePiecesAtomic(const QString &path, const QVector<QByteArray> &pieces,
                           const QString &bakPath = QString(), QString *error = nullptr,
                           const std::shared_ptr<const GeneratedPiece> &generated = nullptr);

// One file of a commit of several files.
struct FileWrite {
    QString path;
    QByteArray data;
    QString bakPath;  // empty: no backup
    // When not empty, the content instead of data: pieces written one after
    // another (they may point into buffers keep holds alive).
    QVector<QByteArray> pieces;
    std::shared_ptr<const void> keep;
    // When given: written after the pieces (or data).
    std::shared_ptr<const GeneratedPiece> generated = nullptr;

    qint64 size() const;
    QVector<QByteArray> content() const;
};

enum class CommitResult {
    Done,       // every file holds its new content
    NotWritten, // every file holds its old content (a failed switch was undone)
    Pending     // the files could be neither switched nor put back: they stay
                // mixed until the next start completes or undoes the commit;
                // no write touches them meanwhile
};

// Writes all files or none. Every new file is written and synced beside its
// target first, and the present content of every target is kept; then a
// journal (".lorva-commit" in the folder of the files, which must all lie in
// one folder) records the commit and the files are switched. When a file
// cannot be switched, those switched before get their old content back and
// the result is NotWritten. A process killed after the journal was written
// leaves the commit to recoverFolder, which completes it. While a journal is
// left in the folder, no commit is made there and no file it names is
// written (writeFileAtomic fails): its content would be replaced when the
// journal is settled. failedPath receives the file whose write failed.
CommitResult writeFilesAtomic(const QVector<FileWrite> &files, QString *failedPath = nullptr,
                              QString *error = nullptr);

// Why the last write of this thread through writeFileAtomic,
// writeFilePiecesAtomic or writeFilesAtomic failed, in the user's words
// (empty after one that succeeded).
QString lastWriteError();
// The message of a failed write of path: "Невозможно создать файл <path>:
// <why>. Файл остался прежним." ("Файл не создан." when there was none), or
// with another lead before the path.
QString writeFailureText(const QString &path, const QString &why = lastWriteError(),
                         const QString &lead = "Невозможно создать файл ");
// The same for a commit of several files that failed (writeFilesAtomic
// NotWritten): every file of it stayed as it was.
QString commitFailureText(const QString &failedPath, const QString &why,
                          const QVector<FileWrite> &files);
// Why a step on path failed with the error code (errno), in the user's words:
// "на диске нет свободного места", "нет права записи в папку …"; a refusal
// by the permissions of a folder this process may write names the file, its
// owner and its permissions.
QString errorReason(int code, const QString &path);

// What stands at path when it is no regular file, in the user's words
// ("папка", "именованный канал (FIFO)", "сокет", "файл устройства",
// "символическая ссылка"; a link is followed when follow is set); empty for
// a regular file or nothing.
QString specialFileKind(const QString &path, bool follow = true);
// Opens path for reading without waiting for a writer (a FIFO would keep the
// opening waiting for good) and only when it is a regular file (or a link to
// one). False otherwise, why saying what is there or why the file cannot be
// opened.
bool openRegularFile(QFile &file, const QString &path, QString *why = nullptr);

// The permissions of a file or folder made in folder, whatever the umask:
// the owner's, and the folder's group and others read (and enter) it where
// they may read the folder and change it where they may write the folder.
mode_t sharedFileMode(const QString &folder, bool directory = false);
// Gives the file of fd, which this process made in folder, sharedFileMode
// and, in a folder its group may write, the folder's group.
void shareWithFolder(int fd, const QString &folder);
// Makes the folder path (its parent must exist) with sharedFileMode; true
// when it exists afterwards. why receives the reason of a failure.
bool makeFolder(const QString &path, QString *why = nullptr);
// Why nothing can be written into folder now (no write access, a read-only
// or full disk), empty when that is not seen: for a writer whose library
// does not say why its file could not be made.
QString folderWriteProblem(const QString &folder);

struct FolderRecovery {
    QStringList completed;  // files whose interrupted commit was completed
    QStringList undone;     // files whose interrupted commit could not be completed
                            // and was undone: they hold their content before it
    QString undoneReason;
    QStringList pending;    // files of a commit that could be neither completed nor
                            // undone: they may be mixed, old and new
    QString pendingReason;
    QStringList problems;   // what could not be put right
};

// Completes (or, when that fails, undoes) an interrupted commit in folder,
// turns a backup left half-rotated into the backup, and removes the temporary
// files of interrupted writes (not those of a process still running). Call at
// start-up, before anything reads the files. A commit that can be neither
// completed nor undone (a folder without write access, say) is left with its
// journal and listed in pending.
FolderRecovery recoverFolder(const QString &folder);

// True when folder holds the journal of a commit not settled yet.
bool commitPending(const QString &folder);

// True for the names of the writers' temporary files and journal.
bool isTemporaryFileName(const QString &fileName);

// A hidden temporary path beside path of this process only
// (".<name>.<pid>.lorva-part"), for a writer that makes a file by a library
// of its own; recoverFolder removes it once the process is gone.
QString privateTemporaryPath(const QString &path);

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
// path component: a "/" becomes the division slash "∕" (U+2215, so that
// "ПС 110/10 кВ" keeps its meaning), no "\", no control or format characters (such as
// the bidi controls, which would show the name reversed), no leading dots or
// blanks, at most maxLength characters and 200 bytes, never empty.
QString safeFileName(const QString &name, int maxLength = 150);

// folder + "/" + safeFileName(name); the result always lies inside folder.
QString pathInFolder(const QString &folder, const QString &name);

// Current local time as "dd.MM.yyyy hh:mm:ss".
QString nowStamp();
