// One working directory, one writer: the first copy of the program locks its
// working directory; another copy on it may only look, and then changes
// nothing in it. Tested in this process (the lock held by a file lock of its
// own) and with real copies (workdir_child).
#include "CDlgKatLin.h"
#include "CFileDelDlg.h"
#include "CDlgRES.h"
#include "CDlgTblUchFID.h"
#include "CDlgVvodRES.h"
#include "DistrictRowsModel.h"
#include "CGraph_DMS.h"
#include "CTreeLorva10.h"
#include "FileUtil.h"
#include "GuiUiHandler.h"
#include "LevelWindowHost.h"
#include "Lorva10.h"
#include "NetExchange.h"
#include "ObjectOps.h"
#include "TableSave.h"
#include "TableXml.h"
#include "ForeignHolder.h"
#include "NotRegularFiles.h"
#include "TestEnv.h"
#include "WorkDirLock.h"
#include "ui_Lorva10.h"

#include <QApplication>
#include <QDirIterator>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QProcess>
#include <QStandardItemModel>
#include <QSysInfo>
#include <QThread>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Every file below the folder, hidden ones too, with its bytes.
QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs
                                | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(folder).relativeFilePath(path);
        if (QFileInfo(path).isDir()) {
            out.insert(rel + "/", QByteArray());
            continue;
        }
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        out.insert(rel, f.readAll());
    }
    return out;
}

QStringList differences(const QMap<QString, QByteArray> &a, const QMap<QString, QByteArray> &b)
{
    QStringList out;
    for (auto it = a.begin(); it != a.end(); ++it)
        if (!b.contains(it.key()) || b.value(it.key()) != it.value())
            out << it.key();
    for (auto it = b.begin(); it != b.end(); ++it)
        if (!a.contains(it.key()))
            out << it.key();
    return out;
}

QString hostName()
{
    return QSysInfo::machineHostName();
}


class FakeTree : public QWidget, public LevelWindowHost
{
public:
    void Refresh(bool) override {}
    void levelWindowDestroyed(int, QWidget *) override {}
};

std::unique_ptr<Lorva10> startWindow()
{
    std::unique_ptr<Lorva10> w(new Lorva10);
    delete w->m_pAbout;
    w->m_pAbout = nullptr;
    return w;
}

// A copy of the program started on dir (workdir_child).
struct Child {
    QProcess process;
    QStringList lines;

    qint64 pid = 0;

    // Another user: the child takes uid and gid (and umask) before it starts.
    void runAs(uint uid, uint gid, const QString &umask = QString())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LORVA_CHILD_UID", QString::number(uid));
        env.insert("LORVA_CHILD_GID", QString::number(gid));
        if (!umask.isEmpty())
            env.insert("LORVA_CHILD_UMASK", umask);
        process.setProcessEnvironment(env);
    }
    void withUmask(const QString &umask)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LORVA_CHILD_UMASK", umask);
        process.setProcessEnvironment(env);
    }
    void start(const QString &dir, int answer, const QStringList &command)
    {
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(WORKDIR_CHILD, QStringList{dir, QString::number(answer)} + command);
        process.waitForStarted();
        pid = process.processId();
    }
    // Reads lines until one starts with prefix; false after the timeout or end.
    bool waitFor(const QString &prefix, int ms = 60000)
    {
        QElapsedTimer t;
        t.start();
        for (;;) {
            while (process.canReadLine()) {
                lines << QString::fromUtf8(process.readLine()).trimmed();
                if (lines.last().startsWith(prefix))
                    return true;
            }
            if (t.elapsed() > ms || process.state() == QProcess::NotRunning) {
                if (process.state() == QProcess::NotRunning && process.canReadLine())
                    continue;
                return false;
            }
            process.waitForReadyRead(200);
        }
    }
    bool finish(int ms = 120000)
    {
        if (!process.waitForFinished(ms))
            return false;
        while (process.canReadLine())
            lines << QString::fromUtf8(process.readLine()).trimmed();
        const QString rest = QString::fromUtf8(process.readAll()).trimmed();
        if (!rest.isEmpty())
            lines << rest;
        return true;
    }
    int count(const QString &prefix) const
    {
        int n = 0;
        for (const QString &l : lines)
            n += l.startsWith(prefix);
        return n;
    }
    bool has(const QString &part) const
    {
        for (const QString &l : lines)
            if (l.contains(part))
                return true;
        return false;
    }
    QString text() const { return lines.join("\n"); }
};

// Lets two children waiting for "go" run at once (a QProcess writes only
// from the event loop or when waited for) and waits for both to end.
bool runTogether(Child &a, Child &b)
{
    a.process.write("go\n");
    b.process.write("go\n");
    return a.process.waitForBytesWritten(10000) && b.process.waitForBytesWritten(10000)
           && a.finish() && b.finish();
}

QString lockFile(const TestEnv &env)
{
    return QString::fromUtf8(env.readFile(".lorva-workdir.lock"));
}

const QStringList kSuccesses{"Данные сохранены", "Объект добавлен", "Модель сети сохранена",
                             "Загружена новая сеть", "Загружен новый архив"};

} // namespace

class TstWorkDirLock : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { releaseWorkingDirectory(); }
    void firstCopyHoldsTheFolder();
    void heldFolderOpensReadOnly();
    void heldFolderLeft();
    void otherHostAsks_data();
    void otherHostAsks();
    void deadHolderOfThisHostTakenOver();
    void sameHostNameOtherMachineAsks();
    void lostLockTakenAgainOrReadOnly();
    void folderWithoutWriteAccess();
    void secondCopyReadOnly();
    void crashedCopyTakenOver();
    void holderGoneTakenOver();
    void holderGoneStayingReadOnly();
    void concurrentSavesLoseNothing();
    void tamperedLockLosesNoSave_data();
    void tamperedLockLosesNoSave();
    void questionBoxOfOwnAnswers();
    void lockFileOfSeveralNames();
    void folderCopiedWithHardLinks();
    void lockReasonsSayWhatIsThere_data();
    void lockReasonsSayWhatIsThere();
    void groupFolderOfTwoUsers();
    void deletionChecksTheLockAsItDeletes();
    void specialFilesDoNotBlock_data();
    void specialFilesDoNotBlock();
};

void TstWorkDirLock::firstCopyHoldsTheFolder()
{
    TestEnv env;
    env.copyDemo();
    {
        auto w = startWindow();
        QVERIFY(!w->startRefused());
        QVERIFY(!workingDirectoryReadOnly());
        QVERIFY(!w->windowTitle().contains("только просмотр"));
        QCOMPARE(env.ui.count("choose"), 0);
        // the lock file names this process on this host
        const QString text = lockFile(env);
        QVERIFY2(text.contains("pid=" + QString::number(::getpid()) + "\n"), qPrintable(text));
        QVERIFY(text.contains("host=" + QString::fromUtf8(hostName().toUtf8().toPercentEncoding())));
        QVERIFY(QRegularExpression("started=\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\n")
                    .match(text)
                    .hasMatch());
        // the OS lock is on: another description of the file cannot take it
        const int fd = ::open(QFile::encodeName(env.path(".lorva-workdir.lock")).constData(),
                              O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), -1);
        ::close(fd);
    }
    // let go: the file names nobody, the next copy finds the folder free
    releaseWorkingDirectory();
    QCOMPARE(lockFile(env), QString());
}

