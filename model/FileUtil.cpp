#include "FileUtil.h"

#include "CommandReads.h"
#include "UiSeam.h"
#include "WorkDirLock.h"
#include "XmlGuard.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <csignal>
#include <atomic>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

FileFaultHook g_hook;
bool g_sync = true;

const char *const kJournal = ".lorva-commit";
const char *const kLock = ".lorva-commit.lock";
const int kChunk = 1 << 20;

QByteArray native(const QString &path)
{
    return QFile::encodeName(path);
}

QString folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
}

// "rw-r-----"
QString permissionsText(mode_t mode)
{
    QString out;
    const char *letters = "rwx";
    for (int bit = 8; bit >= 0; --bit)
        out += (mode & (1u << bit)) ? QChar(letters[(8 - bit) % 3]) : QChar('-');
    return out;
}

QString userName(uid_t uid)
{
    struct passwd pw, *found = nullptr;
    char buffer[1024];
    if (::getpwuid_r(uid, &pw, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

QString groupName(gid_t gid)
{
    struct group gr, *found = nullptr;
    char buffer[1024];
    if (::getgrgid_r(gid, &gr, buffer, sizeof buffer, &found) == 0 && found)
        return QString::fromLocal8Bit(found->gr_name);
    return QString::number(gid);
}

// "владелец ivanov, группа loss, права rw-------"
QString ownerAndMode(const struct stat &st)
{
    return "владелец " + userName(st.st_uid) + ", группа " + groupName(st.st_gid) + ", права "
           + permissionsText(st.st_mode);
}

QString kindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return QString();
    if (S_ISDIR(mode))
        return "папка";
    if (S_ISFIFO(mode))
        return "именованный канал";
    if (S_ISSOCK(mode))
        return "сокет";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "файл устройства";
    if (S_ISLNK(mode))
        return "символическая ссылка";
    return "не обычный файл";
}

std::atomic<int> g_probes{0};

// True when this process may make files in folder (a file made and removed
// again tells what the permissions, ACLs and the disk allow).
bool folderTakesFiles(const QString &folder)
{
    const QString probe = folder + "/.probe" + QString::number(++g_probes) + "."
                          + QString::number(::getpid()) + ".lorva-tmp";
    const QByteArray name = native(probe);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(name.constData());
    return true;
}

// Why the permissions refused a step on path when its folder lets this
// process make files: the file is another's. Empty when the folder refuses.
QString filePermissionProblem(const QString &path)
{
    const QString folder = folderOf(path);
    struct stat st, dir;
    if (::lstat(native(path).constData(), &st) != 0 || !folderTakesFiles(folder))
        return QString();
    const QString file = QDir::toNativeSeparators(path);
    if (::stat(native(folder).constData(), &dir) == 0 && (dir.st_mode & S_ISVTX)
        && st.st_uid != ::geteuid())
        return "файл " + file + " принадлежит другому пользователю (" + ownerAndMode(st)
               + "), а чужие файлы папки " + QDir::toNativeSeparators(folder)
               + " заменять нельзя (у нее установлен бит sticky)";
    return "нет доступа к файлу " + file + " (" + ownerAndMode(st) + ")";
}

} // namespace

QString errorReason(int code, const QString &path)
{
    const QString folder = QDir::toNativeSeparators(folderOf(path));
    switch (code) {
    case ENOSPC:
        return "на диске нет свободного места";
    case EDQUOT:
        return "исчерпана дисковая квота";
    case EFBIG:
        return "файл больше, чем разрешено записывать";
    case EACCES:
    case EPERM: {
        const QString file = filePermissionProblem(path);
        return file.isEmpty() ? "нет права записи в папку " + folder : file;
    }
    case EROFS:
        return "папка " + folder + " на диске, открытом только для чтения";
    case ENOENT:
    case ENOTDIR:
        return "нет папки " + folder;
    case EIO:
        return "ошибка записи на диск";
    case EBUSY:
    case ETXTBSY:
        return "файл занят другой программой";
    case EISDIR:
        return "на месте файла папка с тем же именем";
    case ENXIO:
    case ELOOP: {
        const QString kind = specialFileKind(path, false);
        if (!kind.isEmpty())
            return "на месте файла " + kind;
        break;
    }
    case ESTALE:
        return "папка " + folder
               + " на сетевом диске больше недоступна (ее удалили или заменили на сервере); "
                 "откройте ее заново";
    case ENOLCK:
        return "сетевая папка " + folder
               + " не дает заблокировать файл (на сервере не работает служба блокировок)";
    default:
        break;
    }
    return "ошибка системы номер " + QString::number(code) + " ("
           + QString::fromLocal8Bit(strerror(code)) + ")";
}

QString specialFileKind(const QString &path, bool follow)
{
    struct stat st;
    const QByteArray name = native(path);
    if ((follow ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st)) != 0)
        return QString();
    return kindOf(st.st_mode);
}

bool openRegularFile(QFile &file, const QString &path, QString *why)
{
    auto fail = [&](int code, const QString &reason) {
        if (why)
            *why = reason;
        errno = code;
        return false;
    };
    // a FIFO opened without O_NONBLOCK waits for a writer
    const int fd = ::open(native(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        const QString kind = specialFileKind(path);
        if (!kind.isEmpty())
            return fail(code, "на месте файла " + kind);
        struct stat st;
        if ((code == EACCES || code == EPERM) && ::stat(native(path).constData(), &st) == 0)
            return fail(code, "нет права читать файл (" + ownerAndMode(st) + ")");
        return fail(code, code == ENOENT ? QString("файла нет") : errorReason(code, path));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int code = errno;
        ::close(fd);
        return fail(code, errorReason(code, path));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, "на месте файла " + kindOf(st.st_mode));
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(EIO, "файл не открывается");
    }
    return true;
}

