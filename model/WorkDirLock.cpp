#include "WorkDirLock.h"

#include "FileUtil.h"
#include "UiSeam.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const kLockName = ".lorva-workdir.lock";
const char *const kMagic = "LORVA-WORKDIR-LOCK 1";
const char *const kLookOnly = "; эта копия открыта только для просмотра";

QString cleanFolder(const QString &folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

QString hostName()
{
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QString("localhost") : name;
}

// The machine id: two machines of one host name are told apart by it.
QString machineId()
{
    static const QString id = [] {
        for (const char *path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly)) {
                const QByteArray text = f.read(256).trimmed();
                if (!text.isEmpty())
                    return QString::fromLatin1(text.toPercentEncoding());
            }
        }
        return QString();
    }();
    return id;
}

// The holder runs on this machine: its host name and, where both are known,
// its machine id are ours.
bool onThisMachine(const WorkDirHolder &h)
{
    return h.host == hostName()
           && (h.machine.isEmpty() || machineId().isEmpty() || h.machine == machineId());
}

// The start of a process in clock ticks since boot (/proc/<pid>/stat), 0
// when it is not known: with the number it tells one process from a later
// one that got the same number.
qint64 processStartTicks(qint64 pid)
{
    QFile f(QString("/proc/%1/stat").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray stat = f.readAll();
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return 0;
    // the fields after the name start with the third; the start time is the 22nd
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    return fields.size() > 19 ? fields[19].toLongLong() : 0;
}

bool processAlive(qint64 pid, qint64 ticks)
{
    if (pid <= 0 || !(::kill(pid_t(pid), 0) == 0 || errno == EPERM))
        return false;
    return ticks <= 0 || processStartTicks(pid) == ticks;
}

QString startStamp()
{
    static const QString stamp = QDateTime::currentDateTime().toString("dd.MM.yyyy hh:mm:ss");
    return stamp;
}

struct Identity {
    WorkDirHolder holder;
    qint64 ticks = 0;
};

QByteArray identityText()
{
    QByteArray out = QByteArray(kMagic) + "\n";
    out += "host=" + hostName().toUtf8().toPercentEncoding() + "\n";
    out += "machine=" + machineId().toLatin1() + "\n";
    out += "pid=" + QByteArray::number(qint64(::getpid())) + "\n";
    out += "ticks=" + QByteArray::number(processStartTicks(::getpid())) + "\n";
    out += "started=" + startStamp().toUtf8() + "\n";
    return out;
}

Identity readIdentity(int fd)
{
    Identity id;
    QByteArray text;
    char buffer[4096];
    for (off_t at = 0; text.size() < 65536;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, int(n));
        at += n;
    }
    const QList<QByteArray> lines = text.split('\n');
    if (lines.isEmpty() || lines.first() != kMagic)
        return id;
    for (const QByteArray &line : lines) {
        const int eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = line.left(eq), value = line.mid(eq + 1);
        if (key == "host")
            id.holder.host = QString::fromUtf8(QByteArray::fromPercentEncoding(value)).left(255);
        else if (key == "machine")
            id.holder.machine = QString::fromLatin1(value).left(255);
        else if (key == "pid")
            id.holder.pid = value.toLongLong();
        else if (key == "ticks")
            id.ticks = value.toLongLong();
        else if (key == "started")
            id.holder.started = QString::fromUtf8(value).left(40);
    }
    return id;
}