void TstWorkDirLock::heldFolderOpensReadOnly()
{
    TestEnv env;
    env.copyDemo();
    QDir().mkpath(env.path("html"));
    CreateNet(env.path("net/model.xml"));
    const ForeignHolder holder(env.path(), hostName(), 4242, true);
    QVERIFY(holder.locked());
    const auto before = snapshot(env.path());
    env.ui.choices = {0};  // "Только просмотр"
    env.ui.defaultAnswer = false;  // Yes to every question
    auto w = startWindow();
    QVERIFY(!w->startRefused());
    QVERIFY(workingDirectoryReadOnly());
    // the user is told who holds the folder and chooses
    QCOMPARE(env.ui.count("choose"), 1);
    const QString question = env.ui.texts("choose").first();
    QVERIFY2(question.contains("занимает другая копия программы")
                 && question.contains("процесс 4242") && question.contains(hostName())
                 && question.contains("01.02.2025 10:00:00")
                 && question.endsWith("[Только просмотр|Выход]"),
             qPrintable(question));
    QVERIFY2(w->windowTitle().endsWith("только просмотр"), qPrintable(w->windowTitle()));
    env.ui.clear();

    // no command that writes is offered: the tool tips say why, and no
    // name opens for editing
    CTreeLorva10 *tree = w->m_pTree;
    const QModelIndex district = tree->itemModel()->index(0, 0, tree->itemModel()->index(0, 0));
    tree->TreeView->setCurrentIndex(district);
    const QList<QPushButton *> buttons{
        w->ui->SaveToolButt, tree->AddButton,     tree->AddLow,        tree->CopyButton,
        tree->InsertButton,  tree->ChangeButton,  tree->DelButton,     tree->SortButton,
        w->ui->Model_Save,   w->ui->Model_Load,   w->ui->Model_Save_A, w->ui->Model_Load_A,
        w->ui->Model_Del,    w->ui->Model_Add};
    for (QPushButton *b : buttons) {
        QVERIFY2(!b->isEnabled(), qPrintable(b->objectName()));
        QVERIFY2(b->toolTip().startsWith("Только просмотр: рабочую папку ")
                     && b->toolTip().contains("занимает другая копия программы (компьютер "
                                              + hostName() + ", процесс 4242"),
                 qPrintable(b->objectName() + ": " + b->toolTip()));
    }
    QCOMPARE(tree->TreeView->editTriggers(), QAbstractItemView::NoEditTriggers);
    QTest::keyClick(tree->TreeView, Qt::Key_F2);
    QTest::mouseDClick(tree->TreeView->viewport(), Qt::LeftButton, {},
                       tree->TreeView->visualRect(district).center());
    QVERIFY(tree->TreeView->viewport()->findChildren<QLineEdit *>().isEmpty());
    QVERIFY(tree->VxodButton->isEnabled());  // looking is allowed
    // the editing windows say so in their titles; their saves are disabled
    w->ui->KatLin_Show->click();
    QVERIFY(w->m_pKatLin);
    QCoreApplication::processEvents();
    QVERIFY2(w->m_pKatLin->windowTitle().endsWith(" — только просмотр"),
             qPrintable(w->m_pKatLin->windowTitle()));
    QPushButton *save = w->m_pKatLin->findChild<QPushButton *>("SaveButton");
    QVERIFY(save && !save->isEnabled());
    QVERIFY(save->toolTip().startsWith("Только просмотр: "));
    save->setEnabled(true);  // the window's own rules cannot enable it
    QVERIFY(!save->isEnabled());
    {
        SchemeObject o;
        o.keys = QStringList{"1", "1", "1", "1"};
        o.unom = 10;
        o.names = QStringList{"РЭС", "ПС", "Фидер"};
        CGraph_DMS editor(o);
        QCoreApplication::processEvents();
        QVERIFY2(editor.windowTitle().endsWith(" — только просмотр"),
                 qPrintable(editor.windowTitle()));
        QVERIFY(!editor.SaveXmLButton->isEnabled());
    }
    delete w->m_pKatLin;
    env.ui.clear();
    // and each of them, called all the same, refuses saying why
    QStringList titles;
    for (const char *slot : {"slot_SaveTools"})
        QVERIFY(QMetaObject::invokeMethod(w.get(), slot));
    for (const char *slot : {"slot_addObj", "slot_addLowObj", "slot_copyObj", "slot_InsertObj",
                             "slot_ChangeObj", "slot_delObj", "slot_SortObj"}) {
        QVERIFY(QMetaObject::invokeMethod(tree, slot));
        titles << (env.ui.events.isEmpty() ? QString() : env.ui.events.last().title);
    }
    for (const char *slot : {"slot_SaveModel", "slot_LoadModel", "slot_SaveModelA",
                             "slot_LoadModelA", "slot_DelModel", "slot_Import10"}) {
        QVERIFY(QMetaObject::invokeMethod(w.get(), slot));
        titles << (env.ui.events.isEmpty() ? QString() : env.ui.events.last().title);
    }
    // every command told, the copy too (it writes nothing)
    QCOMPARE(titles, QStringList({"Добавление", "Добавление", "Информация", "Вставка", "Перенос",
                                  "Удаление", "Сортировка", "Сохранение модели сети",
                                  "Загрузка новой модели сети", "Сохранение архива потерь",
                                  "Загрузка нового архива потерь", "Удаление файлов",
                                  "Добавление данных"}));
    {
        // a calculation writes pages, results and write-backs: refused first
        FakeTree host;
        NPES = NRES = "1";
        auto *res = new CDlgRES("1,1", &host);
        QVERIFY(!res->CalcRES->isEnabled());
        QMetaObject::invokeMethod(res, "slot_CalcRES");  // called all the same
        delete res;
    }
    // the writers themselves refuse, whoever calls them
    TableRows fider = ReadShablonXML("fider", attrFid, "FIDER");
    TrackedRows rows(TableShape::fider());
    rows.load({fider[0]});
    rows.rows()[0][attrFid.indexOf("enerp")] = "999";
    QCOMPARE(rows.save().outcome, SaveOutcome::Failed);
    fider[0][4] = "другое имя";
    QVERIFY(!saveShablonXML("fider", attrFid, "FIDER", "net10_fider", fider));
    NPES = NRES = NZP = "1";
    InsertObj({"1", "1", "1", "1"});
    CreateNet(env.path("net/copy.xml"));
    QString error;
    QVERIFY(!writeFileAtomic(env.path("html/page.html"), "x", QString(), &error));
    QVERIFY2(error.contains("занимает другая копия программы (компьютер " + hostName()
                            + ", процесс 4242"),
             qPrintable(error));
    QCOMPARE(writeFilesAtomic({{env.path("a.xml"), "a", QString(), {}, {}}}, nullptr, &error),
             CommitResult::NotWritten);
    QVERIFY(error.contains("только для просмотра"));
    // a file outside the working directory is not its holder's
    QTemporaryDir elsewhere;
    QVERIFY(writeFileAtomic(elsewhere.path() + "/out.txt", "x"));

    for (const UiRecorder::Event &e : env.ui.events) {
        // the copy, and what a refused paste says after the refusal
        if (e.kind != "notice" || e.text.endsWith("скопирован")
            || e.text.endsWith("Модель не изменена"))
            continue;
        QVERIFY2(e.text.contains("занимает другая копия программы") && e.text.contains("4242"),
                 qPrintable(e.text));
        for (const QString &s : kSuccesses)
            QVERIFY2(!e.text.contains(s), qPrintable(e.text));
    }
    // refused before any question; only the copy (which writes nothing) asks
    QCOMPARE(env.ui.count("ask"), 1);
    QVERIFY(env.ui.texts("ask").first().startsWith("Сделать копию"));
    w.reset();
    releaseWorkingDirectory();
    const QStringList changed = differences(before, snapshot(env.path()));
    QVERIFY2(changed.isEmpty(), qPrintable(changed.join(", ")));
}