namespace {

bool folderStat(const QString &folder, struct stat *st)
{
    return ::stat(native(folder).constData(), st) == 0 && S_ISDIR(st->st_mode);
}

mode_t sharedMode(const struct stat &dir, bool directory)
{
    return directory ? 0700 | (dir.st_mode & (0077 | S_ISGID)) : 0600 | (dir.st_mode & 0066);
}

// In a folder its group may write, what is made there is the folder's group
// (the folder's setgid bit does that too; without it this process's group
// would be given).
void giveFolderGroup(int fd, const struct stat &dir)
{
    struct stat st;
    if ((dir.st_mode & S_IWGRP) && ::fstat(fd, &st) == 0 && st.st_gid != dir.st_gid
        && st.st_uid == ::geteuid())
        (void)::fchown(fd, uid_t(-1), dir.st_gid);
}

} // namespace

mode_t sharedFileMode(const QString &folder, bool directory)
{
    struct stat dir;
    if (!folderStat(folder, &dir))
        return directory ? 0755 : 0644;
    return sharedMode(dir, directory);
}

void shareWithFolder(int fd, const QString &folder)
{
    struct stat dir;
    if (!folderStat(folder, &dir))
        return;
    giveFolderGroup(fd, dir);
    ::fchmod(fd, sharedMode(dir, false));
}

