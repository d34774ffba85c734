/*
 * Collects the reads that fell short while a user command runs and lets writers ask before they
 * write. One process-wide record, guarded by a mutex, is opened by the first CommandReads on the
 * windows' thread and cleared when the last one closes; readers on any thread add to it in
 * between. A recorded problem blocks writing until then, while a table that was never there only
 * gives a notice. Message boxes are shown after the mutex is released, so code that runs meanwhile
 * can note reads without a deadlock.
 */
#include "CommandReads.h"

#include "TableXml.h"
#include "UiSeam.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QVector>

#include <exception>

namespace {

struct Problem {
    QString path;
    QString text;
};

struct Record {
    int depth = 0;
    QString title;
    QVector<Problem> problems;  // one per file, in the order met
    QSet<QString> missingTold;  // files never there, named once
    QStringList notices;        // missing files met off the windows' thread
    bool told = false;
};

QMutex &recordMutex()
{
    static QMutex m;
    return m;
}

// The caller must hold recordMutex() for as long as it uses the reference; the static makes only
// the first construction thread-safe.
Record &record()
{
    static Record r;
    return r;
}

// Files found in this process: missing later, they are gone.
QSet<QString> &present()
{
    static QSet<QString> files;
    return files;
}

// Gives different spellings one key, so "res/../a.xml" and "a.xml" match in present() and
// missingTold; links are not resolved.
QString cleanPath(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

const char *const kGone = "Файла %1 нет, хотя программа уже читала его: его удалили или переименовали";

QString stopText(const QVector<Problem> &problems)
{
    QStringList lines;
    for (const Problem &p : problems)
        lines << p.text;
    return "Команда не выполнена, ничего не записано:\n" + lines.join("\n");
}

QString problemsText(const QVector<Problem> &problems)
{
    QStringList lines;
    for (const Problem &p : problems)
        lines << p.text;
    return lines.join("\n");
}

// Keeps a problem of path in the open record, or tells it at once.
void keep(const QString &path, const QString &text)
{
    {
        QMutexLocker lock(&recordMutex());
        Record &r = record();
        if (r.depth > 0) {
            // The first problem of a path stands and later ones are dropped; paths are compared as
            // the callers spelled them.
            for (const Problem &p : qAsConst(r.problems))
                if (p.path == path)
                    return;
            r.problems.append({path, text});
            return;
        }
    }
    ShowWarning("Предупреждение", text);
}

} // namespace

CommandReads::CommandReads(const QString &title) : m_outermost(false), m_counted(onGuiThread())
{
    // Off the windows' thread the object does nothing: a job's reads go into the record already
    // open, which the job's end must not close.
    if (!m_counted)
        return;
    QMutexLocker lock(&recordMutex());
    Record &r = record();
    // An untitled outer scope takes depth from 0 to 1; an inner one titled "Расчет потерь" takes
    // it to 2 and supplies the title, which stays after the inner one closes.
    m_outermost = r.depth++ == 0;
    if (r.title.isEmpty())
        r.title = title;
}

CommandReads::~CommandReads()
{
    if (!m_counted)
        return;
    QVector<Problem> untold;
    QStringList notices;
    {
        QMutexLocker lock(&recordMutex());
        Record &r = record();
        if (--r.depth > 0)
            return;
        // a command ended by an exception says so itself
        if (!r.told && std::uncaught_exceptions() == 0)
            untold = r.problems;
        // Does not depend on told: the stop message lists problems only, so missing tables are
        // still named after a refused write.
        if (std::uncaught_exceptions() == 0)
            notices = r.notices;
        // Without this reset the next command would inherit the problems and be refused its
        // writes.
        r = Record();
    }
    for (const QString &n : qAsConst(notices))
        ShowWarning("Предупреждение", n);
    if (!untold.isEmpty())
        ShowWarning("Предупреждение", problemsText(untold));
}

QString fileReadText(const QString &path, FileReadEnd end, const QString &why)
{
    const QString where = nativePath(path);
    const QString reason = why.isEmpty() ? QString() : ": " + why;
    switch (end) {
    case FileReadEnd::Whole:
        return QString();
    case FileReadEnd::Missing:
        return "Отсутствует файл -" + path;
    case FileReadEnd::Unread:
        return "Файл " + where + " не прочитан" + reason;
    case FileReadEnd::Cut:
        return "Файл " + where + " прочитан не полностью" + reason;
    }
    return QString();
}

void noteFilePresent(const QString &path)
{
    const QString p = cleanPath(path);
    QMutexLocker lock(&recordMutex());
    present().insert(p);
}

void noteFileRead(const QString &path, FileReadEnd end, const QString &why)
{
    if (end == FileReadEnd::Whole)
        return;
    if (end != FileReadEnd::Missing) {
        keep(path, fileReadText(path, end, why));
        return;
    }
    // a folder at its name is no table to take as empty
    if (QFileInfo::exists(path)) {
        keep(path, fileReadText(path, FileReadEnd::Unread,
                                why.isEmpty() ? QString("это не файл") : why));
        return;
    }
    const QString p = cleanPath(path);
    bool gone;
    {
        QMutexLocker lock(&recordMutex());
        gone = present().contains(p);
    }
    // Absence after an earlier find counts as lost data and goes into problems, which blocks
    // writing; otherwise it leads at most to a notice.
    if (gone) {
        keep(path, QString::fromUtf8(kGone).arg(nativePath(path)));
        return;
    }
    // a table not made yet: said once a command, not at all when the
    // start-up named it
    if (isAnnouncedMissing(path))
        return;
    const QString text = fileReadText(path, end, why);
    {
        QMutexLocker lock(&recordMutex());
        Record &r = record();
        if (r.depth > 0) {
            if (r.missingTold.contains(p))
                return;
            r.missingTold.insert(p);
            // Widgets belong to the windows' thread, so a job's text waits in notices until the
            // outermost scope closes.
            if (!onGuiThread()) {
                r.notices << text;
                return;
            }
        }
    }
    ShowWarning("Предупреждение", text);
}

void noteReadProblem(const QString &path, const QString &problem)
{
    keep(path, problem);
}

bool commandReadsWhole()
{
    QMutexLocker lock(&recordMutex());
    // Also true with no command open, since problems is filled only while depth is above zero and
    // emptied at the close.
    return record().problems.isEmpty();
}

QVector<QPair<QString, QString>> commandReadProblems()
{
    QMutexLocker lock(&recordMutex());
    QVector<QPair<QString, QString>> out;
    for (const Problem &p : record().problems)
        out.append({p.path, p.text});
    return out;
}

bool commandMayWrite()
{
    QString title, text;
    {
        QMutexLocker lock(&recordMutex());
        Record &r = record();
        if (r.depth == 0 || r.problems.isEmpty())
            return true;
        // Later writers are refused without another box; told also keeps the destructor from
        // repeating the problems as a warning.
        if (r.told)
            return false;
        r.told = true;
        title = r.title.isEmpty() ? QString("Ошибка") : r.title;
        text = stopText(r.problems);
    }
    ShowError(title, text);
    return false;
}

// Unlike commandMayWrite(), shows nothing and leaves told as it is, so the destructor can still
// list the problems.
QString commandReadRefusal()
{
    QMutexLocker lock(&recordMutex());
    const Record &r = record();
    if (r.problems.isEmpty())
        return QString();
    QStringList files;
    for (const Problem &p : r.problems)
        files << nativePath(p.path);
    return "команда не прочитала полностью файл " + files.join(", ")
           + ", а без него ничего не записывает";
}