void TstWorkDirLock::heldFolderLeft()
{
    // "Выход": nothing is read or made, not even the folders
    TestEnv env;
    env.copyDemo();
    const ForeignHolder holder(env.path(), hostName(), 4242, true);
    const auto before = snapshot(env.path());
    env.ui.choices = {1};
    auto w = startWindow();
    QVERIFY(w->startRefused());
    QCOMPARE(env.ui.count("choose"), 1);
    QCOMPARE(env.ui.count("notice"), 0);
    w.reset();
    QCOMPARE(differences(before, snapshot(env.path())), QStringList());
}

void TstWorkDirLock::otherHostAsks_data()
{
    QTest::addColumn<int>("answer");
    QTest::newRow("Только просмотр") << 0;
    QTest::newRow("Занять папку") << 1;
    QTest::newRow("Выход") << 2;
}

void TstWorkDirLock::otherHostAsks()
{
    // a lock file naming a copy on another host: its OS lock may be out of
    // this host's sight, so the user judges whether that copy still runs
    QFETCH(int, answer);
    TestEnv env;
    env.copyDemo();
    const ForeignHolder holder(env.path(), "другой-компьютер", 77, false);
    const QByteArray named = env.readFile(".lorva-workdir.lock");
    env.ui.choices = {answer};
    auto w = startWindow();
    QCOMPARE(env.ui.count("choose"), 1);
    const QString question = env.ui.texts("choose").first();
    QVERIFY2(question.contains("на другом компьютере (компьютер другой-компьютер, процесс 77")
                 && question.endsWith("[Только просмотр|Занять папку|Выход]"),
             qPrintable(question));
    QCOMPARE(w->startRefused(), answer == 2);
    QCOMPARE(workingDirectoryReadOnly(), answer == 0);
    if (answer == 1) {
        // taken over: the file names this process
        QVERIFY(lockFile(env).contains("pid=" + QString::number(::getpid()) + "\n"));
        QVERIFY(!w->windowTitle().contains("только просмотр"));
    } else {
        // the other host's copy stays named
        QCOMPARE(env.readFile(".lorva-workdir.lock"), named);
    }
    if (answer == 0) {
        QVERIFY(w->windowTitle().endsWith("только просмотр"));
        QVERIFY(!saveShablonXML("pes", attrPES, "PES", "net10_PES",
                                ReadShablonXML("pes", attrPES, "PES")));
        QVERIFY(env.ui.has("notice", "компьютер другой-компьютер"));
    }
    w.reset();
    releaseWorkingDirectory();
    if (answer != 1)
        QCOMPARE(env.readFile(".lorva-workdir.lock"), named);
}

void TstWorkDirLock::deadHolderOfThisHostTakenOver()
{
    // a copy of this host that ended without letting go (a crash): no OS lock
    // is left, so the folder is taken without a question
    TestEnv env;
    env.copyDemo();
    { const ForeignHolder holder(env.path(), hostName(), 4242, false); }
    auto w = startWindow();
    QVERIFY(!w->startRefused());
    QVERIFY(!workingDirectoryReadOnly());
    QCOMPARE(env.ui.count("choose"), 0);
    QVERIFY(lockFile(env).contains("pid=" + QString::number(::getpid()) + "\n"));
}

void TstWorkDirLock::sameHostNameOtherMachineAsks()
{
    // a copy of a machine with our host name but another machine id is not
    // ours: its lock may be out of sight, so it is not taken without asking
    bool hasId = false;
    for (const char *path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile f(path);
        hasId = hasId || (f.open(QIODevice::ReadOnly) && !f.readAll().trimmed().isEmpty());
    }
    if (!hasId)
        QSKIP("this machine has no machine id: machines are told apart by host name only");
    TestEnv env;
    env.copyDemo();
    const ForeignHolder holder(env.path(), hostName(), 77, false, "0123456789abcdef0123456789abcdef");
    env.ui.choices = {0};
    auto w = startWindow();
    QCOMPARE(env.ui.count("choose"), 1);
    const QString question = env.ui.texts("choose").first();
    QVERIFY2(question.contains("на другом компьютере") && question.contains("с тем же именем"),
             qPrintable(question));
    QVERIFY(workingDirectoryReadOnly());
    // the lock file names the machine, not only the host
    w.reset();
    releaseWorkingDirectory();
    TestEnv other;
    other.copyDemo();
    auto mine = startWindow();
    QFile id("/etc/machine-id");
    if (id.open(QIODevice::ReadOnly))
        QVERIFY(lockFile(other).contains("machine=" + QString::fromLatin1(id.readAll().trimmed())));
}

void TstWorkDirLock::lostLockTakenAgainOrReadOnly()
{
    // the holder checks its lock before every write: removed, it is taken
    // again and the save goes on; a link in its place cannot be locked, so
    // the write is refused and the copy turns read-only
    TestEnv env;
    env.copyDemo();
    auto w = startWindow();
    QVERIFY(!workingDirectoryReadOnly());
    const QString lock = workDirLockPath(env.path());
    const int enerp = attrFid.indexOf("enerp");
    auto saveOne = [&] {
        const TableRows fider = ReadShablonXML("fider", attrFid, "FIDER");
        TrackedRows rows(TableShape::fider());
        rows.load({fider[0]});
        rows.rows()[0][enerp] = QString::number(fider[0][enerp].toLongLong() + 1);
        return rows.save().outcome;
    };
    QVERIFY(QFile::remove(lock));
    QCOMPARE(saveOne(), SaveOutcome::Saved);
    QVERIFY2(lockFile(env).contains("pid=" + QString::number(::getpid()) + "\n"),
             qPrintable(lockFile(env)));
    const int fd = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), -1);  // held again
    ::close(fd);
    // permissions taken away by their owner come back at the next write
    QVERIFY(::chmod(QFile::encodeName(lock).constData(), 0) == 0);
    QCOMPARE(saveOne(), SaveOutcome::Saved);
    QVERIFY(QFileInfo(lock).permissions() & QFileDevice::ReadOther);
    QCOMPARE(env.ui.count("notice"), 0);
    env.ui.clear();

    QVERIFY(QFile::remove(lock));
    QVERIFY(::symlink("pes.xml", QFile::encodeName(lock).constData()) == 0);
    const QByteArray fider = env.readFile("fider.xml");
    QCOMPARE(saveOne(), SaveOutcome::Failed);
    QCOMPARE(env.readFile("fider.xml"), fider);
    QVERIFY(workingDirectoryReadOnly());
    QVERIFY2(env.ui.has("notice", "удален или заменен") && env.ui.has("notice", "ссылка"),
             qPrintable(env.ui.texts("notice").join("\n")));
    QCoreApplication::processEvents();
    QVERIFY2(w->windowTitle().endsWith("только просмотр"), qPrintable(w->windowTitle()));
    // every later command is refused before it starts
    env.ui.clear();
    QVERIFY(!w->ui->SaveToolButt->isEnabled());
    QVERIFY(QMetaObject::invokeMethod(w.get(), "slot_SaveTools"));
    QCOMPARE(env.ui.count("notice"), 1);
    QVERIFY(env.ui.texts("notice").first().contains("ссылка"));
}