bool writeIdentity(int fd)
{
    const QByteArray text = identityText();
    if (::ftruncate(fd, 0) != 0)
        return false;
    qint64 done = 0;
    while (done < text.size()) {
        const ssize_t n = ::pwrite(fd, text.constData() + done, size_t(text.size() - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The permissions of the lock file: readable by all, writable by those the
// folder lets write (its group, everyone), so that every copy that may
// write the folder can open the file and lock it.
mode_t lockFileMode(const QString &folder)
{
    struct stat st;
    mode_t mode = 0644;
    if (::stat(QFile::encodeName(folder).constData(), &st) == 0)
        mode |= st.st_mode & (S_IWGRP | S_IWOTH);
    return mode;
}

// Gives the lock file the permissions every writer needs, where this
// process owns it and they are missing.
void fixLockFileMode(int fd, const struct stat &st, mode_t mode)
{
    if (st.st_uid == ::geteuid() && (st.st_mode & mode) != mode)
        ::fchmod(fd, (st.st_mode & 07777) | mode);
}

const char *const kSeveralNames =
    "на его месте файл, у которого есть и другие имена (жесткие ссылки): файл данных или "
    "файл блокировки другой папки, а не этой; если удалить это имя (файл под другими "
    "именами останется), программа создаст свой файл блокировки";

// Why the lock file could not be opened or locked, for the error code.
QString lockFileProblem(int code, const QString &path)
{
    // what stands at its name instead of a file
    const QString kind = specialFileKind(path, false);
    if (!kind.isEmpty())
        return "на его месте " + kind;
    switch (code) {
    case ELOOP:
    case EMLINK:
        return "на его месте ссылка";
    case EISDIR:
        return "на его месте папка";
    case EACCES:
    case EPERM:
        return "его права доступа не дают открыть его";
    case EOPNOTSUPP:
    case EINVAL:
        return "файловая система папки не поддерживает блокировку файлов";
    default:
        return errorReason(code, path);
    }
}

// Why this process cannot make files in dir (a file made and removed again
// tells what permissions, ACLs and the disk allow), empty when it can. A full
// disk is no reason to look only.
QString folderNotWritable(const QString &dir)
{
    // named like the writers' temporary files: one left behind is removed at
    // the next start
    const QByteArray probe = QFile::encodeName(
        dir + "/.probe." + QString::number(::getpid()) + ".lorva-tmp");
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(probe.constData());
        return QString();
    }
    switch (errno) {
    case EEXIST:
    case ENOSPC:
    case EDQUOT:
        return QString();
    case EACCES:
    case EPERM:
        return "нет права записи";
    case EROFS:
        return "диск открыт только для чтения";
    default:
        return errorReason(errno, QString::fromLocal8Bit(probe));
    }
}

enum class Grab { Locked, Busy, Failed };

// Opens (makes when absent) and locks the lock file of dir. Locked: fd holds
// the lock of the file now at the lock's name; Busy: another copy holds it;
// found receives what the file names. Never follows a link.
Grab grabLock(const QString &dir, mode_t mode, int *fdOut, Identity *found, QString *why)
{
    const QString lockPath = dir + "/" + kLockName;
    const QByteArray path = QFile::encodeName(lockPath);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
        int fd = ::open(path.constData(), O_RDWR | O_CREAT | flags, mode);
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
            const int first = errno;
            fd = ::open(path.constData(), O_RDONLY | flags);  // flock needs no more
            if (fd < 0 && errno == ENOENT)
                errno = first;
        }
        if (fd < 0) {
            *why = lockFileProblem(errno, lockPath);
            return Grab::Failed;
        }
        struct stat st;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            const QString kind = specialFileKind(lockPath, false);
            *why = "на его месте " + (kind.isEmpty() ? QString("не обычный файл") : kind);
            return Grab::Failed;
        }
        // the lock file is a file of its own: another name of it is a data
        // file, or the lock of another folder (a copy made with hard links),
        // which this copy may neither write into nor be kept out by
        if (st.st_nlink > 1) {
            ::close(fd);
            *why = kSeveralNames;
            return Grab::Failed;
        }
        int failed = 0;
        while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            failed = errno;
            break;
        }
        if (failed == EWOULDBLOCK) {
            *found = readIdentity(fd);
            ::close(fd);
            return Grab::Busy;
        }
        if (failed) {
            ::close(fd);
            *why = lockFileProblem(failed, lockPath);
            return Grab::Failed;
        }
        // the file locked must be the one at the name still: it may have
        // been removed or replaced between the opening and the lock
        struct stat now;
        if (::lstat(path.constData(), &now) == 0 && S_ISREG(now.st_mode) && sameFile(st, now)) {
            fixLockFileMode(fd, st, mode);
            *found = readIdentity(fd);
            *fdOut = fd;
            return Grab::Locked;
        }
        ::close(fd);
    }
    *why = "его все время заменяют другим";
    return Grab::Failed;
}