bool makeFolder(const QString &path, QString *why)
{
    const QByteArray name = native(path);
    struct stat dir, st;
    const QString parent = folderOf(QDir::cleanPath(path));
    if (::mkdir(name.constData(), 0700) != 0) {
        const int code = errno;
        if (code == EEXIST && ::stat(name.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            return true;
        if (why)
            *why = code == EEXIST ? "на месте папки " + specialFileKind(path)
                                  : errorReason(code, path);
        return false;
    }
    // the umask aside: the parent's group and others may use it as the parent
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if (folderStat(parent, &dir)) {
            giveFolderGroup(fd, dir);
            ::fchmod(fd, sharedMode(dir, true));
        }
        ::close(fd);
    }
    return true;
}

namespace {

QString reasonOf(int code, const QString &path)
{
    return errorReason(code, path);
}

// Runs the test hook for a step; false when the step is to fail (with the
// error the hook set in errno, else EIO).
bool step(const char *name, const QString &path, QString *error)
{
    if (!g_hook)
        return true;
    errno = 0;
    if (g_hook(name, path))
        return true;
    if (errno == 0)
        errno = EIO;
    if (error)
        *error = reasonOf(errno, path);
    return false;
}

void setErrno(QString *error, const QString &path)
{
    if (error)
        *error = reasonOf(errno, path);
}

// A hidden name beside path: ".<name>[.<pid>].<suffix>".
QString hiddenBeside(const QString &path, const char *suffix, bool withPid)
{
    const QFileInfo info(path);
    QString name = "." + info.fileName();
    if (withPid)
        name += "." + QString::number(::getpid());
    return info.absolutePath() + "/" + name + "." + suffix;
}

void syncFolder(const QString &folder)
{
    if (!g_sync)
        return;
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool removeFile(const QString &path)
{
    return ::unlink(native(path).constData()) == 0 || errno == ENOENT;
}

constexpr qint64 kLongFlushBytes = qint64(16) << 20;

// Writes the pieces one after another into a new file at path and syncs it;
// the permissions the folder's group needs (whatever the umask) and those of
// modeFrom when that file exists. The file is removed again on failure.
bool writeSyncedPieces(const QString &path, const QVector<QByteArray> &pieces,
                       const QString &modeFrom, QString *error,
                       const GeneratedPiece *generated = nullptr)
{
    removeFile(path);
    if (!step("open", path, error))
        return false;
    struct stat st, dir;
    const bool inFolder = folderStat(folderOf(path), &dir);
    mode_t mode = inFolder ? sharedMode(dir, false) : 0644;
    if (!modeFrom.isEmpty() && ::stat(native(modeFrom).constData(), &st) == 0)
        mode |= st.st_mode & 07777;
    const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        setErrno(error, path);
        return false;
    }
    if (inFolder)
        giveFolderGroup(fd, dir);
    ::fchmod(fd, mode);
    bool ok = true;
    qint64 total = generated ? generated->size() : 0;
    for (const QByteArray &data : pieces)
        total += data.size();
    qint64 size = 0;
    // one piece after another, in chunks, the waiting window told between
    auto writeBytes = [&](const char *bytes, qint64 pieceSize) {
        qint64 done = 0;
        size += pieceSize;
        while (ok && done < pieceSize) {
            if (!step("write", path, error)) {
                ok = false;
                break;
            }
            const qint64 chunk = qMin<qint64>(kChunk, pieceSize - done);
            qint64 part = 0;
            while (part < chunk) {
                const ssize_t n = ::write(fd, bytes + done + part, size_t(chunk - part));
                if (n < 0) {
                    if (errno == EINTR)
                        continue;
                    setErrno(error, path);
                    ok = false;
                    break;
                }
                part += n;
            }
            done += part;
            WaitProgress(QString(), size - pieceSize + done, total);
        }
        return ok;
    };
    // short pieces (rows copied between changed ones) are gathered and
    // written a chunk at a time
    constexpr qint64 kShortPiece = 64 << 10;
    QByteArray gathered;
    auto flushGathered = [&]() {
        if (!gathered.isEmpty() && ok)
            writeBytes(gathered.constData(), gathered.size());
        gathered.resize(0);
        return ok;
    };
    auto writePiece = [&](const char *bytes, qint64 pieceSize) {
        if (pieceSize >= kShortPiece) {
            if (!flushGathered())
                return false;
            return writeBytes(bytes, pieceSize);
        }
        if (gathered.size() + pieceSize > kChunk && !flushGathered())
            return false;
        if (gathered.capacity() < kChunk)
            gathered.reserve(kChunk);
        gathered.append(bytes, int(pieceSize));
        return true;
    };
    // an exception on the way (memory exhausted) leaves no file behind
    const int uncaught = std::uncaught_exceptions();
    const auto unwound = qScopeGuard([&] {
        if (std::uncaught_exceptions() > uncaught) {
            ::close(fd);
            removeFile(path);
        }
    });
    for (const QByteArray &data : pieces)
        if (!writePiece(data.constData(), data.size()))
            break;
    if (ok && generated)
        generated->write(writePiece);
    flushGathered();
    // the bytes generated must be the bytes announced
    if (ok && size != total) {
        if (error)
            *error = "записываемые данные изменились во время записи";
        ok = false;
    }
    if (ok && !step("sync", path, error))
        ok = false;
    if (ok && g_sync) {
        // the flush of a large file may take long: on a thread of its own
        // then, while the waiting window goes on
        auto flush = [fd] { return ::fsync(fd) == 0 ? 0 : errno; };
        int failed = 0;
        try {
            failed = size >= kLongFlushBytes && WaitActive() ? WaitJob(flush) : flush();
        } catch (...) {
            // no thread for it after all (memory exhausted): here, so that no
            // commit stops half-way
            failed = flush();
        }
        if (failed) {
            errno = failed;
            setErrno(error, path);
            ok = false;
        }
    }
    // the size on disk must be what was meant to be written
    if (ok && (::fstat(fd, &st) != 0 || st.st_size != size)) {
        if (error)
            *error = "записанный файл короче, чем должен быть (диск переполнен или неисправен)";
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        setErrno(error, path);
        ok = false;
    }
    if (!ok)
        removeFile(path);
    return ok;
}

bool writeSynced(const QString &path, const QByteArray &data, const QString &modeFrom,
                 QString *error)
{
    return writeSyncedPieces(path, {data}, modeFrom, error);
}

bool renameFile(const QString &from, const QString &to, QString *error)
{
    if (!step("rename", to, error))
        return false;
    if (::rename(native(from).constData(), native(to).constData()) != 0) {
        setErrno(error, to);
        return false;
    }
    return true;
}

bool readAllOf(const QString &path, QByteArray &data, QString *why = nullptr)
{
    QFile f;
    if (!openRegularFile(f, path, why))
        return false;
    data = f.readAll();
    if (f.error() == QFileDevice::NoError && data.size() == f.size())
        return true;
    if (why)
        *why = "файл " + QDir::toNativeSeparators(path)
               + " не прочитан: ошибка чтения с диска или файл изменился во время чтения";
    errno = EIO;
    return false;
}

// Keeps the present content of target at keep: a second link to the same
// file (nothing is copied), or a synced copy where links are not possible.
bool keepOldContent(const QString &target, const QString &keep, QString *error)
{
    removeFile(keep);
    if (!step("link", keep, error))
        return false;
    if (::link(native(target).constData(), native(keep).constData()) == 0) {
        // the backup to be: the folder's group may read and replace it
        struct stat st;
        if (::lstat(native(keep).constData(), &st) == 0 && st.st_uid == ::geteuid()) {
            const mode_t mode = (st.st_mode & 07777) | sharedFileMode(folderOf(keep));
            if (mode != (st.st_mode & 07777))
                ::chmod(native(keep).constData(), mode);
        }
        return true;
    }
    QByteArray old;
    QString why;
    if (!readAllOf(target, old, &why)) {
        const int code = errno;
        struct stat st;
        if (error && (code == EACCES || code == EPERM)
            && ::stat(native(target).constData(), &st) == 0)
            *error = "файл " + QDir::toNativeSeparators(target)
                     + " нельзя прочитать, чтобы оставить его прежнее содержимое резервной "
                       "копией ("
                     + ownerAndMode(st) + ")";
        else if (error)
            *error = why.isEmpty() ? reasonOf(code, target) : why;
        return false;
    }
    return writeSynced(keep, old, target, error);
}

bool exists(const QString &path)
{
    struct stat st;
    return ::lstat(native(path).constData(), &st) == 0;
}

// Puts the file stage in place of target; the previous target becomes bak
// (when given). bak is replaced by a rename only, after target was.
bool switchFile(const QString &target, const QString &stage, const QString &bak, QString *error)
{
    QString bakStage;
    if (!bak.isEmpty() && exists(target)) {
        bakStage = hiddenBeside(bak, "lorva-bak", true);
        if (!keepOldContent(target, bakStage, error)) {
            removeFile(bakStage);
            return false;
        }
    }
    if (!renameFile(stage, target, error)) {
        if (!bakStage.isEmpty())
            removeFile(bakStage);
        return false;
    }
    // a failure here leaves the backup stage for recoverFolder; a rename onto
    // another link of the same file does nothing and leaves it too
    if (!bakStage.isEmpty() && renameFile(bakStage, bak, nullptr))
        removeFile(bakStage);
    return true;
}

// ---- the commit journal ----
//
// A commit of several files of one folder:
//  1. every new content is written and synced as a stage ".<target>.lorva-new",
//     and the present content of every target is kept as a second link (a
//     synced copy where links are impossible), named like a backup stage;
//  2. the journal ".lorva-commit" is put in place: the commit point;
//  3. the stages are renamed over their targets, in journal order;
//  4. the kept contents become the backups, and the journal goes.
// When a stage cannot be put in place, the targets switched so far get their
// old content back, each after its stage was made again, so that the folder
// is as before the commit point; then the journal goes and the commit is not
// made. Only when that fails as well does the journal stay: the files are
// mixed until the commit is completed, and no single write may touch them
// meanwhile (the completion would put the staged content over it).

struct JournalEntry {
    QString target;      // file names within the folder
    QString stage;
    QString old;         // the target's content before the commit; empty: none
    QString bak;         // empty: no backup
    qint64 size = -1;    // of the stage; -1: not known
    bool undoable = true;  // false: nothing was kept to undo the switch with
};

QByteArray enc(const QString &name)
{
    return name.toUtf8().toPercentEncoding();
}

QString dec(const QByteArray &text)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

QByteArray journalText(const QVector<JournalEntry> &entries)
{
    auto name = [](const QString &n) { return n.isEmpty() ? QByteArray("-") : enc(n); };
    QByteArray out = "LORVA-COMMIT 2\n";
    for (const JournalEntry &e : entries)
        out += enc(e.target) + ' ' + enc(e.stage) + ' ' + name(e.old) + ' ' + name(e.bak) + ' '
               + QByteArray::number(e.size) + '\n';
    out += "END\n";
    return out;
}

bool parseJournal(const QByteArray &text, QVector<JournalEntry> &entries)
{
    const QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 3)
        return false;
    // version 1 (earlier writers) kept no old contents
    const int version = lines.first() == "LORVA-COMMIT 2" ? 2
                        : lines.first() == "LORVA-COMMIT 1" ? 1
                                                            : 0;
    if (version == 0)
        return false;
    bool ended = false;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        if (line == "END") {
            ended = true;
            break;
        }
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != (version == 2 ? 5 : 4))
            return false;
        JournalEntry e;
        e.target = dec(parts[0]);
        e.stage = dec(parts[1]);
        int k = 2;
        if (version == 2)
            e.old = parts[k++] == "-" ? QString() : dec(parts[2]);
        else
            e.undoable = false;
        e.bak = parts[k] == "-" ? QString() : dec(parts[k]);
        bool ok = false;
        e.size = parts[k + 1].toLongLong(&ok);
        // names only: nothing outside the folder
        for (const QString &n : {e.target, e.stage, e.old, e.bak})
            if (n.contains('/') || n == "." || n == "..")
                return false;
        if (!ok || e.target.isEmpty() || e.stage.isEmpty())
            return false;
        entries.append(e);
    }
    return ended && !entries.isEmpty();
}

