/*
 * Gives a test a setting of its own and puts the process back afterwards. TestEnv moves into a
 * temporary directory, points Lorva_PATH at it and installs its UiRecorder, which logs notices and
 * questions as events and answers from queues the test fills beforehand. FileSizeLimit and
 * ObeyFilePermissions change process state in their constructors and restore it in their
 * destructors, so their scope decides which file operations are affected.
 */
#include "TestEnv.h"

#include "FileUtil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

void UiRecorder::notice(NoticeKind level, const QString &title, const QString &text, QObject *)
{
    events.append({"notice", title, text, level});
}

bool UiRecorder::ask(const QString &question, const QString &title)
{
    events.append({"ask", title, question});
    // Scripted answers are used up in order, then the default holds: with answers {false} the
    // first question gets Yes and the second gets defaultAnswer, which is No unless the test
    // changed it.
    return answers.isEmpty() ? defaultAnswer : answers.takeFirst();
}

UnsavedAnswer UiRecorder::askUnsaved(const QString &question, const QString &title)
{
    events.append({"unsaved", title, question});
    return unsavedAnswers.isEmpty() ? defaultUnsaved : unsavedAnswers.takeFirst();
}

int UiRecorder::choose(const QString &question, const QString &title, const QStringList &answers)
{
    // The offered answers join the question's text, so has() finds them too: "Q" with A and B is
    // stored as "Q\n[A|B]".
    events.append({"choose", title, question + "\n[" + answers.join("|") + "]"});
    return choices.isEmpty() ? defaultChoice : choices.takeFirst();
}

void UiRecorder::openViewer(const QString &name, const QString &kind)
{
    events.append({"viewer", kind, name});
}

int UiRecorder::count(const QString &kind) const
{
    int n = 0;
    for (const Event &e : events)
        n += e.kind == kind;
    return n;
}

QStringList UiRecorder::texts(const QString &kind) const
{
    QStringList out;
    for (const Event &e : events)
        if (e.kind == kind)
            out << e.text;
    return out;
}

bool UiRecorder::has(const QString &kind, const QString &part) const
{
    for (const Event &e : events)
        if (e.kind == kind && e.text.contains(part))
            return true;
    return false;
}

TestEnv::TestEnv()
{
    // no test needs its files to survive a power loss
    setFileSyncEnabled(false);
    resetGlobals();
    m_oldCwd = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
    // The trailing slash lets a name be appended directly, as in Lorva_PATH + "html".
    Lorva_PATH = QDir::currentPath() + "/";
    m_oldHandler = setUiHandler(&ui);
}

TestEnv::~TestEnv()
{
    // This body runs before the members are destroyed: the recorder is no longer the handler when
    // ui goes, and the process has left the temporary directory when m_dir removes it.
    setUiHandler(m_oldHandler);
    QDir::setCurrent(m_oldCwd);
    resetGlobals();
}

QString TestEnv::path(const QString &relative) const
{
    return QDir(m_dir.path()).filePath(relative);
}

void TestEnv::writeFile(const QString &relative, const QByteArray &data) const
{
    QFile f(path(relative));
    QFileInfo(f).dir().mkpath(".");
    if (f.open(QIODevice::WriteOnly))
        f.write(data);
}

QByteArray TestEnv::readFile(const QString &relative) const
{
    QFile f(path(relative));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool TestEnv::editFile(const QString &relative, const QString &from, const QString &to) const
{
    QString text = QString::fromUtf8(readFile(relative));
    const int at = text.indexOf(from);
    if (at < 0)
        return false;
    // Replacing by position touches the first match alone: "a" to "b" turns "aa" into "ba".
    text.replace(at, from.size(), to);
    writeFile(relative, text.toUtf8());
    return true;
}

QString TestEnv::sourceDir()
{
    const QByteArray env = qgetenv("LORVA_SOURCE_DIR");
    return env.isEmpty() ? QString(LORVA_SOURCE_DIR_DEFAULT) : QString::fromLocal8Bit(env);
}

void TestEnv::copyDemo() const
{
    const QString demo = sourceDir() + "/demo";
    QDirIterator it(demo, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString rel = QDir(demo).relativeFilePath(file);
        QFileInfo(path(rel)).dir().mkpath(".");
        // QFile::copy() does not overwrite, so a file already there has to go first.
        QFile::remove(path(rel));
        QFile::copy(file, path(rel));
        // The copy takes over the source's permissions; a read-only source would leave a file the
        // test cannot change.
        QFile(path(rel)).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
}

#include <csignal>
#include <sys/resource.h>

FileSizeLimit::FileSizeLimit(long bytes)
{
    rlimit lim{};
    getrlimit(RLIMIT_FSIZE, &lim);
    m_oldCur = lim.rlim_cur;
    // By default SIGXFSZ ends the process; once it is ignored, the write fails with an error
    // instead. This has to come before the limit drops.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered, so the destructor can raise it again without privileges.
    lim.rlim_cur = static_cast<rlim_t>(bytes);
    setrlimit(RLIMIT_FSIZE, &lim);
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit lim{};
    getrlimit(RLIMIT_FSIZE, &lim);
    lim.rlim_cur = m_oldCur;
    // The limit goes back before the handler, so the default action is never in force under the
    // lowered limit.
    setrlimit(RLIMIT_FSIZE, &lim);
    std::signal(SIGXFSZ, m_oldHandler);
}

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

ObeyFilePermissions::ObeyFilePermissions()
{
    // Version 3 passes the capabilities as two 32-bit words, hence data[2]; pid 0 means the
    // calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return;
    for (int i = 0; i < 2; ++i) {
        m_saved[3 * i] = data[i].effective;
        m_saved[3 * i + 1] = data[i].permitted;
        m_saved[3 * i + 2] = data[i].inheritable;
    }
    // The three capability numbers are below 32, so they sit in word 0. The permitted set is left
    // alone, which lets the destructor switch them on again.
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH)
                           | (1u << CAP_FOWNER));
    m_changed = syscall(SYS_capset, &header, data) == 0;
}

ObeyFilePermissions::~ObeyFilePermissions()
{
    // False when either system call in the constructor failed; there is nothing to restore then.
    if (!m_changed)
        return;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    for (int i = 0; i < 2; ++i) {
        data[i].effective = m_saved[3 * i];
        data[i].permitted = m_saved[3 * i + 1];
        data[i].inheritable = m_saved[3 * i + 2];
    }
    syscall(SYS_capset, &header, data);
}

void UiRecorder::waitBegin(const QString &title)
{
    waitTitles << title;
    waitOpen = true;
}

void UiRecorder::waitStep(const QString &text, qint64, qint64)
{
    ++waitSteps;
    // Only a change of text is stored, while each call counts: A, A, B, A gives four steps and the
    // texts A, B, A.
    if (waitTexts.isEmpty() || waitTexts.last() != text)
        waitTexts << text;
}

void UiRecorder::waitEnd() { waitOpen = false; }
