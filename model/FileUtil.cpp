#include "FileUtil.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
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

// Runs the test hook for a step; false when the step is to fail.
bool step(const char *name, const QString &path, QString *error)
{
    if (g_hook && !g_hook(name, path)) {
        if (error)
            *error = QString("%1: сбой (%2)").arg(path, name);
        errno = EIO;
        return false;
    }
    return true;
}

void setErrno(QString *error, const QString &path)
{
    if (error)
        *error = path + ": " + QString::fromLocal8Bit(strerror(errno));
}

QString folderOf(const QString &path)
{
    return QFileInfo(path).absolutePath();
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

// Writes data into a new file at path and syncs it; mode of modeFrom when
// that file exists. The file is removed again on failure.
bool writeSynced(const QString &path, const QByteArray &data, const QString &modeFrom,
                 QString *error)
{
    removeFile(path);
    if (!step("open", path, error))
        return false;
    mode_t mode = 0666;
    struct stat st;
    const bool keepMode = !modeFrom.isEmpty() && ::stat(native(modeFrom).constData(), &st) == 0;
    if (keepMode)
        mode = st.st_mode & 07777;
    const int fd = ::open(native(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        setErrno(error, path);
        return false;
    }
    if (keepMode)
        ::fchmod(fd, mode);
    bool ok = true;
    qint64 done = 0;
    const qint64 size = data.size();
    while (ok && done < size) {
        if (!step("write", path, error)) {
            ok = false;
            break;
        }
        const qint64 chunk = qMin<qint64>(kChunk, size - done);
        qint64 part = 0;
        while (part < chunk) {
            const ssize_t n = ::write(fd, data.constData() + done + part, size_t(chunk - part));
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
    }
    if (ok && !step("sync", path, error))
        ok = false;
    if (ok && g_sync && ::fsync(fd) != 0) {
        setErrno(error, path);
        ok = false;
    }
    // the size on disk must be what was meant to be written
    if (ok && (::fstat(fd, &st) != 0 || st.st_size != size)) {
        if (error)
            *error = path + ": размер записанного файла не совпадает";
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

bool readAllOf(const QString &path, QByteArray &data)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    data = f.readAll();
    return f.error() == QFileDevice::NoError && data.size() == f.size();
}

// Keeps the present content of target at keep: a second link to the same
// file (nothing is copied), or a synced copy where links are not possible.
bool keepOldContent(const QString &target, const QString &keep, QString *error)
{
    removeFile(keep);
    if (!step("link", keep, error))
        return false;
    if (::link(native(target).constData(), native(keep).constData()) == 0)
        return true;
    QByteArray old;
    if (!readAllOf(target, old)) {
        setErrno(error, target);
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

struct JournalEntry {
    QString target;  // file names within the folder
    QString stage;
    QString bak;
    qint64 size = 0;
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
    QByteArray out = "LORVA-COMMIT 1\n";
    for (const JournalEntry &e : entries)
        out += enc(e.target) + ' ' + enc(e.stage) + ' ' + (e.bak.isEmpty() ? "-" : enc(e.bak))
               + ' ' + QByteArray::number(e.size) + '\n';
    out += "END\n";
    return out;
}

bool parseJournal(const QByteArray &text, QVector<JournalEntry> &entries)
{
    const QList<QByteArray> lines = text.split('\n');
    if (lines.size() < 3 || lines.first() != "LORVA-COMMIT 1")
        return false;
    bool ended = false;
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        if (line == "END") {
            ended = true;
            break;
        }
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() != 4)
            return false;
        JournalEntry e;
        e.target = dec(parts[0]);
        e.stage = dec(parts[1]);
        e.bak = parts[2] == "-" ? QString() : dec(parts[2]);
        bool ok = false;
        e.size = parts[3].toLongLong(&ok);
        // names only: nothing outside the folder
        for (const QString &n : {e.target, e.stage, e.bak})
            if (n.contains('/') || n == "." || n == "..")
                return false;
        if (!ok || e.target.isEmpty() || e.stage.isEmpty())
            return false;
        entries.append(e);
    }
    return ended;
}

// Switches every entry whose stage is still there. Names of switched
// targets go to switched.
bool applyJournal(const QString &folder, const QVector<JournalEntry> &entries,
                  QStringList *switched, QStringList *problems, QString *error)
{
    bool ok = true;
    for (const JournalEntry &e : entries) {
        const QString stage = folder + "/" + e.stage;
        const QString target = folder + "/" + e.target;
        if (!exists(stage))
            continue;  // switched before
        if (QFileInfo(stage).size() != e.size) {
            if (problems)
                problems->append(target);
            ok = false;
            continue;
        }
        if (!switchFile(target, stage, e.bak.isEmpty() ? QString() : folder + "/" + e.bak,
                        error)) {
            if (problems)
                problems->append(target);
            ok = false;
            continue;
        }
        if (switched)
            switched->append(target);
    }
    syncFolder(folder);
    return ok;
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
    static const QRegularExpression own("^\\..+\\.lorva-(tmp|new|bak)$");
    return own.match(fileName).hasMatch() || fileName == kJournal || fileName == kLock
           || fileName.endsWith(".bak.tmp");
}

bool writeFileAtomic(const QString &path, const QByteArray &data, const QString &bakPath,
                     QString *error)
{
    const QString stage = hiddenBeside(path, "lorva-tmp", true);
    if (!writeSynced(stage, data, path, error))
        return false;
    if (!switchFile(path, stage, bakPath, error)) {
        removeFile(stage);
        return false;
    }
    syncFolder(folderOf(path));
    return true;
}

CommitResult writeFilesAtomic(const QVector<FileWrite> &files, QString *failedPath,
                              QString *error)
{
    if (files.isEmpty())
        return CommitResult::Done;
    const QString folder = folderOf(files.first().path);
    for (const FileWrite &f : files)
        if (folderOf(f.path) != folder
            || (!f.bakPath.isEmpty() && folderOf(f.bakPath) != folder)) {
            if (failedPath)
                *failedPath = f.path;
            if (error)
                *error = f.path + ": файлы одной записи должны лежать в одной папке";
            return CommitResult::NotWritten;
        }

    QLockFile lock(folder + "/" + kLock);
    if (!lock.tryLock(20000)) {
        if (failedPath)
            *failedPath = files.first().path;
        if (error)
            *error = folder + ": папку занимает другая запись";
        return CommitResult::NotWritten;
    }
    // a commit left by a killed process comes first
    if (exists(folder + "/" + kJournal)) {
        lock.unlock();
        recoverFolder(folder);
        if (!lock.tryLock(20000) || exists(folder + "/" + kJournal)) {
            if (failedPath)
                *failedPath = files.first().path;
            if (error)
                *error = folder + ": не завершена прежняя запись";
            return CommitResult::NotWritten;
        }
    }

    QVector<JournalEntry> entries;
    QStringList stages;
    auto dropStages = [&]() {
        for (const QString &s : stages)
            removeFile(s);
    };
    for (const FileWrite &f : files) {
        const QString stage = hiddenBeside(f.path, "lorva-new", false);
        if (!writeSynced(stage, f.data, f.path, error)) {
            dropStages();
            if (failedPath)
                *failedPath = f.path;
            return CommitResult::NotWritten;
        }
        stages << stage;
        entries.append({QFileInfo(f.path).fileName(), QFileInfo(stage).fileName(),
                        f.bakPath.isEmpty() ? QString() : QFileInfo(f.bakPath).fileName(),
                        f.data.size()});
    }
    syncFolder(folder);

    // the commit point: the journal in place
    const QString journal = folder + "/" + kJournal;
    const QString journalStage = hiddenBeside(journal, "lorva-tmp", true);
    if (!step("journal", journal, error) || !writeSynced(journalStage, journalText(entries), QString(), error)
        || !renameFile(journalStage, journal, error)) {
        removeFile(journalStage);
        dropStages();
        if (failedPath)
            *failedPath = files.first().path;
        return CommitResult::NotWritten;
    }
    syncFolder(folder);

    QStringList problems;
    if (!applyJournal(folder, entries, nullptr, &problems, error)) {
        if (failedPath && !problems.isEmpty())
            *failedPath = problems.first();
        return CommitResult::Pending;
    }
    if (step("remove", journal, error))
        removeFile(journal);
    syncFolder(folder);
    return CommitResult::Done;
}

FolderRecovery recoverFolder(const QString &folder)
{
    FolderRecovery report;
    const QDir dir(folder);
    if (!dir.exists())
        return report;
    const QString base = dir.absolutePath();

    QLockFile lock(base + "/" + kLock);
    // another instance at work on a commit: leave its files alone; a lock
    // file without owner (its writer killed while making it) is stale
    bool locked = lock.tryLock(0);
    qint64 owner = 0;
    QString host, application;
    if (!locked && !lock.getLockInfo(&owner, &host, &application)) {
        lock.removeStaleLockFile();
        locked = lock.tryLock(0);
    }
    if (locked) {
        const QString journal = base + "/" + kJournal;
        if (exists(journal)) {
            QByteArray text;
            QVector<JournalEntry> entries;
            if (readAllOf(journal, text) && parseJournal(text, entries)) {
                QString error;
                applyJournal(base, entries, &report.completed, &report.problems, &error);
            } else {
                report.problems << journal;
            }
            removeFile(journal);
            syncFolder(base);
        }
    }

    const QFileInfoList files =
        dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    static const QRegularExpression withPid("^\\.(.+)\\.(\\d+)\\.lorva-(tmp|bak)$");
    for (const QFileInfo &info : files) {
        const QString name = info.fileName();
        const QString path = info.absoluteFilePath();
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
    for (const QChar c : name) {
        if (c == '/' || c == '\\' || c.category() == QChar::Other_Control || c == QChar(0x7f))
            continue;
        out.append(c);
    }
    int start = 0;
    while (start < out.size() && (out[start] == '.' || out[start].isSpace()))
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