// The entries of a journal that cannot be read: the stages still in the
// folder. A stage exists until its target was switched, so switching every
// one of them completes the commit.
QVector<JournalEntry> entriesFromStages(const QString &folder)
{
    static const QRegularExpression stageName("^\\.(.+)\\.lorva-new$");
    QVector<JournalEntry> out;
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString &name : names) {
        const QRegularExpressionMatch m = stageName.match(name);
        if (!m.hasMatch())
            continue;
        JournalEntry e;
        e.target = m.captured(1);
        e.stage = name;
        e.undoable = false;
        out.append(e);
    }
    return out;
}

// The journal of folder: its entries, or those found beside it when it is
// damaged (*damaged set). False when there is no journal.
bool readJournal(const QString &folder, QVector<JournalEntry> *entries, bool *damaged)
{
    const QString journal = folder + "/" + kJournal;
    if (!exists(journal))
        return false;
    QByteArray text;
    entries->clear();
    *damaged = !readAllOf(journal, text) || !parseJournal(text, *entries);
    if (*damaged)
        *entries = entriesFromStages(folder);
    return true;
}

// Puts every stage still there in place of its target, in journal order.
// False at the first one that cannot be (a stage of another size, a refused
// rename); failedPath and error say which and why.
bool switchStages(const QString &folder, const QVector<JournalEntry> &entries,
                  QString *failedPath, QString *error)
{
    for (const JournalEntry &e : entries) {
        const QString stage = folder + "/" + e.stage;
        const QString target = folder + "/" + e.target;
        struct stat st;
        if (::lstat(native(stage).constData(), &st) != 0)
            continue;  // switched before
        // a stage made again by an undo that was cut short is another link
        // of the target: the target holds the new content already (and a
        // rename between two links of one file would do nothing)
        struct stat tt;
        if (::stat(native(target).constData(), &tt) == 0 && tt.st_dev == st.st_dev
            && tt.st_ino == st.st_ino) {
            if (!step("remove", stage, error) || !removeFile(stage)) {
                setErrno(error, stage);
                if (failedPath)
                    *failedPath = target;
                return false;
            }
            continue;
        }
        bool ok = true;
        if (e.size >= 0 && st.st_size != e.size) {
            if (error)
                *error = "подготовленный файл " + QFileInfo(stage).fileName()
                         + " короче, чем был записан (диск переполнен или неисправен)";
            ok = false;
        }
        // a journal of the earlier writer kept no old content: the switch
        // itself keeps it for the backup
        const bool withBak = !e.undoable && e.old.isEmpty() && !e.bak.isEmpty();
        if (!ok
            || !(withBak ? switchFile(target, stage, folder + "/" + e.bak, error)
                         : renameFile(stage, target, error))) {
            if (failedPath)
                *failedPath = target;
            return false;
        }
    }
    syncFolder(folder);
    return true;
}

// Once every target holds its new content, the kept old contents become the
// backups. One that cannot be renamed stays for recoverFolder, which makes it
// the backup then.
void keepOldAsBackups(const QString &folder, const QVector<JournalEntry> &entries)
{
    for (const JournalEntry &e : entries) {
        if (e.old.isEmpty())
            continue;
        const QString old = folder + "/" + e.old;
        if (!exists(old))
            continue;
        // a rename onto another link of the same file does nothing
        if (e.bak.isEmpty() || renameFile(old, folder + "/" + e.bak, nullptr))
            removeFile(old);
    }
    syncFolder(folder);
}