void TstWorkDirLock::folderWithoutWriteAccess()
{
    // a folder the user cannot write: said once at the start, then each
    // command gives one box with the reason
    TestEnv env;
    env.copyDemo();
    for (const char *sub : {"net", "html", "arxives"})
        QDir().mkpath(env.path(sub));
    const auto before = snapshot(env.path());
    QFile::setPermissions(env.path(), QFile::ReadOwner | QFile::ExeOwner);
    {
        ObeyFilePermissions obey;
        env.ui.defaultAnswer = false;
        auto w = startWindow();
        QVERIFY(!w->startRefused());
        QVERIFY(workingDirectoryReadOnly());
        QCOMPARE(env.ui.count("choose"), 0);
        QCOMPARE(env.ui.count("notice"), 1);
        QVERIFY2(env.ui.has("notice", "открыта только для чтения: нет права записи"),
                 qPrintable(env.ui.texts("notice").join("\n")));
        QVERIFY(w->windowTitle().endsWith("только просмотр"));
        CTreeLorva10 *tree = w->m_pTree;
        const QModelIndex district = tree->itemModel()->index(0, 0, tree->itemModel()->index(0, 0));
        tree->TreeView->setCurrentIndex(district);
        FakeTree host;
        NPES = NRES = "1";
        auto *res = new CDlgRES("1,1", &host);
        QCoreApplication::processEvents();
        // the commands that write are disabled, saying why
        for (QPushButton *b : {w->ui->SaveToolButt, w->ui->Model_Save, w->ui->Model_Load_A,
                               tree->AddButton, tree->SortButton, res->SaveButton, res->CalcRES}) {
            QVERIFY2(!b->isEnabled() && b->toolTip().contains("нет права записи"),
                     qPrintable(b->objectName() + ": " + b->toolTip()));
        }
        QVERIFY(res->windowTitle().endsWith("только просмотр"));
        // called all the same (and the calculation, which writes its pages),
        // each gives one box with the reason
        QList<std::function<void()>> commands{
            [&] { QMetaObject::invokeMethod(w.get(), "slot_SaveTools"); },
            [&] { QMetaObject::invokeMethod(w.get(), "slot_SaveModel"); },
            [&] { QMetaObject::invokeMethod(tree, "slot_addObj"); },
            [&] { QMetaObject::invokeMethod(res, "slot_CalcRES"); }};
        for (const auto &command : commands) {
            env.ui.clear();
            command();
            QCOMPARE(env.ui.count("notice"), 1);
            const UiRecorder::Event e = env.ui.events.last();
            QVERIFY2(e.text.contains("нет права записи") && e.title != "Некорректное имя файла",
                     qPrintable(e.title + ": " + e.text));
        }
        delete res;
        // a sections table edited and closed with "Сохранить": one box with
        // the reason, before the topology check writes its log or asks
        NPES = NRES = NZP = NFID = "1";
        UNOM = 10;
        auto *sections = new CDlgTblUchFID(nullptr);
        sections->show();
        QVERIFY(sections->windowTitle().endsWith("только просмотр"));
        QVERIFY(!sections->SaveButton->isEnabled());
        // no row is added or deleted; a cell edited all the same is kept
        QVERIFY(!sections->AddButton->isEnabled() && !sections->DelButton->isEnabled());
        sections->tableWgt->item(0, 4)->setText("правка");
        QVERIFY(sections->hasUnsavedChanges());
        env.ui.clear();
        env.ui.unsavedAnswers = {UnsavedAnswer::Save};
        QVERIFY(!sections->close());
        QCOMPARE(env.ui.count("unsaved"), 1);
        QCOMPARE(env.ui.count("notice"), 1);
        QVERIFY2(env.ui.has("notice", "нет права записи"),
                 qPrintable(env.ui.texts("notice").join("\n")));
        QCOMPARE(env.ui.count("ask") + env.ui.count("viewer"), 0);
        QVERIFY(sections->isVisible() && sections->hasUnsavedChanges());
        env.ui.unsavedAnswers = {UnsavedAnswer::Discard};
        QVERIFY(sections->close());
        delete sections;
    }
    QFile::setPermissions(env.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    releaseWorkingDirectory();
    QCOMPARE(differences(before, snapshot(env.path())), QStringList());
}

void TstWorkDirLock::secondCopyReadOnly()
{
    TestEnv env;
    env.copyDemo();
    QDir().mkpath(env.path("html"));
    QDir().mkpath(env.path("net"));
    CreateNet(env.path("net/model.xml"));
    QDir().mkpath(env.path("arxives"));
    env.writeFile("arxives/arx_2025", env.readFile("arxiv10.xml"));

    Child first;
    first.start(env.path(), -1, {"hold"});
    QVERIFY2(first.waitFor("state"), qPrintable(first.text()));
    QCOMPARE(first.lines.last(), QString("state writer"));
    QCOMPARE(first.count("choose"), 0);
    const auto before = snapshot(env.path());

    // the second copy: told who holds the folder, it only looks
    Child second;
    second.start(env.path(), 0, {"writes"});
    QVERIFY(second.finish());
    QCOMPARE(second.process.exitCode(), 0);
    const QString out = second.text();
    QCOMPARE(second.count("choose"), 1);
    QVERIFY2(second.has("процесс " + QString::number(first.pid))
                 && second.has("компьютер " + hostName()),
             qPrintable(out));
    QVERIFY2(second.has("state readonly"), qPrintable(out));
    QVERIFY2(second.has("только просмотр"), qPrintable(out));
    for (const QString &s : kSuccesses)
        QVERIFY2(!second.has(s), qPrintable(out));
    // every write it tried was refused with the reason
    int refusals = 0;
    for (const QString &l : second.lines)
        if (l.startsWith("notice "))
            refusals += l.contains("занимает другая копия программы");
    QVERIFY2(refusals >= 16, qPrintable(out.right(1000)));
    QCOMPARE(differences(before, snapshot(env.path())), QStringList());

    // "Выход" leaves at once
    Child third;
    third.start(env.path(), 1, {"writes"});
    QVERIFY(third.finish());
    QVERIFY2(third.has("state exit") && !third.has("notice"), qPrintable(third.text()));
    QCOMPARE(differences(before, snapshot(env.path())), QStringList());

    // the holder ends: the folder is free again
    first.process.write("quit\n");
    QVERIFY(first.finish());
    QCOMPARE(first.process.exitCode(), 0);
    QCOMPARE(lockFile(env), QString());
    Child fourth;
    fourth.start(env.path(), 0, {"hold"});
    QVERIFY(fourth.waitFor("state"));
    QCOMPARE(fourth.lines.last(), QString("state writer"));
    fourth.process.write("quit\n");
    QVERIFY(fourth.finish());
}

void TstWorkDirLock::crashedCopyTakenOver()
{
    TestEnv env;
    env.copyDemo();
    Child crashed;
    crashed.start(env.path(), -1, {"crash"});
    QVERIFY(crashed.finish());
    QCOMPARE(crashed.process.exitStatus(), QProcess::CrashExit);
    QVERIFY(crashed.has("state writer"));
    const QString left = lockFile(env);
    QVERIFY2(left.contains("pid=" + QString::number(crashed.pid) + "\n"),
             qPrintable(left));

    // the next copy takes the folder without asking
    Child next;
    next.start(env.path(), 1, {"hold"});
    QVERIFY2(next.waitFor("state"), qPrintable(next.text()));
    QCOMPARE(next.lines.last(), QString("state writer"));
    QCOMPARE(next.count("choose"), 0);
    QVERIFY(lockFile(env).contains("pid=" + QString::number(next.pid) + "\n"));
    next.process.write("quit\n");
    QVERIFY(next.finish());
}

namespace {

// Runs the event loop until the recorder was asked something or ms passed.
bool waitForQuestion(const TestEnv &env, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (env.ui.count("choose") == 0 && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        QThread::msleep(20);
    }
    return env.ui.count("choose") > 0;
}

// Runs the event loop for ms (the read-only copy looks at its holder meanwhile).
void spin(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        QThread::msleep(20);
    }
}

// A copy holding the folder (workdir_child) and this process's main window
// beside it, read-only; choices: the answers to its questions.
std::unique_ptr<Lorva10> startBesideHolder(TestEnv &env, Child &holder, const QList<int> &choices)
{
    holder.start(env.path(), -1, {"hold"});
    if (!holder.waitFor("state writer"))
        return nullptr;
    env.ui.choices = choices;
    auto w = startWindow();
    return workingDirectoryHeldElsewhere() ? std::move(w) : nullptr;
}

} // namespace