struct State {
    QString folder;       // the folder of fd
    int fd = -1;          // the lock file, locked
    bool named = false;   // it names this process
    bool asking = false;  // locked while the user judges another machine's copy
    mode_t mode = 0644;   // the lock file's permissions
    QString readOnlyFolder;
    QString readOnlyText; // why this process may not write there
    bool byHolder = false; // because another copy holds the folder
    WorkDirHolder holder;  // that copy, as its lock file named it
    std::function<void()> listener;

    ~State() { release(); }
    // The file of fd is the lock file at the folder's lock name, of that one
    // name: the file this copy made or took as its lock, and may write.
    bool ownsLockFile() const
    {
        struct stat held, now;
        return fd >= 0 && ::fstat(fd, &held) == 0 && held.st_nlink == 1
               && ::lstat(QFile::encodeName(folder + "/" + kLockName).constData(), &now) == 0
               && sameFile(held, now);
    }
    void release()
    {
        if (fd >= 0) {
            // the next copy finds the folder free, also on another host; a
            // file put at the lock's name or given another name meanwhile is
            // not this copy's to empty
            if (named && ownsLockFile() && ::ftruncate(fd, 0) != 0)
                named = false;
            ::close(fd);
        }
        fd = -1;
        named = false;
        asking = false;
        folder.clear();
    }
    bool holds() const { return fd >= 0 && !asking; }
    void setReadOnly(const QString &dir, const QString &text, bool holder = false)
    {
        readOnlyFolder = dir;
        byHolder = holder;
        readOnlyText = text + kLookOnly;
    }
};

State &state()
{
    static State s;
    return s;
}

// The state is shared by every thread that writes.
QMutex &stateMutex()
{
    static QMutex m;
    return m;
}

QString holderText(const QString &dir, const WorkDirHolder &holder, const QString &lead)
{
    QString text = lead + QDir::toNativeSeparators(dir) + " занимает другая копия программы";
    if (holder.named())
        text += " (" + holder.text() + ")";
    return text;
}

bool inFolder(const QString &path, const QString &dir)
{
    const QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    return p == dir || p.startsWith(dir + "/");
}

// The lock of the folder held is lost: this process may only look now.
void turnReadOnly(State &s, const QString &text)
{
    const QString dir = s.folder;
    if (s.fd >= 0)
        ::close(s.fd);  // a file at another name or none: nothing to clear
    s.fd = -1;
    s.named = false;
    s.asking = false;
    s.folder.clear();
    s.setReadOnly(dir, text);
    if (s.listener && QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), s.listener, Qt::QueuedConnection);
}

// Before a write into the folder held: the lock file at its name must be the
// one this process locked. When it was removed or replaced, the file now
// there (or a new one) is locked when nobody holds it; else read-only.
void checkHeldLock(State &s)
{
    const QString lockPath = s.folder + "/" + kLockName;
    struct stat held, now;
    if (::fstat(s.fd, &held) == 0 && ::lstat(QFile::encodeName(lockPath).constData(), &now) == 0
        && S_ISREG(now.st_mode) && sameFile(held, now)) {
        fixLockFileMode(s.fd, held, s.mode);
        return;
    }
    int fd = -1;
    Identity found;
    QString why;
    const QString where = QDir::toNativeSeparators(lockPath);
    switch (grabLock(s.folder, s.mode, &fd, &found, &why)) {
    case Grab::Locked:
        // a file naming a copy of another machine, whose lock may not reach here
        if (found.holder.named() && found.holder.pid != ::getpid()
            && (!onThisMachine(found.holder) || processAlive(found.holder.pid, found.ticks))) {
            ::close(fd);
            turnReadOnly(s, holderText(s.folder, found.holder,
                                       "файл блокировки рабочей папки заменен; рабочую папку "));
            return;
        }
        ::close(s.fd);
        s.fd = fd;
        s.named = writeIdentity(fd);
        return;
    case Grab::Busy:
        turnReadOnly(s, holderText(s.folder, found.holder,
                                   "файл блокировки рабочей папки был удален или заменен, и "
                                   "рабочую папку "));
        return;
    case Grab::Failed:
        turnReadOnly(s, "файл блокировки рабочей папки " + where
                            + " удален или заменен, занять его снова нельзя: " + why);
        return;
    }
}

} // namespace