// Gives every switched target its old content back, after making its stage
// again from it, so that the folder is as it was at the commit point and the
// journal still describes a commit that can be completed. False when a target
// cannot be put back.
bool undoSwitches(const QString &folder, const QVector<JournalEntry> &entries, QString *error)
{
    // nothing is touched unless every switched target can be put back
    for (const JournalEntry &e : entries) {
        if (exists(folder + "/" + e.stage))
            continue;
        if (!e.undoable || (!e.old.isEmpty() && !exists(folder + "/" + e.old))) {
            if (error)
                *error = folder + "/" + e.target + ": прежнее содержимое не сохранилось";
            return false;
        }
    }
    for (const JournalEntry &e : entries) {
        const QString stage = folder + "/" + e.stage;
        const QString target = folder + "/" + e.target;
        if (exists(stage))
            continue;
        if (exists(target) && !keepOldContent(target, stage, error)) {
            removeFile(stage);
            return false;
        }
        if (e.old.isEmpty()) {
            // the target is new to the folder
            if (!step("remove", target, error) || !removeFile(target)) {
                setErrno(error, target);
                return false;
            }
            continue;
        }
        // a further link of the old content takes the target's place, so the
        // kept one stays for a completion of the commit
        const QString back = hiddenBeside(target, "lorva-tmp", true);
        if (!keepOldContent(folder + "/" + e.old, back, error)
            || !renameFile(back, target, error)) {
            removeFile(back);
            return false;
        }
    }
    syncFolder(folder);
    return true;
}

void dropCommitFiles(const QString &folder, const QVector<JournalEntry> &entries)
{
    for (const JournalEntry &e : entries) {
        removeFile(folder + "/" + e.stage);
        if (!e.old.isEmpty())
            removeFile(folder + "/" + e.old);
    }
    syncFolder(folder);
}

QStringList targetsOf(const QString &folder, const QVector<JournalEntry> &entries)
{
    QStringList out;
    for (const JournalEntry &e : entries)
        out << folder + "/" + e.target;
    return out;
}

enum class Settled {
    Completed,  // every target holds its new content
    Undone,     // every target holds its old content; the commit is not made
    Pending     // neither: the journal stays
};

// Completes the commit of the journal, or undoes it when a stage cannot be
// put in place. The lock must be held. failedPath and why tell what failed.
Settled settleCommit(const QString &folder, const QVector<JournalEntry> &entries,
                     QString *failedPath, QString *why)
{
    const QString journal = folder + "/" + kJournal;
    QString error;
    if (switchStages(folder, entries, failedPath, &error)) {
        keepOldAsBackups(folder, entries);
        // a journal left now only finds its commit complete
        if (step("remove", journal, nullptr))
            removeFile(journal);
        syncFolder(folder);
        return Settled::Completed;
    }
    QString undoError;
    if (undoSwitches(folder, entries, &undoError)) {
        if (step("remove", journal, &undoError) && removeFile(journal)) {
            syncFolder(folder);
            dropCommitFiles(folder, entries);
            if (why)
                *why = error;
            return Settled::Undone;
        }
        setErrno(&undoError, journal);
    }
    if (why)
        *why = error + "; прежнее содержимое вернуть тоже не удалось"
               + (undoError.isEmpty() || undoError == error ? QString() : ": " + undoError);
    return Settled::Pending;
}

// True for a live process other than this one (whose files from an earlier
// run with the same number are left over).
bool processRunning(qint64 pid)
{
    if (pid <= 0 || pid == ::getpid())
        return false;
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

bool sameFile(const QString &a, const QString &b)
{
    struct stat sa, sb;
    if (::stat(native(a).constData(), &sa) != 0 || ::stat(native(b).constData(), &sb) != 0)
        return false;
    if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino)
        return true;
    if (sa.st_size != sb.st_size)
        return false;
    QByteArray da, db;
    return readAllOf(a, da) && readAllOf(b, db) && da == db;
}

// The lock of a folder's commits: an OS lock (flock) of ".lorva-commit.lock",
// which the OS drops when its process ends in any way. The holder removes
// the file before it lets go, so a copy that locked the file meanwhile finds
// it gone from its name and opens the new one. Never opened through a link,
// never waiting on a FIFO, never written into: anything but a regular file at
// its name refuses the commits, saying what is there.
class CommitLock
{
public:
    explicit CommitLock(const QString &folder)
        : m_folder(folder), m_path(folder + "/" + kLock)
    {
    }
    ~CommitLock()
    {
        if (m_fd < 0)
            return;
        struct stat held, now;
        const QByteArray name = native(m_path);
        if (::fstat(m_fd, &held) == 0 && ::lstat(name.constData(), &now) == 0
            && held.st_dev == now.st_dev && held.st_ino == now.st_ino)
            ::unlink(name.constData());
        ::close(m_fd);
    }
    CommitLock(const CommitLock &) = delete;
    CommitLock &operator=(const CommitLock &) = delete;