void TstWorkDirLock::holderGoneTakenOver()
{
    // a read-only copy whose holder is killed: it says so, takes the folder
    // over through its lock when the user says so, and every window reads
    // its rows again and may write
    TestEnv env;
    env.copyDemo();
    env.ui.defaultAnswer = false;
    Child holder;
    // "Только просмотр", later "Занять папку"
    const auto w = startBesideHolder(env, holder, {0, 0});
    QVERIFY2(w, qPrintable(holder.text()));
    FakeTree tree;
    NPES = "1";
    NRES = "1";
    QPointer<CDlgRES> district = new CDlgRES("1,1", &tree, &tree);
    QVERIFY(!district->SaveButton->isEnabled());
    QVERIFY(district->SaveButton->toolTip().contains("процесс " + QString::number(holder.pid)));
    district->VvodRES->click();
    QPointer<CDlgVvodRES> entry = qobject_cast<CDlgVvodRES *>(district->m_pVvodRES.data());
    QVERIFY(entry && !entry->SaveButt->isEnabled());
    const int centres = entry->modelZP()->rowCount();
    // what the holder saved before it was killed
    QByteArray res = env.readFile("res.xml");
    res.replace("dnres=\"РЭС-1\"", "dnres=\"РЭС-1 новый\"");
    env.writeFile("res.xml", res);
    ::kill(pid_t(holder.pid), SIGKILL);
    QVERIFY(holder.finish());
    env.ui.clear();

    QVERIFY(waitForQuestion(env));
    const QString question = env.ui.texts("choose").first();
    QVERIFY2(question.startsWith("Копия программы, которая занимала рабочую папку "
                                 + QDir::toNativeSeparators(env.path()))
                 && question.contains("процесс " + QString::number(holder.pid) + ",")
                 && question.contains(", закрыта: папку больше никто не занимает")
                 && question.endsWith("[Занять папку|Только просмотр]"),
             qPrintable(question));
    // taken through the same lock
    QVERIFY(!workingDirectoryReadOnly());
    QVERIFY(lockFile(env).contains("pid=" + QString::number(QCoreApplication::applicationPid())
                                   + "\n"));
    QVERIFY(env.ui.has("notice", "Эта копия программы заняла рабочую папку"));
    QCOMPARE(w->windowTitle(), QString::fromUtf8(kProgramCaption));
    QVERIFY(w->ui->SaveToolButt->isEnabled() && w->ui->Model_Save->isEnabled());
    QCOMPARE(w->ui->Model_Add->toolTip(),
             QString("Добавить данные в модель сети из других моделей  (должны лежать в папке net)"));
    // the district window: its row read again, its save offered and working
    QVERIFY(district);
    QVERIFY2(!district->windowTitle().contains("только просмотр"),
             qPrintable(district->windowTitle()));
    QCOMPARE(district->DnRES->text(), QString("РЭС-1 новый"));
    QVERIFY(district->SaveButton->isEnabled());
    QVERIFY(!district->SaveButton->toolTip().startsWith("Только просмотр"));
    QVERIFY(district->CalcRES->isEnabled());
    // the district's data entry: its rows read again, in new models
    QVERIFY(entry);
    QCOMPARE(entry->modelZP()->rowCount(), centres);
    QVERIFY(centres > 0);
    QVERIFY(entry->SaveButt->isEnabled());
    district->DnRES->setText("РЭС-1 после");
    env.ui.clear();
    district->SaveButton->click();
    QVERIFY2(env.ui.has("notice", "Данные сохранены"), qPrintable(env.ui.texts("notice").join("\n")));
    QVERIFY(env.readFile("res.xml").contains("dnres=\"РЭС-1 после\""));

    // a copy started now finds this one holding the folder
    Child next;
    next.start(env.path(), 0, {"hold"});
    QVERIFY2(next.waitFor("state"), qPrintable(next.text()));
    QCOMPARE(next.lines.last(), QString("state readonly"));
    next.process.write("quit\n");
    QVERIFY(next.finish());
    delete district.data();
}

void TstWorkDirLock::holderGoneStayingReadOnly()
{
    // the user stays read-only: the tool tips no longer name the copy that
    // ended; a copy that takes the folder later is named, and when it ends
    // nobody is
    TestEnv env;
    env.copyDemo();
    Child holder;
    // "Только просмотр" at start and when it has gone
    const auto w = startBesideHolder(env, holder, {0, 1});
    QVERIFY2(w, qPrintable(holder.text()));
    const QString dead = "процесс " + QString::number(holder.pid);
    QVERIFY(w->ui->Model_Save->toolTip().contains(dead));
    env.ui.clear();
    ::kill(pid_t(holder.pid), SIGKILL);
    QVERIFY(holder.finish());
    QVERIFY(waitForQuestion(env));
    QVERIFY(workingDirectoryReadOnly());
    QVERIFY(!w->ui->Model_Save->isEnabled());
    QVERIFY2(!w->ui->Model_Save->toolTip().contains(dead)
                 && w->ui->Model_Save->toolTip().contains("не занимает ни одна копия программы"),
             qPrintable(w->ui->Model_Save->toolTip()));
    QVERIFY(w->windowTitle().endsWith("только просмотр"));

    // another copy takes the folder: named from its next look on
    Child other;
    other.start(env.path(), -1, {"hold"});
    QVERIFY2(other.waitFor("state writer"), qPrintable(other.text()));
    spin(3000);
    QVERIFY2(w->ui->Model_Save->toolTip().contains("процесс " + QString::number(other.pid)),
             qPrintable(w->ui->Model_Save->toolTip()));
    // it ends: nobody named, nothing asked again
    other.process.write("quit\n");
    QVERIFY(other.finish());
    spin(3000);
    QCOMPARE(env.ui.count("choose"), 1);
    QVERIFY2(w->ui->Model_Save->toolTip().contains("не занимает ни одна копия программы"),
             qPrintable(w->ui->Model_Save->toolTip()));
    QVERIFY(workingDirectoryReadOnly());
}

