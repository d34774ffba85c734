#include "WorkDirLock.h"

#include "UiSeam.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const char *const kLockName = ".lorva-workdir.lock";
const char *const kMagic = "LORVA-WORKDIR-LOCK 1";

QString cleanFolder(const QString &folder)
{
    return QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
}

QString hostName()
{
    const QString name = QSysInfo::machineHostName();
    return name.isEmpty() ? QString("localhost") : name;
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

struct State {
    QString folder;       // the folder of fd
    int fd = -1;          // the lock file, locked
    bool named = false;   // it names this process
    QString readOnlyFolder;
    WorkDirHolder readOnlyHolder;

    ~State() { release(); }
    void release()
    {
        if (fd >= 0) {
            // the next copy finds the folder free, also on another host
            if (named && ::ftruncate(fd, 0) != 0)
                named = false;
            ::close(fd);
        }
        fd = -1;
        named = false;
        folder.clear();
    }
};

State &state()
{
    static State s;
    return s;
}

} // namespace

QString WorkDirHolder::text() const
{
    QStringList parts;
    if (!host.isEmpty())
        parts << "компьютер " + host;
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

WorkDirLock lockWorkingDirectory(const QString &folder, WorkDirHolder *holder)
{
    State &s = state();
    s.readOnlyFolder.clear();
    s.readOnlyHolder = WorkDirHolder();
    const QString dir = cleanFolder(folder);
    if (s.fd >= 0 && s.named && s.folder == dir)
        return WorkDirLock::Taken;
    s.release();

    const QByteArray path = QFile::encodeName(workDirLockPath(dir));
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);  // flock needs no more
    if (fd < 0)
        return WorkDirLock::NotLockable;

    bool osLock = true;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK) {
            if (holder)
                *holder = readIdentity(fd).holder;
            ::close(fd);
            return WorkDirLock::Busy;
        }
        osLock = false;  // a file system without locks: the written identity alone
        break;
    }
    const Identity id = readIdentity(fd);
    const bool local = id.holder.host == hostName();
    if (id.holder.named() && !local) {
        // held until the user decides, so that no copy of this host takes it meanwhile
        s.fd = fd;
        s.folder = dir;
        if (holder)
            *holder = id.holder;
        return WorkDirLock::OtherHost;
    }
    if (!osLock && id.holder.named() && id.holder.pid != ::getpid()
        && processAlive(id.holder.pid, id.ticks)) {
        if (holder)
            *holder = id.holder;
        ::close(fd);
        return WorkDirLock::Busy;
    }
    // free, or left by a copy of this host that has ended
    s.fd = fd;
    s.folder = dir;
    s.named = writeIdentity(fd);
    return WorkDirLock::Taken;
}

bool takeOverWorkingDirectory()
{
    State &s = state();
    if (s.fd < 0)
        return false;
    s.named = writeIdentity(s.fd);
    return s.named;
}

void releaseWorkingDirectory()
{
    state().release();
}

QString heldWorkingDirectory()
{
    const State &s = state();
    return s.fd >= 0 ? s.folder : QString();
}

void setWorkingDirectoryReadOnly(const QString &folder, const WorkDirHolder &holder)
{
    State &s = state();
    const QString dir = cleanFolder(folder);
    if (s.folder == dir)
        s.release();
    s.readOnlyFolder = dir;
    s.readOnlyHolder = holder;
}

bool workingDirectoryReadOnly()
{
    return !state().readOnlyFolder.isEmpty();
}

QString readOnlyRefusal(const QString &path)
{
    const State &s = state();
    if (s.readOnlyFolder.isEmpty())
        return QString();
    const QString p = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (p != s.readOnlyFolder && !p.startsWith(s.readOnlyFolder + "/"))
        return QString();
    QString text = "рабочую папку " + QDir::toNativeSeparators(s.readOnlyFolder)
                   + " занимает другая копия программы";
    if (s.readOnlyHolder.named())
        text += " (" + s.readOnlyHolder.text() + ")";
    return text + "; эта копия открыта только для просмотра";
}

bool refusedWhileReadOnly(const QString &title)
{
    const State &s = state();
    if (s.readOnlyFolder.isEmpty())
        return false;
    ShowError(title, "Команда не выполнена: " + readOnlyRefusal(s.readOnlyFolder) + ".");
    return true;
}