    // Takes the lock, waiting up to waitMs while another copy holds it.
    bool take(int waitMs)
    {
        QElapsedTimer timer;
        timer.start();
        const QByteArray name = native(m_path);
        const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        for (;;) {
            int fd = ::open(name.constData(), O_RDWR | O_CREAT | flags, sharedFileMode(m_folder));
            if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
                const int first = errno;
                fd = ::open(name.constData(), O_RDONLY | flags);  // flock needs no more
                if (fd < 0 && errno == ENOENT)
                    errno = first;
            }
            if (fd < 0)
                return fail(openProblem(errno));
            struct stat st;
            if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
                ::close(fd);
                return fail(there(kindOf(st.st_mode)));
            }
            // made by this process, whatever its umask: the folder's group may lock it too
            const mode_t shared = sharedFileMode(m_folder);
            if (st.st_uid == ::geteuid() && st.st_nlink == 1 && (st.st_mode & shared) != shared)
                ::fchmod(fd, (st.st_mode & 07777) | shared);
            int locked;
            while ((locked = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
            }
            const int code = errno;
            if (locked == 0) {
                // still the file at the name: the holder before may have
                // removed it as it let go
                struct stat now;
                if (::lstat(name.constData(), &now) == 0 && now.st_dev == st.st_dev
                    && now.st_ino == st.st_ino) {
                    m_fd = fd;
                    return true;
                }
                ::close(fd);
            } else {
                ::close(fd);
                if (code != EWOULDBLOCK)
                    return fail(code == ENOLCK || code == EOPNOTSUPP || code == EINVAL
                                    ? errorReason(ENOLCK, m_path)
                                    : errorReason(code, m_path));
                if (timer.elapsed() >= waitMs)
                    return fail("в папку " + QDir::toNativeSeparators(m_folder)
                                + " в это время записывает файлы другая копия программы");
                QThread::msleep(20);
            }
            if (timer.elapsed() >= qint64(waitMs) + 5000)
                return fail("файл блокировки записи " + QDir::toNativeSeparators(m_path)
                            + " все время заменяют другим");
        }
    }
    QString problem() const { return m_problem; }

private:
    bool fail(const QString &why)
    {
        m_problem = why;
        return false;
    }
    QString there(const QString &kind) const
    {
        return "на месте файла блокировки записи " + QDir::toNativeSeparators(m_path) + " "
               + kind;
    }
    QString openProblem(int code) const
    {
        const QString kind = specialFileKind(m_path, false);
        if (!kind.isEmpty())
            return there(kind);
        if (code == EISDIR)
            return there("папка");
        return errorReason(code, m_path);
    }

    QString m_folder, m_path;
    int m_fd = -1;
    QString m_problem;
};

// A file named by the journal of a commit that is still pending is not
// written: completing the commit would put the staged content over it. Nor
// is the commit settled here: the caller's data was made from the files as
// they are now, and the next start settles it before anything is read.
bool heldByPendingCommit(const QString &path, QString *error)
{
    const QString folder = folderOf(path);
    if (!exists(folder + "/" + kJournal))
        return false;
    QVector<JournalEntry> entries;
    bool damaged = false;
    if (!readJournal(folder, &entries, &damaged))
        return false;
    const QString name = QFileInfo(path).fileName();
    bool named = false;
    for (const JournalEntry &e : entries)
        named = named || e.target == name;
    if (named && error)
        *error = "не завершена запись нескольких файлов, в которую входит этот файл; до "
                 "следующего запуска программы он не будет изменен";
    return named;
}

} // namespace

void setFileFaultHook(FileFaultHook hook)
{
    g_hook = std::move(hook);
}

void setFileSyncEnabled(bool on)
{
    g_sync = on;
}

bool isTemporaryFileName(const QString &fileName)
{
    static const QRegularExpression own("^\\..+\\.lorva-(tmp|new|bak|part)$");
    static const QRegularExpression earlierWorkbook("^\\..+\\.xlsx\\.part$");
    return own.match(fileName).hasMatch() || fileName == kJournal || fileName == kLock
           || fileName.endsWith(".bak.tmp") || earlierWorkbook.match(fileName).hasMatch();
}

QString privateTemporaryPath(const QString &path)
{
    return hiddenBeside(path, "lorva-part", true);
}

qint64 FileWrite::size() const
{
    qint64 n = generated ? generated->size() : 0;
    if (pieces.isEmpty())
        return n + data.size();
    for (const QByteArray &p : pieces)
        n += p.size();
    return n;
}

QVector<QByteArray> FileWrite::content() const
{
    return pieces.isEmpty() ? QVector<QByteArray>{data} : pieces;
}

bool writeFileAtomic(const QString &path, const QByteArray &data, const QString &bakPath,
                     QString *error)
{
    return writeFilePiecesAtomic(path, {data}, bakPath, error);
}

namespace {

thread_local QString t_lastWriteError;

// Why path may not be replaced by a file: a folder, FIFO, socket or device
// at its name (a link is replaced by the file); empty when it may.
QString notAFile(const QString &path)
{
    struct stat st;
    if (::lstat(native(path).constData(), &st) != 0 || S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))
        return QString();
    return S_ISDIR(st.st_mode) ? reasonOf(EISDIR, path) : "на месте файла " + kindOf(st.st_mode);
}

bool writePiecesAtomic(const QString &path, const QVector<QByteArray> &pieces,
                       const QString &bakPath, QString *error,
                       const GeneratedPiece *generated)
{
    QString readOnly = readOnlyRefusal(path);
    // a command that could not read a file it needs writes nothing
    if (readOnly.isEmpty())
        readOnly = commandReadRefusal();
    if (!readOnly.isEmpty()) {
        if (error)
            *error = readOnly;
        return false;
    }
    // nothing is written that the readers would refuse
    QString unreadable = xmlWriteRefusal(pieces);
    if (unreadable.isEmpty() && generated) {
        qint64 size = generated->size();
        for (const QByteArray &p : pieces)
            size += p.size();
        unreadable = xmlWriteRefusal(pieces, size);
    }
    if (!unreadable.isEmpty()) {
        if (error)
            *error = unreadable;
        return false;
    }
    if (heldByPendingCommit(path, error))
        return false;
    const QString other = notAFile(path);
    if (!other.isEmpty()) {
        if (error)
            *error = other;
        return false;
    }
    const QString stage = hiddenBeside(path, "lorva-tmp", true);
    if (!writeSyncedPieces(stage, pieces, path, error, generated))
        return false;
    // the working directory's lock must be held still when the file goes in
    const QString lost = readOnlyRefusal(path);
    if (!lost.isEmpty()) {
        removeFile(stage);
        if (error)
            *error = lost;
        return false;
    }
    if (!switchFile(path, stage, bakPath, error)) {
        removeFile(stage);
        return false;
    }
    syncFolder(folderOf(path));
    return true;
}