void TstWorkDirLock::concurrentSavesLoseNothing()
{
    // two copies started at once, each saving the energy of its own feeder
    // over and over: every save reported as saved stays in the file
    TestEnv env;
    env.copyDemo();
    const int enerp = attrFid.indexOf("enerp");
    const TableRows initial = ReadShablonXML("fider", attrFid, "FIDER");
    const int saves = 80;
    Child a, b;
    a.start(env.path(), 0, {"saves", QString::number(saves), "0"});
    b.start(env.path(), 0, {"saves", QString::number(saves), "1"});
    QVERIFY2(a.waitFor("ready"), qPrintable(a.text()));
    QVERIFY2(b.waitFor("ready"), qPrintable(b.text()));
    QVERIFY(runTogether(a, b));
    QVERIFY(a.has("done") && b.has("done"));
    const TableRows now = ReadShablonXML("fider", attrFid, "FIDER");
    QCOMPARE(now[0][enerp].toLongLong(), initial[0][enerp].toLongLong() + a.count("saved"));
    QCOMPARE(now[1][enerp].toLongLong(), initial[1][enerp].toLongLong() + b.count("saved"));
    // one wrote, the other only looked and was told each time
    QCOMPARE(a.count("saved") + b.count("saved"), saves);
    Child &viewer = a.count("saved") == 0 ? a : b;
    QVERIFY(viewer.has("state readonly"));
    QCOMPARE(viewer.count("refused"), saves);
    qInfo("saves: %d and %d reported saved, %d and %d refused, 0 lost",
          int(a.count("saved")), int(b.count("saved")), int(a.count("refused")),
          int(b.count("refused")));
}

void TstWorkDirLock::tamperedLockLosesNoSave_data()
{
    // what is done to the lock file while copy A holds the folder, before
    // copy B starts; who may write then
    QTest::addColumn<QString>("tamper");
    QTest::addColumn<QString>("writer");  // "A", "B" or "none"
    QTest::newRow("deleted") << "delete" << "B";
    QTest::newRow("renamed over") << "rename" << "B";
    QTest::newRow("dangling link") << "dangling" << "none";
    QTest::newRow("link to a data file") << "link" << "none";
    QTest::newRow("hard link to a data file") << "hardlink" << "none";
    QTest::newRow("directory") << "directory" << "none";
    QTest::newRow("umask 077, group folder") << "umask" << "A";
    QTest::newRow("mode 000") << "mode000" << "A";
}

void TstWorkDirLock::tamperedLockLosesNoSave()
{
    // two copies saving at once, the lock file tampered with: a copy that
    // cannot hold the lock writes nothing, so no save reported as saved is
    // lost
    QFETCH(QString, tamper);
    QFETCH(QString, writer);
    const bool twoUsers = tamper == "umask" || tamper == "mode000";
    if (twoUsers && ::geteuid() != 0)
        QSKIP("needs root to start a copy as another user");
    TestEnv env;
    env.copyDemo();
    const uint nogroup = 65534, nobody = 65534;
    if (twoUsers) {
        // a folder of a group: 2775, files 664 of the group
        QDirIterator it(env.path(), QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        QStringList paths{env.path()};
        while (it.hasNext())
            paths << it.next();
        for (const QString &p : paths) {
            const QByteArray n = QFile::encodeName(p);
            QVERIFY(::chown(n.constData(), 0, nogroup) == 0);
            QVERIFY(::chmod(n.constData(), QFileInfo(p).isDir() ? 02775 : 0664) == 0);
        }
    }
    const QString lock = workDirLockPath(env.path());
    const QByteArray lockName = QFile::encodeName(lock);
    const int enerp = attrFid.indexOf("enerp");
    const TableRows initial = ReadShablonXML("fider", attrFid, "FIDER");
    const QByteArray pes = env.readFile("pes.xml");
    const QByteArray sections = env.readFile("uch_fid.xml");
    const int saves = 40;

    Child a, b;
    if (tamper == "umask")
        a.withUmask("077");
    a.start(env.path(), 0, {"saves", QString::number(saves), "0"});
    QVERIFY2(a.waitFor("ready"), qPrintable(a.text()));
    QVERIFY(a.has("state writer"));

    if (tamper == "delete") {
        QVERIFY(QFile::remove(lock));
    } else if (tamper == "rename") {
        env.writeFile("other.txt", "другой файл\n");
        QVERIFY(::rename(QFile::encodeName(env.path("other.txt")).constData(), lockName.constData()) == 0);
    } else if (tamper == "dangling" || tamper == "link") {
        QVERIFY(QFile::remove(lock));
        QVERIFY(::symlink(tamper == "link" ? "pes.xml" : "nowhere", lockName.constData()) == 0);
    } else if (tamper == "hardlink") {
        // ln -f uch_fid.xml .lorva-workdir.lock
        const QByteArray staged = lockName + ".new";
        QVERIFY(::link(QFile::encodeName(env.path("uch_fid.xml")).constData(), staged.constData()) == 0);
        QVERIFY(::rename(staged.constData(), lockName.constData()) == 0);
    } else if (tamper == "directory") {
        QVERIFY(QFile::remove(lock));
        QVERIFY(QDir().mkdir(lock));
    } else if (tamper == "mode000") {
        QVERIFY(::chmod(lockName.constData(), 0) == 0);
    }
    if (twoUsers)
        b.runAs(nobody, nogroup, "002");
    b.start(env.path(), 0, {"saves", QString::number(saves), "1"});
    QVERIFY2(b.waitFor("ready"), qPrintable(b.text()));
    QVERIFY(runTogether(a, b));
    QVERIFY2(a.has("done") && b.has("done"), qPrintable(a.text() + "\n" + b.text()));

    const TableRows now = ReadShablonXML("fider", attrFid, "FIDER");
    const int savedA = a.count("saved"), savedB = b.count("saved");
    const int lost = savedA - int(now[0][enerp].toLongLong() - initial[0][enerp].toLongLong())
                     + savedB - int(now[1][enerp].toLongLong() - initial[1][enerp].toLongLong());
    qInfo("%s: %d and %d reported saved, %d lost; uch_fid.xml %d bytes before, %d after",
          qPrintable(tamper), savedA, savedB, lost, int(sections.size()),
          int(env.readFile("uch_fid.xml").size()));
    QCOMPARE(lost, 0);
    QCOMPARE(savedA, writer == "A" ? saves : 0);
    QCOMPARE(savedB, writer == "B" ? saves : 0);
    // a copy that may not write says why, each time
    for (Child *c : {&a, &b}) {
        if (c->count("saved") != 0)
            continue;
        QCOMPARE(c->count("refused"), saves);
        QVERIFY2(c->has("notice ") && c->has("только для просмотра"),
                 qPrintable(c->text().right(1500)));
    }
    if (tamper == "dangling" || tamper == "link" || tamper == "directory" || tamper == "hardlink")
        QVERIFY2(b.has(tamper == "directory" ? "папка" : tamper == "hardlink" ? "другие имена" : "ссылка"),
                 qPrintable(b.text()));
    if (tamper == "mode000")
        QVERIFY2(b.has("права доступа"), qPrintable(b.text()));
    // the link's target is nobody's lock
    QCOMPARE(env.readFile("pes.xml"), pes);
    QCOMPARE(env.readFile("uch_fid.xml"), sections);
    if (tamper == "umask") {
        // made for every user who may write the folder, whatever the umask
        QFileInfo info(lock);
        QVERIFY(info.permissions() & QFileDevice::ReadGroup);
        QVERIFY(info.permissions() & QFileDevice::WriteGroup);
    }
}

void TstWorkDirLock::questionBoxOfOwnAnswers()
{
    // the real box: the answers as buttons in their order, the first the
    // default, Escape the last
    GuiUiHandler gui;
    UiHandler *old = setUiHandler(&gui);
    const QStringList answers{"Только просмотр", "Занять папку", "Выход"};
    for (int press = -1; press < answers.size(); ++press) {
        QStringList shown;
        bool defaultFirst = false;
        QTimer::singleShot(0, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            for (QAbstractButton *b : box->buttons())
                shown << b->text();
            defaultFirst = box->defaultButton() && box->defaultButton()->text() == answers[0];
            if (press < 0)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->buttons()[press]->click();
        });
        const int answer = AskChoice("Папка занята", "Рабочая папка занята", answers);
        QCOMPARE(shown, answers);
        QVERIFY(defaultFirst);
        QCOMPARE(answer, press < 0 ? 2 : press);
    }
    setUiHandler(old);
}