QString WorkDirHolder::text() const
{
    QStringList parts;
    if (!host.isEmpty()) {
        QString computer = "компьютер " + host;
        // another machine of the same name
        if (host == hostName() && !machine.isEmpty() && !machineId().isEmpty()
            && machine != machineId())
            computer += " (другой компьютер с тем же именем, machine-id " + machine.left(12) + "…)";
        parts << computer;
    }
    if (pid > 0)
        parts << "процесс " + QString::number(pid);
    if (!started.isEmpty())
        parts << "запущена " + started;
    return parts.join(", ");
}

QString workDirLockPath(const QString &folder)
{
    return cleanFolder(folder) + "/" + kLockName;
}

WorkDirLock lockWorkingDirectory(const QString &folder, WorkDirHolder *holder, QString *why)
{
    QMutexLocker locker(&stateMutex());
    State &s = state();
    s.readOnlyFolder.clear();
    s.readOnlyText.clear();
    s.byHolder = false;
    const QString dir = cleanFolder(folder);
    if (s.fd >= 0 && s.named && s.folder == dir)
        return WorkDirLock::Taken;
    s.release();

    // a user who may not write the folder never holds it: the lock would
    // keep out those who may
    const QString cannot = folderNotWritable(dir);
    if (!cannot.isEmpty()) {
        if (why)
            *why = "папка " + QDir::toNativeSeparators(dir) + " открыта только для чтения: " + cannot;
        return WorkDirLock::NotWritable;
    }

    const mode_t mode = lockFileMode(dir);
    int fd = -1;
    Identity id;
    QString problem;
    switch (grabLock(dir, mode, &fd, &id, &problem)) {
    case Grab::Failed:
        if (why)
            *why = "файл блокировки рабочей папки "
                   + QDir::toNativeSeparators(dir + "/" + kLockName)
                   + " нельзя открыть или заблокировать: " + problem;
        return WorkDirLock::NotLockable;
    case Grab::Busy:
        if (holder)
            *holder = id.holder;
        return WorkDirLock::Busy;
    case Grab::Locked:
        break;
    }
    s.fd = fd;
    s.folder = dir;
    s.mode = mode;
    if (id.holder.named() && !onThisMachine(id.holder)) {
        // held until the user decides, so that no copy of this host takes it meanwhile
        s.asking = true;
        if (holder)
            *holder = id.holder;
        return WorkDirLock::OtherHost;
    }
    // free, or left by a copy of this host that has ended
    s.named = writeIdentity(fd);
    return WorkDirLock::Taken;
}

bool takeOverWorkingDirectory()
{
    QMutexLocker locker(&stateMutex());
    State &s = state();
    if (s.fd < 0)
        return false;
    s.asking = false;
    // while the user was asked, the file may have been replaced: the next
    // write finds out and takes the file now there, or turns read-only
    s.named = s.ownsLockFile() && writeIdentity(s.fd);
    return s.named;
}

void releaseWorkingDirectory()
{
    QMutexLocker locker(&stateMutex());
    state().release();
}

QString heldWorkingDirectory()
{
    QMutexLocker locker(&stateMutex());
    const State &s = state();
    return s.fd >= 0 ? s.folder : QString();
}

namespace {

void setReadOnly(const QString &folder, const QString &why, bool byHolder)
{
    QMutexLocker locker(&stateMutex());
    State &s = state();
    const QString dir = cleanFolder(folder);
    if (s.folder == dir)
        s.release();
    s.setReadOnly(dir, why, byHolder);
}

} // namespace

void setWorkingDirectoryReadOnly(const QString &folder, const WorkDirHolder &holder)
{
    setReadOnly(folder, holderText(cleanFolder(folder), holder, "рабочую папку "), true);
    QMutexLocker locker(&stateMutex());
    state().holder = holder;
}

void setWorkingDirectoryReadOnly(const QString &folder, const QString &why)
{
    setReadOnly(folder, why, false);
}

bool workingDirectoryHeldElsewhere()
{
    QMutexLocker locker(&stateMutex());
    return !state().readOnlyFolder.isEmpty() && state().byHolder;
}