CommitResult commitFiles(const QVector<FileWrite> &files, QString *failedPath, QString *error);

} // namespace

bool writeFilePiecesAtomic(const QString &path, const QVector<QByteArray> &pieces,
                           const QString &bakPath, QString *error,
                           const std::shared_ptr<const GeneratedPiece> &generated)
{
    QString why;
    const bool ok = writePiecesAtomic(path, pieces, bakPath, &why, generated.get());
    t_lastWriteError = ok ? QString() : why.isEmpty() ? QString("причина неизвестна") : why;
    if (error)
        *error = ok ? QString() : t_lastWriteError;
    return ok;
}

CommitResult writeFilesAtomic(const QVector<FileWrite> &files, QString *failedPath,
                              QString *error)
{
    QString why;
    const CommitResult result = commitFiles(files, failedPath, &why);
    t_lastWriteError = result == CommitResult::Done ? QString()
                       : why.isEmpty()              ? QString("причина неизвестна")
                                                    : why;
    if (error)
        *error = t_lastWriteError;
    return result;
}

QString lastWriteError()
{
    return t_lastWriteError;
}

QString writeFailureText(const QString &path, const QString &why, const QString &lead)
{
    const QString kept = QFileInfo::exists(path) ? "Файл остался прежним." : "Файл не создан.";
    return lead + path + ": "
           + (why.isEmpty() ? QString("причина неизвестна") : why) + ". " + kept;
}

QString commitFailureText(const QString &failedPath, const QString &why,
                          const QVector<FileWrite> &files)
{
    QStringList names;
    for (const FileWrite &f : files)
        names << QFileInfo(f.path).fileName();
    return "Невозможно создать файл " + failedPath + ": "
           + (why.isEmpty() ? QString("причина неизвестна") : why) + ". "
           + (names.size() > 1 ? "Файлы " + names.join(", ") + " остались прежними."
                               : QString("Файл остался прежним."));
}