namespace {

// The folder and everything in it as an administrator sets up a folder of a
// group: the group's, folders 2775, files 664.
bool shareWithGroup(const QString &folder, uint group)
{
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QStringList paths{folder};
    while (it.hasNext())
        paths << it.next();
    for (const QString &p : paths) {
        const QByteArray n = QFile::encodeName(p);
        if (::chown(n.constData(), 0, gid_t(group)) != 0
            || ::chmod(n.constData(), QFileInfo(p).isDir() ? 02775 : 0664) != 0)
            return false;
    }
    return true;
}

// Files and folders below folder owned by uid that the folder's group could
// not read and replace: "name mode".
QStringList notTheGroups(const QString &folder, uint uid, uint group)
{
    QStringList out;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System
                                | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        struct stat st;
        if (::lstat(QFile::encodeName(p).constData(), &st) != 0 || st.st_uid != uid)
            continue;
        const mode_t need = S_ISDIR(st.st_mode) ? 0770 : 0660;
        if ((st.st_mode & need) != need || st.st_gid != gid_t(group))
            out << QDir(folder).relativeFilePath(p) + " " + QString::number(st.st_mode & 07777, 8)
                       + " gid " + QString::number(st.st_gid);
    }
    return out;
}

// The lines of a child that say a write failed.
QStringList failures(const Child &c)
{
    QStringList out;
    for (const QString &l : c.lines)
        if (l == "refused"
            || (l.startsWith("notice ")
                && (l.contains("Невозможно") || l.contains("нет прав") || l.contains("не сохран")
                    || l.contains("нельзя") || l.contains("Ошибка"))))
            out << l;
    return out;
}
} // namespace

void TstWorkDirLock::lockFileOfSeveralNames()
{
    // A hard link at the lock's name is no lock file of this folder: a data
    // file linked there, or the lock of the folder a "cp -al" copied. The
    // copy refuses it as it refuses a link, and leaves the file as it is.
    TestEnv env;
    env.copyDemo();
    const QByteArray sections = env.readFile("uch_fid.xml");
    const QByteArray lockName = QFile::encodeName(workDirLockPath(env.path()));
    QVERIFY(::link(QFile::encodeName(env.path("uch_fid.xml")).constData(), lockName.constData()) == 0);
    Child c;
    c.start(env.path(), 0, {"saves", "3", "1"});
    QVERIFY2(c.waitFor("ready"), qPrintable(c.text()));
    c.process.write("go\n");
    QVERIFY(c.finish());
    qInfo("ln uch_fid.xml .lorva-workdir.lock, a start, 3 saves: uch_fid.xml %d bytes before, %d "
          "after; %d saved",
          int(sections.size()), int(env.readFile("uch_fid.xml").size()), int(c.count("saved")));
    QCOMPARE(env.readFile("uch_fid.xml"), sections);
    QVERIFY2(c.has("state readonly") && c.has("другие имена"), qPrintable(c.text()));
    QCOMPARE(c.count("saved"), 0);
}

void TstWorkDirLock::folderCopiedWithHardLinks()
{
    // cp -al work work2 while a copy holds work: a copy started in work2 is
    // not told that the copy in work holds it, and the copy in work goes on
    TestEnv work;
    work.copyDemo();
    Child a;
    a.start(work.path(), -1, {"saves", "3", "0"});
    QVERIFY2(a.waitFor("ready"), qPrintable(a.text()));
    QVERIFY(a.has("state writer"));
    QTemporaryDir parent;
    const QString work2 = parent.path() + "/work2";
    QCOMPARE(QProcess::execute("cp", {"-al", work.path(), work2}), 0);
    Child b;
    b.start(work2, 0, {"saves", "3", "1"});
    QVERIFY2(b.waitFor("ready"), qPrintable(b.text()));
    b.process.write("go\n");
    QVERIFY(b.finish());
    QVERIFY2(!b.has("процесс " + QString::number(a.pid)) && !b.has("занимает"),
             qPrintable(b.text()));
    QVERIFY2(b.has("state readonly") && b.has("другие имена"), qPrintable(b.text()));
    QCOMPARE(b.count("saved"), 0);
    // the copy in work goes on writing there
    a.process.write("go\n");
    QVERIFY(a.finish());
    QCOMPARE(a.count("saved"), 3);
}

void TstWorkDirLock::lockReasonsSayWhatIsThere_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("socket") << "socket" << "сокет";
    QTest::newRow("fifo") << "fifo" << "именованный канал";
    QTest::newRow("folder") << "folder" << "папка";
    QTest::newRow("link") << "link" << "ссылка";
    QTest::newRow("hard link") << "hardlink" << "другие имена";
}

void TstWorkDirLock::lockReasonsSayWhatIsThere()
{
    // what stands at the lock's name instead of a lock file is named, in
    // Russian, and left as it is
    QFETCH(QString, kind);
    QFETCH(QString, said);
    TestEnv env;
    env.copyDemo();
    const QString lock = workDirLockPath(env.path());
    const QByteArray name = QFile::encodeName(lock);
    std::unique_ptr<BoundSocket> socket;
    if (kind == "socket") {
        socket.reset(new BoundSocket(lock));
        QVERIFY(socket->fd >= 0);
    } else if (kind == "fifo") {
        QVERIFY(::mkfifo(name.constData(), 0644) == 0);
    } else if (kind == "folder") {
        QVERIFY(QDir().mkdir(lock));
    } else if (kind == "link") {
        QVERIFY(::symlink("pes.xml", name.constData()) == 0);
    } else {
        QVERIFY(::link(QFile::encodeName(env.path("pes.xml")).constData(), name.constData()) == 0);
    }
    const QByteArray pes = env.readFile("pes.xml");
    WorkDirHolder holder;
    QString why;
    QCOMPARE(lockWorkingDirectory(env.path(), &holder, &why), WorkDirLock::NotLockable);
    const QString tail = why.mid(why.indexOf(".lorva-workdir.lock") + 19);
    QVERIFY2(tail.contains(said), qPrintable(why));
    QVERIFY2(!QRegularExpression("[A-Za-z]{3,}").match(tail).hasMatch(), qPrintable(why));
    releaseWorkingDirectory();
    QCOMPARE(env.readFile("pes.xml"), pes);
    struct stat st;
    QVERIFY(::lstat(name.constData(), &st) == 0);
}