bool workingDirectoryReadOnly()
{
    QMutexLocker locker(&stateMutex());
    return !state().readOnlyFolder.isEmpty();
}

void setWorkingDirectoryReadOnlyListener(std::function<void()> listener)
{
    QMutexLocker locker(&stateMutex());
    state().listener = std::move(listener);
}

QString readOnlyRefusal(const QString &path)
{
    QMutexLocker locker(&stateMutex());
    State &s = state();
    if (s.holds() && inFolder(path, s.folder))
        checkHeldLock(s);
    if (s.readOnlyFolder.isEmpty() || !inFolder(path, s.readOnlyFolder))
        return QString();
    return s.readOnlyText;
}

HolderState checkWorkingDirectoryHolder(WorkDirHolder *holder)
{
    QMutexLocker locker(&stateMutex());
    State &s = state();
    if (s.readOnlyFolder.isEmpty() || !s.byHolder)
        return HolderState::NotHeldElsewhere;
    if (s.fd >= 0)  // found gone already, the user not answered yet
        return HolderState::Gone;
    const QString dir = s.readOnlyFolder;
    int fd = -1;
    Identity found;
    QString why;
    switch (grabLock(dir, lockFileMode(dir), &fd, &found, &why)) {
    case Grab::Busy:
        // another copy may have taken the folder meanwhile: the reason names it
        if (found.holder.named() && (found.holder.pid != s.holder.pid
                                     || found.holder.host != s.holder.host
                                     || found.holder.started != s.holder.started)) {
            s.holder = found.holder;
            s.setReadOnly(dir, holderText(dir, found.holder, "рабочую папку "), true);
        }
        if (holder)
            *holder = s.holder;
        return HolderState::StillHeld;
    case Grab::Failed:
        // nothing this copy could lock: it cannot tell, and stays as it is
        if (holder)
            *holder = s.holder;
        return HolderState::StillHeld;
    case Grab::Locked:
        break;
    }
    // free: the copy the file names has ended, unless it runs on another
    // machine whose locks may not reach here (the user judged it at start)
    const bool named = found.holder.named();
    if (named && found.holder.pid != ::getpid()
        && (!onThisMachine(found.holder) || processAlive(found.holder.pid, found.ticks))) {
        ::close(fd);
        if (holder)
            *holder = s.holder;
        return HolderState::StillHeld;
    }
    // held while the user decides, so that no other copy takes it meanwhile
    s.fd = fd;
    s.folder = dir;
    s.mode = lockFileMode(dir);
    s.asking = true;
    s.named = false;
    if (holder)
        *holder = named ? found.holder : s.holder;
    return HolderState::Gone;
}

bool takeOverWorkingDirectoryOfGoneHolder()
{
    QMutexLocker locker(&stateMutex());
    State &s = state();
    if (s.fd < 0 || !s.asking)
        return false;
    s.asking = false;
    s.named = s.ownsLockFile() && writeIdentity(s.fd);
    if (!s.named) {
        s.release();
        return false;
    }
    s.readOnlyFolder.clear();
    s.readOnlyText.clear();
    s.byHolder = false;
    s.holder = WorkDirHolder();
    return true;
}

void stayReadOnlyWithoutHolder()
{
    QMutexLocker locker(&stateMutex());
    State &s = state();
    if (s.fd >= 0 && s.asking)
        s.release();
    if (s.readOnlyFolder.isEmpty())
        return;
    s.holder = WorkDirHolder();
    s.setReadOnly(s.readOnlyFolder,
                  "рабочую папку " + QDir::toNativeSeparators(s.readOnlyFolder)
                      + " не занимает ни одна копия программы, но эта копия оставлена только "
                        "для просмотра; чтобы записывать в папку, запустите программу заново",
                  true);
}

bool refusedWhileReadOnly(const QString &title)
{
    QString text;
    {
        QMutexLocker locker(&stateMutex());
        State &s = state();
        if (s.holds())
            checkHeldLock(s);
        text = s.readOnlyText;
    }
    if (text.isEmpty())
        return false;
    ShowError(title, "Команда не выполнена: " + text + ".");
    return true;
}