QString folderWriteProblem(const QString &folder)
{
    // a file made and removed again tells what the permissions and the disk allow
    const QString probe = hiddenBeside(folder + "/probe", "lorva-tmp", true);
    const int fd = ::open(native(probe).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? QString() : reasonOf(errno, probe);
    ::close(fd);
    removeFile(probe);
    struct statvfs st;
    if (::statvfs(native(folder).constData(), &st) == 0 && st.f_bavail == 0)
        return reasonOf(ENOSPC, probe);
    return QString();
}

namespace {

CommitResult commitFiles(const QVector<FileWrite> &files, QString *failedPath, QString *error)
{
    if (files.isEmpty())
        return CommitResult::Done;
    auto refuse = [&](const QString &path, const QString &why) {
        if (failedPath)
            *failedPath = path;
        if (error)
            *error = why;
        return CommitResult::NotWritten;
    };
    const QString folder = folderOf(files.first().path);
    const QString unread = commandReadRefusal();
    if (!unread.isEmpty())
        return refuse(files.first().path, unread);
    QSet<QString> targets;
    for (const FileWrite &f : files) {
        const QString readOnly = readOnlyRefusal(f.path);
        if (!readOnly.isEmpty())
            return refuse(f.path, readOnly);
        const QString unreadable =
            f.generated ? xmlWriteRefusal(f.content(), f.size()) : xmlWriteRefusal(f.content());
        if (!unreadable.isEmpty())
            return refuse(f.path, unreadable);
        if (folderOf(f.path) != folder
            || (!f.bakPath.isEmpty() && folderOf(f.bakPath) != folder))
            return refuse(f.path, "файлы одной записи должны лежать в одной папке");
        const QString other = notAFile(f.path);
        if (!other.isEmpty())
            return refuse(f.path, other);
        const QString name = QFileInfo(f.path).fileName();
        if (targets.contains(name))
            return refuse(f.path, "файл дважды в одной записи");
        targets.insert(name);
    }

    CommitLock lock(folder);
    if (!lock.take(20000))
        return refuse(files.first().path, lock.problem());
    // a commit left unfinished is settled by the next start, before anything
    // is read: the files of this one were made from what is there now
    if (exists(folder + "/" + kJournal))
        return refuse(files.first().path,
                      folder + ": не завершена прежняя запись нескольких файлов; она будет "
                               "завершена или отменена при следующем запуске программы");

    QVector<JournalEntry> entries;
    auto dropAll = [&]() { dropCommitFiles(folder, entries); };
    for (const FileWrite &f : files) {
        JournalEntry e;
        e.target = QFileInfo(f.path).fileName();
        e.stage = QFileInfo(hiddenBeside(f.path, "lorva-new", false)).fileName();
        e.bak = f.bakPath.isEmpty() ? QString() : QFileInfo(f.bakPath).fileName();
        e.size = f.size();
        entries.append(e);
        if (!writeSyncedPieces(folder + "/" + e.stage, f.content(), f.path, error,
                               f.generated.get())) {
            dropAll();
            if (failedPath)
                *failedPath = f.path;
            return CommitResult::NotWritten;
        }
    }
    // the present contents, to give back should a switch fail
    for (JournalEntry &e : entries) {
        const QString target = folder + "/" + e.target;
        if (!exists(target))
            continue;
        const QString old =
            hiddenBeside(e.bak.isEmpty() ? target : folder + "/" + e.bak, "lorva-bak", true);
        e.old = QFileInfo(old).fileName();
        if (!keepOldContent(target, old, error)) {
            dropAll();
            if (failedPath)
                *failedPath = target;
            return CommitResult::NotWritten;
        }
    }
    syncFolder(folder);
    // the working directory's lock must be held still at the commit point
    const QString lost = readOnlyRefusal(files.first().path);
    if (!lost.isEmpty()) {
        dropAll();
        return refuse(files.first().path, lost);
    }

    // the commit point: the journal in place
    const QString journal = folder + "/" + kJournal;
    const QString journalStage = hiddenBeside(journal, "lorva-tmp", true);
    if (!step("journal", journal, error)
        || !writeSynced(journalStage, journalText(entries), QString(), error)
        || !renameFile(journalStage, journal, error)) {
        removeFile(journalStage);
        dropAll();
        if (failedPath)
            *failedPath = files.first().path;
        return CommitResult::NotWritten;
    }
    syncFolder(folder);

    QString failed, why;
    switch (settleCommit(folder, entries, &failed, &why)) {
    case Settled::Completed:
        return CommitResult::Done;
    case Settled::Undone:
        if (failedPath)
            *failedPath = failed;
        if (error)
            *error = why;
        return CommitResult::NotWritten;
    case Settled::Pending:
        break;
    }
    if (failedPath)
        *failedPath = failed;
    if (error)
        *error = why;
    return CommitResult::Pending;
}

} // namespace

bool commitPending(const QString &folder)
{
    return exists(folder + "/" + kJournal);
}

FolderRecovery recoverFolder(const QString &folder)
{
    FolderRecovery report;
    const QDir dir(folder);
    if (!dir.exists())
        return report;
    const QString base = dir.absolutePath();

    // another instance at work on a commit: leave its files alone
    CommitLock lock(base);
    const bool journal = exists(base + "/" + kJournal);
    const bool locked = lock.take(journal ? 20000 : 0);
    QSet<QString> keep;  // the files of a commit that stays pending
    if (journal) {
        QVector<JournalEntry> entries;
        bool damaged = false;
        readJournal(base, &entries, &damaged);
        if (damaged)
            report.problems << base + "/" + kJournal;
        const QStringList files = targetsOf(base, entries);
        Settled settled = Settled::Pending;
        QString why;
        if (locked)
            settled = settleCommit(base, entries, nullptr, &why);
        else
            why = lock.problem();
        switch (settled) {
        case Settled::Completed:
            report.completed += files;
            break;
        case Settled::Undone:
            report.undone += files;
            report.undoneReason = why;
            break;
        case Settled::Pending:
            report.pending += files;
            report.pendingReason = why;
            for (const JournalEntry &e : entries)
                keep << e.stage << e.old;
            keep << kJournal;
            break;
        }
    }

    const QFileInfoList files =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    static const QRegularExpression withPid("^\\.(.+)\\.(\\d+)\\.lorva-(tmp|bak|part)$");
    for (const QFileInfo &info : files) {
        const QString name = info.fileName();
        const QString path = info.absoluteFilePath();
        if (keep.contains(name))
            continue;
        if (name.endsWith(".lorva-new")) {
            // a stage without journal: its commit never happened
            if (locked)
                removeFile(path);
            continue;
        }
        if (!isTemporaryFileName(name) || name == kLock || name == kJournal)
            continue;
        QString bak;
        const QRegularExpressionMatch m = withPid.match(name);
        if (m.hasMatch()) {
            // the file of a writer still at work stays
            if (processRunning(m.captured(2).toLongLong()))
                continue;
            if (m.captured(3) == "bak")
                bak = m.captured(1);
        } else if (name.endsWith(".bak.tmp") && !name.startsWith('.')) {
            bak = name.chopped(4);  // left by earlier versions of the writer
        }
        if (bak.endsWith(".bak")) {
            // the previous content of the table: once the table was replaced it is
            // the backup (with the earlier writer, when the backup is gone)
            const QString bakPath = base + "/" + bak;
            const QString target = base + "/" + bak.chopped(4) + ".xml";
            if (exists(target) && !sameFile(path, target)
                && (name.endsWith(".lorva-bak") || !exists(bakPath))) {
                if (::rename(native(path).constData(), native(bakPath).constData()) == 0
                    && !exists(path))
                    continue;
            }
        }
        removeFile(path);
    }
    syncFolder(base);
    return report;
}

QString safeFileName(const QString &name, int maxLength)
{
    QString out;
    out.reserve(name.size());
    // by code point: format characters (bidi controls, zero widths) lie
    // beyond the basic plane too
    for (uint c : name.toUcs4()) {
        const QChar::Category cat = QChar::category(c);
        // a "/" keeps its meaning ("ПС 110/10 кВ" is not 11010 kV) as the
        // division slash, which may stand in a file name
        if (c == '/')
            c = 0x2215;
        if (c == '\\' || cat == QChar::Other_Control || cat == QChar::Other_Format || c == 0x7f)
            continue;
        if (QChar::requiresSurrogates(c)) {
            out.append(QChar(QChar::highSurrogate(c)));
            out.append(QChar(QChar::lowSurrogate(c)));
        } else {
            out.append(QChar(c));
        }
    }
    // no leading dots or blanks, nor the slashes of a typed path ("../x")
    int start = 0;
    while (start < out.size()
           && (out[start] == '.' || out[start].isSpace() || out[start] == QChar(0x2215)))
        ++start;
    out = out.mid(start);
    if (out.size() > maxLength)
        out.truncate(maxLength);
    // file systems count bytes: keep room for an extension within 255
    while (out.toUtf8().size() > 200 || (!out.isEmpty() && QChar(out.back()).isHighSurrogate()))
        out.chop(1);
    out = out.trimmed();
    if (out.isEmpty())
        out = "_";
    return out;
}

QString pathInFolder(const QString &folder, const QString &name)
{
    QString dir = folder;
    while (dir.endsWith('/'))
        dir.chop(1);
    return dir + "/" + safeFileName(name);
}

QString nowStamp()
{
    return QDateTime::currentDateTime().toString("dd.MM.yyyy hh:mm:ss");
}