void TstWorkDirLock::groupFolderOfTwoUsers()
{
    // Two users of one group, each with umask 077, work in turn in a folder
    // of the group (2775): what the first makes (the folders, poteri.xml,
    // pages, the archive, backups, the model in net/) the second can
    // replace, so the second's district and enterprise runs, saves and model
    // save succeed. A file the second cannot read for its backup is named
    // with its owner and permissions, not the folder.
    if (::geteuid() != 0)
        QSKIP("needs root to start copies as other users");
    const uint group = 64000, first = 64001, second = 64002;
    TestEnv env;
    env.copyDemo();
    QVERIFY(shareWithGroup(env.path(), group));

    Child a;
    a.runAs(first, group, "077");
    a.start(env.path(), 0, {"runs"});
    QVERIFY(a.finish());
    QVERIFY2(a.has("state writer") && a.has("done"), qPrintable(a.text()));
    QVERIFY2(failures(a).isEmpty(), qPrintable(failures(a).join("\n")));
    for (const char *made : {"net", "html", "arxives", "poteri.xml", "arxiv10.xml", "net/model.xml"})
        QVERIFY2(QFileInfo(env.path(made)).ownerId() == first, made);
    const QStringList closed = notTheGroups(env.path(), first, group);
    qInfo("first user, umask 077: %d of its files and folders closed to the group",
          int(closed.size()));
    QVERIFY2(closed.isEmpty(), qPrintable(closed.join("\n")));

    Child b;
    b.runAs(second, group, "077");
    b.start(env.path(), 0, {"runs"});
    QVERIFY(b.finish());
    qInfo("second user after the first: %d writes refused", int(failures(b).size()));
    QVERIFY2(b.has("state writer") && b.has("done"), qPrintable(b.text()));
    QVERIFY2(failures(b).isEmpty(), qPrintable(failures(b).join("\n")));
    QCOMPARE(QFileInfo(env.path("poteri.xml")).ownerId(), second);
    QVERIFY2(notTheGroups(env.path(), second, group).isEmpty(),
             qPrintable(notTheGroups(env.path(), second, group).join("\n")));

    // poteri.xml as an earlier version left it: the first user's, 600
    const QByteArray poteri = QFile::encodeName(env.path("poteri.xml"));
    QVERIFY(::chown(poteri.constData(), first, group) == 0);
    QVERIFY(::chmod(poteri.constData(), 0600) == 0);
    const QByteArray before = env.readFile("poteri.xml");
    Child c;
    c.runAs(second, group, "077");
    c.start(env.path(), 0, {"runs"});
    QVERIFY(c.finish());
    QString refusal;
    for (const QString &l : c.lines)
        if (l.startsWith("notice ") && l.contains("poteri.xml") && refusal.isEmpty())
            refusal = l;
    QVERIFY2(refusal.contains("64001") && refusal.contains("rw-------")
                 && (refusal.contains("остался прежним") || refusal.contains("остались прежними"))
                 && !refusal.contains("нет права записи в папку"),
             qPrintable(c.text()));
    QCOMPARE(env.readFile("poteri.xml"), before);
}

void TstWorkDirLock::deletionChecksTheLockAsItDeletes()
{
    // "Удалить модель": the dialog opened while this copy held the folder;
    // another copy took it meanwhile; OK deletes nothing and says why
    TestEnv env;
    env.copyDemo();
    QDir().mkpath(env.path("net"));
    QVERIFY(CreateNet(env.path("net/model.xml")));
    auto w = startWindow();
    QVERIFY(!workingDirectoryReadOnly());
    w->ui->Model_Del->click();
    CFileDelDlg *dlg = w->m_pFileDelDlg;
    QVERIFY(dlg && dlg->isVisible());
    dlg->FileList->setCurrentRow(dlg->m_Files.indexOf("model.xml"));

    QVERIFY(QFile::remove(workDirLockPath(env.path())));
    Child other;
    other.start(env.path(), -1, {"hold"});
    QVERIFY2(other.waitFor("state"), qPrintable(other.text()));
    QCOMPARE(other.lines.last(), QString("state writer"));

    env.ui.clear();
    env.ui.answers = {false};  // "Удалить данные?" Yes
    dlg->OKButt->click();
    const bool kept = QFile::exists(env.path("net/model.xml"));
    other.process.write("quit\n");
    QVERIFY(other.finish());
    QVERIFY2(kept, "net/model.xml deleted although another copy holds the folder");
    QVERIFY2(env.ui.has("notice", "занимает другая копия программы")
                 && env.ui.has("notice", "процесс " + QString::number(other.pid)),
             qPrintable(env.ui.texts("notice").join("\n")));
    QVERIFY(workingDirectoryReadOnly());
}

void TstWorkDirLock::specialFilesDoNotBlock_data()
{
    // what stands in place of a file, the command the copy runs, whether
    // that command may still write, what the copy must say
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("writes");
    QTest::addColumn<QString>("said");
    QTest::newRow("pes.xml FIFO") << "pes.xml" << "fifo" << "saves" << true << "именованный канал";
    QTest::newRow("fider.xml FIFO") << "fider.xml" << "fifo" << "saves" << false << "именованный канал";
    QTest::newRow("fider.xml socket") << "fider.xml" << "socket" << "saves" << false << "сокет";
    QTest::newRow("taskparam.xml FIFO") << "taskparam.xml" << "fifo" << "saves" << true
                                        << "именованный канал";
    QTest::newRow("commit lock FIFO") << ".lorva-commit.lock" << "fifo" << "commit" << false
                                      << "именованный канал";
    QTest::newRow("commit lock folder") << ".lorva-commit.lock" << "folder" << "commit" << false
                                        << "папка";
    QTest::newRow("commit lock socket") << ".lorva-commit.lock" << "socket" << "commit" << false
                                        << "сокет";
}

void TstWorkDirLock::specialFilesDoNotBlock()
{
    // a FIFO, socket or folder in place of a table or of the commits' lock:
    // the copy starts and ends, refuses what needs that file with the
    // reason, writes nothing over it
    QFETCH(QString, file);
    QFETCH(QString, kind);
    QFETCH(QString, command);
    QFETCH(bool, writes);
    QFETCH(QString, said);
    TestEnv env;
    env.copyDemo();
    QDir().mkpath(env.path("html"));
    const QString path = env.path(file);
    QFile::remove(path);
    std::unique_ptr<BoundSocket> socket;
    if (kind == "fifo")
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
    else if (kind == "socket")
        socket.reset(new BoundSocket(path));
    else
        QVERIFY(QDir().mkdir(path));
    QMap<QString, QByteArray> tables;
    for (const char *t : {"pes.xml", "res.xml", "zentr.xml", "fider.xml", "uch_fid.xml",
                          "fider04.xml", "uch_04.xml"})
        if (t != file)
            tables.insert(t, env.readFile(t));
    Child c;
    c.start(env.path(), 0, command == "saves" ? QStringList{"saves", "2", "0"} : QStringList{command});
    bool ready = command != "saves" || c.waitFor("ready", 30000);
    if (ready && command == "saves")
        c.process.write("go\n");
    const bool ended = ready && c.finish(30000);
    if (!ended)
        c.process.kill();
    qInfo("%s %s, %s: %s", qPrintable(file), qPrintable(kind), qPrintable(command),
          ended ? "ended" : "blocked (killed after 30 s)");
    QVERIFY2(ended, qPrintable(c.text()));
    QVERIFY2(c.has("done"), qPrintable(c.text()));
    QVERIFY2(c.has(said) && c.has(file), qPrintable(c.text()));
    if (command == "saves")
        QCOMPARE(c.count("saved"), writes ? 2 : 0);
    if (!writes) {
        for (auto it = tables.begin(); it != tables.end(); ++it)
            QCOMPARE(env.readFile(it.key()), it.value());
        QVERIFY2(!c.has("Объект добавлен") && !c.has("другая копия"), qPrintable(c.text()));
    }
    struct stat st;
    QVERIFY(::lstat(QFile::encodeName(path).constData(), &st) == 0);
    QVERIFY(kind == "fifo" ? S_ISFIFO(st.st_mode)
                           : kind == "socket" ? S_ISSOCK(st.st_mode) : S_ISDIR(st.st_mode));
}

QTEST_MAIN(TstWorkDirLock)
#include "tst_workdirlock.moc"
