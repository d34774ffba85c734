// A failing disk: every kind of write runs once in a read-only working
// directory and once with a failure injected at each step of the file
// writers. Every failure must be reported, no success message may appear
// after a failure, and nothing may be lost: the files hold the old state, or
// (a commit that failed after its commit point) the new state once the next
// start has completed it.
#include "ArxivFile.h"
#include "CDlgRES.h"
#include "CDlgVvodRES.h"
#include "DistrictRowsModel.h"
#include "CGraph_DMS.h"
#include "CeditLine04.h"
#include "CreateSxem.h"
#include "CTreeImport10.h"
#include "FileUtil.h"
#include "Fuzz.h"
#include "LevelWindowHost.h"
#include "Lorva10.h"
#include "NetExchange.h"
#include "ObjectOps.h"
#include "ReportFiles.h"
#include "SxemaFile.h"
#include "TableSave.h"
#include "TableXml.h"
#include "TestEnv.h"
#include "WorkDirLock.h"
#include "XmlGuard.h"
#include "Xlsx.h"

#include <QDir>
#include <QDirIterator>
#include <QGraphicsItem>
#include <QStandardItemModel>
#include <QtTest>

#include <functional>
#include <memory>

#include <sys/file.h>

namespace {

class FakeTree : public QWidget, public LevelWindowHost
{
public:
    void Refresh(bool) override {}
    void levelWindowDestroyed(int, QWidget *) override {}
};

// The texts of a workbook's first sheet.
QString workbookState(const QString &path)
{
    xlsx::Workbook wb;
    switch (xlsx::Workbook::load(path, &wb)) {
    case xlsx::ReadStatus::Missing:
        return "none";
    case xlsx::ReadStatus::Ok:
        break;
    default:
        return "damaged";
    }
    QStringList cells;
    for (int r = 1; r <= wb.lastRow(0); ++r)
        for (int c = 1; c <= 3; ++c)
            cells << wb.cellText(0, r, c);
    return cells.join("|");
}

// The parsed content of the files a kind writes (the "created" stamps aside).
QString state(const QStringList &files)
{
    QStringList out;
    for (const QString &f : files) {
        if (f.endsWith(".xlsx")) {
            out << f + ": " + workbookState(Lorva_PATH + f);
            continue;
        }
        QByteArray data;
        const XmlFile st = readXmlFile(Lorva_PATH + f, &data);
        if (st == XmlFile::Missing) {
            out << f + ": none";
            continue;
        }
        // every element with its attributes, the stamps left out
        QXmlStreamReader xml(data);
        QStringList elems;
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement) {
                QString e = xml.name().toString();
                for (const QXmlStreamAttribute &a : xml.attributes())
                    if (a.name() != QLatin1String("created"))
                        e += " " + a.name().toString() + "=" + a.value().toString();
                elems << e;
            }
        out << f + (xml.hasError() ? ": damaged" : ": " + elems.join("|"));
    }
    return out.join("\n");
}

struct Kind {
    QStringList files;                  // what the write changes
    std::function<void()> prepare;      // in the demo working directory
    std::function<void()> run;          // the user's action
    QStringList success;                // texts of its success messages
};

const QStringList kModel{"pes.xml", "res.xml", "zentr.xml", "fider.xml", "uch_fid.xml",
                         "fider04.xml", "uch_04.xml", "kat_lin.xml", "kat_tr.xml"};

std::unique_ptr<Lorva10> g_window;
std::unique_ptr<CTreeImport10> g_import;

Kind kind(const QString &name)
{
    Kind k;
    if (name == "table") {
        k.files = QStringList{"fider.xml", "fider.bak"};
        k.prepare = [] {
            saveShablonXML("fider", attrFid, "FIDER", "net10_fider",
                           ReadShablonXML("fider", attrFid, "FIDER"));
        };
        k.run = [] {
            TableRows rows = ReadShablonXML("fider", attrFid, "FIDER");
            rows[0][4] = "новое имя";
            saveShablonXML("fider", attrFid, "FIDER", "net10_fider", rows);
        };
    } else if (name == "archive") {
        k.files = QStringList{"arxiv10.xml", "arxiv10.bak"};
        k.prepare = [] {
            QStringList row;
            for (int j = 0; j < attrArx.size(); ++j)
                row << "1.000";
            ResPoter b{"2024", "1", "1", "1", "000", TableRows{row}};
            writeFileAtomic(Lorva_PATH + "arxiv10.xml", arxivXmlBytes({b}));
            b.year = "2025";
            QFile f(Lorva_PATH + "poteri.xml");
            f.open(QIODevice::WriteOnly);
            f.write(arxivXmlBytes({b}));
        };
        k.run = [] { SaveArxiv(); };
        k.success = QStringList{"Данные добавлены в архив", "заменены новыми"};
    } else if (name == "poteri") {
        k.files = QStringList{"poteri.xml"};
        k.prepare = [] {
            QStringList row;
            for (int j = 0; j < attrArx.size(); ++j)
                row << "0";
            writeFileAtomic(Lorva_PATH + "poteri.xml",
                            arxivXmlBytes({ResPoter{"1", "1", "1", "1", "0", TableRows{row}}}));
        };
        k.run = [] {
            pMec = "1";
            pYear = "2025";
            TmRas = 31;
            NamePeriod = "Январь 2025 г.";
            pk_Nagr = 1;
            UROV = 1;
            NPES = "1";
            NRES = "1";
            FakeTree tree;
            auto *w = new CDlgRES("1,1", &tree);
            // disabled in a copy that only looks: called all the same
            QMetaObject::invokeMethod(w, "slot_CalcRES");
            delete w;
        };
    } else if (name == "settings") {
        k.files = QStringList{"taskparam.xml"};
        k.run = [] {
            g_window.reset(new Lorva10);
            delete g_window->m_pAbout;
            g_window->m_pAbout = nullptr;
            g_window->m_ModelName = "новая";
            g_window->slot_SaveTools();
            g_window.reset();
        };
        k.success = QStringList{"Данные сохранены"};
    } else if (name == "netsave") {
        k.files = QStringList{"net/model.xml"};
        k.prepare = [] {
            QDir().mkpath(Lorva_PATH + "net");
            CreateNet(Lorva_PATH + "net/model.xml");
            TableRows pes = ReadShablonXML("pes", attrPES, "PES");
            pes[0][1] = "другое";
            saveShablonXML("pes", attrPES, "PES", "net10_PES", pes);
        };
        k.run = [] { CreateNet(Lorva_PATH + "net/model.xml"); };
        k.success = QStringList{"Модель сети сохранена"};
    } else if (name == "netload") {
        k.files = kModel;
        k.prepare = [] {
            QDir().mkpath(Lorva_PATH + "net");
            for (const NetTable &t : netTables()) {
                TableRows rows = ReadShablonXML(t.base, t.attrs, t.rowElem);
                if (!rows.isEmpty() && !rows[0].isEmpty())
                    rows[0].last() += "1";
                saveShablonXML(t.base, t.attrs, t.rowElem, t.rootElem, rows);
            }
            CreateNet(Lorva_PATH + "net/B.xml");
            for (const NetTable &t : netTables())
                saveShablonXML(t.base, t.attrs, t.rowElem, t.rootElem,
                               ReadShablonXML(t.base, t.attrs, t.rowElem).mid(0, 1));
        };
        k.run = [] { LoadNet(Lorva_PATH + "net/B.xml"); };
    } else if (name == "modelload") {
        // "Загрузить модель": the tables and the settings naming the model
        k.files = kModel + QStringList{"taskparam.xml"};
        k.prepare = kind("netload").prepare;
        k.run = [] {
            g_window.reset(new Lorva10);
            delete g_window->m_pAbout;
            g_window->m_pAbout = nullptr;
            g_window->m_FileMode = 1;
            QMetaObject::invokeMethod(g_window.get(), "slot_FilSelected", Q_ARG(QString, "B.xml"));
            g_window.reset();
        };
        k.success = QStringList{"Загружена новая сеть"};
    } else if (name == "import") {
        k.files = kModel.mid(0, 7);
        k.prepare = [] {
            QDir().mkpath(Lorva_PATH + "net");
            CreateNet(Lorva_PATH + "net/A.xml");
            for (const NetTable &t : netTables())
                saveShablonXML(t.base, t.attrs, t.rowElem, t.rootElem,
                               ReadShablonXML(t.base, t.attrs, t.rowElem));
        };
        k.run = [] {
            g_window.reset(new Lorva10);
            delete g_window->m_pAbout;
            g_window->m_pAbout = nullptr;
            auto *dlg = new CTreeImport10(g_window.get());
            dlg->LoadTables(Lorva_PATH + "net/A.xml");
            QStandardItemModel *model = dlg->itemModel();
            dlg->TreeView->setCurrentIndex(model->index(1, 0, model->index(0, 0)));
            dlg->CopyButton->click();
            // disabled in a copy that only looks: called all the same
            QMetaObject::invokeMethod(dlg, "slot_addObj");
            delete dlg;
            g_window.reset();
        };
        k.success = QStringList{"добавлена выбранная информация"};
    } else if (name == "paste") {
        k.files = kModel.mid(0, 7);
        k.prepare = [] {
            for (const NetTable &t : netTables())
                saveShablonXML(t.base, t.attrs, t.rowElem, t.rootElem,
                               ReadShablonXML(t.base, t.attrs, t.rowElem));
        };
        k.run = [] {
            NPES = "1";
            NRES = "1";
            NZP = "2";
            InsertObj({"1", "1", "1", "1"});
        };
        k.success = QStringList{"Объект добавлен"};
    } else if (name == "workbook" || name == "new workbook") {
        // the district exchange: an export into an existing workbook, edited
        // in place, or into a new one
        k.files = QStringList{"w.xlsx"};
        auto rows = [](const QString &tag, int n) {
            QVector<QStringList> out{{"Название", "Энергия", "Дни"}};
            for (int i = 1; i <= n; ++i)
                out << QStringList{"Фидер " + tag + QString::number(i), QString::number(i), "0"};
            return out;
        };
        if (name == "workbook")
            k.prepare = [rows] { SaveXlsx(Lorva_PATH + "w.xlsx", rows("a", 5)); };
        k.run = [rows] { SaveXlsx(Lorva_PATH + "w.xlsx", rows("b", 3)); };
    } else if (name == "entry") {
        // the district data entry saves its three tables together
        k.files = QStringList{"zentr.xml", "fider.xml", "uch_fid.xml"};
        k.prepare = [] {
            for (const NetTable &t : netTables())
                saveShablonXML(t.base, t.attrs, t.rowElem, t.rootElem,
                               ReadShablonXML(t.base, t.attrs, t.rowElem));
        };
        k.run = [] {
            NPES = "1";
            NRES = "1";
            CDlgVvodRES dlg(nullptr);
            dlg.modelZP()->setText(0, dlg.modelZP()->column("ener_stor"), "777");
            dlg.modelFid()->setText(0, dlg.modelFid()->column("enerp"), "778");
            dlg.modelTR()->setText(0, dlg.modelTR()->column("nagr"), "779.125");
            dlg.slot_saveVtv();
        };
        k.success = QStringList{"Данные сохранены"};
    } else if (name == "scheme") {
        k.files = QStringList{"sxemafid.xml", "sxemafid.bak"};
        auto scheme = [](const QString &tag) {
            SxemaFid s;
            s.m_Key = QStringList{"1", "1", "1", "1", "rgb(1,2,3)"};
            s.m_Nodes = {{"1", "2", "3", "4", tag, "0", "0", "0"}};
            return s;
        };
        k.prepare = [scheme] {
            NPES = NRES = NZP = NFID = "1";
            saveSxemaXML(scheme("a"));
            saveSxemaXML(scheme("a"));
        };
        k.run = [scheme] {
            NPES = NRES = NZP = NFID = "1";
            saveSxemaXML(scheme("b"));
        };
        k.success = QStringList{"Данные сохранены"};
    } else if (name == "feeder editor" || name == "0.4 kV editor") {
        // a scheme editor's save: a section renamed and a node moved, the
        // rows and the scheme written as one commit
        const bool line = name == "0.4 kV editor";
        const QString table = line ? "uch_04" : "uch_fid", scheme = line ? "sxema04" : "sxemafid";
        k.files = QStringList{table + ".xml", table + ".bak", scheme + ".xml", scheme + ".bak"};
        k.prepare = [line] {
            NPES = NRES = NZP = NFID = NLIN = "1";
            if (line) {
                const CreateSxem04 made(1);
                SxemaLin s;
                s.m_Key = QStringList{"1", "1", "1", "1", "1", "rgb(1,2,3)"};
                s.m_Nodes = made.m_Nodes;
                s.m_Lines = made.m_Lines;
                saveSxema04(s, false);
                saveSxema04(s, false);
                saveShablonXML("uch_04", attrUch04, "UCH_04", "net10_uch_04",
                               ReadShablonXML("uch_04", attrUch04, "UCH_04"));
            } else {
                SxemaFid s = CreateSxem(1);
                s.m_Key = QStringList{"1", "1", "1", "1", "rgb(1,2,3)"};
                saveSxemaXML(s, false);
                saveSxemaXML(s, false);
                saveShablonXML("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid",
                               ReadShablonXML("uch_fid", attrUchFid, "UCH_FID"));
            }
        };
        k.run = [line] {
            SchemeObject o;
            o.keys = QStringList{"1", "1", "1", "1"};
            if (line)
                o.keys << "1";
            o.unom = 10;
            o.names = QStringList{"РЭС", "ПС", "Фидер"};
            std::unique_ptr<SchemeEditorWindow> w;
            if (line)
                w.reset(new CeditLine04(o));
            else
                w.reset(new CGraph_DMS(o));
            SchemeScene *s = w->scene();
            s->m_Rows[0][s->table().colName] = "новое имя";
            s->m_Changed = true;
            for (const SORTED_OBJECT_INF *obj : s->m_Objects)
                if (obj->kind == SchemeKind::Node) {
                    obj->item->moveBy(7, 3);
                    break;
                }
            // the save itself: in a copy that only looks its button is disabled
            QVERIFY(QMetaObject::invokeMethod(w.get(), "slot_SaveGraph"));
        };
        k.success = QStringList{"Данные сохранены"};
    }
    return k;
}

bool anyOf(const UiRecorder &ui, const QStringList &texts)
{
    for (const QString &t : texts)
        if (ui.has("notice", t))
            return true;
    return false;
}

void recoverAll()
{
    for (const char *sub : {"", "net", "html", "arxives"})
        recoverFolder(Lorva_PATH + sub);
}

// The demo model made ready for the action, every question answered Yes.
void prepareDemo(TestEnv &env, const Kind &k)
{
    env.copyDemo();
    QDir().mkpath(env.path("html"));
    if (k.prepare)
        k.prepare();
    env.ui.clear();
    env.ui.defaultAnswer = false;
}

// Runs the action with the working directory and its folders read-only.
void runInReadOnlyFolders(const Kind &k)
{
    const auto rw = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    for (const char *sub : {"", "net", "html"})
        QFile::setPermissions(Lorva_PATH + sub, QFile::ReadOwner | QFile::ExeOwner);
    {
        ObeyFilePermissions obey;
        k.run();
    }
    for (const char *sub : {"", "net", "html"})
        QFile::setPermissions(Lorva_PATH + sub, rw);
}

} // namespace

class TstFailedDisk : public QObject
{
    Q_OBJECT
private slots:
    void failures_data();
    void failures();
    void failedSwitchThenSave_data();
    void failedSwitchThenSave();
    void pendingCommitRefusesStart();
    void unreadableFileRefused_data();
    void unreadableFileRefused();
    void failuresSayWhy_data();
    void failuresSayWhy();
};

void TstFailedDisk::failures_data()
{
    QTest::addColumn<QString>("name");
    for (const char *k : {"table", "archive", "poteri", "settings", "netsave", "netload", "import",
                          "paste", "scheme", "workbook", "new workbook", "entry", "modelload",
                          "feeder editor", "0.4 kV editor"})
        QTest::newRow(k) << QString(k);
}

void TstFailedDisk::unreadableFileRefused_data()
{
    // the kinds whose write makes a file larger than every file they read
    QTest::addColumn<QString>("name");
    for (const char *k : {"paste", "entry"})
        QTest::newRow(k) << QString(k);
}

namespace {

// The XML files below the working directory and their sizes.
QMap<QString, qint64> xmlSizes()
{
    QMap<QString, qint64> out;
    QDirIterator it(Lorva_PATH, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly) && f.read(5) == "<?xml")
            out.insert(QDir(Lorva_PATH).relativeFilePath(path), f.size());
    }
    return out;
}

} // namespace

void TstFailedDisk::unreadableFileRefused()
{
    // A write that would make a file larger than the readers take (the bound
    // lowered for the test, just below the largest file the write makes) is
    // refused whole before anything is written, and says why.
    QFETCH(QString, name);
    const Kind k = kind(name);
    auto fresh = [&](TestEnv &env) { prepareDemo(env, k); };
    QMap<QString, qint64> before, after;
    QString newState;
    {
        TestEnv env;
        fresh(env);
        before = xmlSizes();
        k.run();
        after = xmlSizes();
        newState = state(k.files);
    }
    qint64 largestBefore = 0, largestWritten = 0;
    for (auto it = before.begin(); it != before.end(); ++it)
        largestBefore = qMax(largestBefore, it.value());
    for (auto it = after.begin(); it != after.end(); ++it)
        if (before.value(it.key(), -1) != it.value())
            largestWritten = qMax(largestWritten, it.value());
    QVERIFY(largestWritten > largestBefore);
    TestEnv env;
    fresh(env);
    const QString oldState = state(k.files);
    setXmlMaxFileBytes(largestWritten - 1);
    k.run();
    setXmlMaxFileBytes(0);
    const QString notices = env.ui.texts("notice").join("\n");
    QVERIFY2(env.ui.has("notice", "МБ, а программа читает файлы не больше "), qPrintable(notices));
    QVERIFY2(k.success.isEmpty() || !anyOf(env.ui, k.success), qPrintable(notices));
    QCOMPARE(state(k.files), oldState);
    // and the write is made within the bound
    env.ui.clear();
    k.run();
    QCOMPARE(state(k.files), newState);
}

void TstFailedDisk::failuresSayWhy_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cause");
    for (const char *k : {"table", "archive", "poteri", "settings", "netsave", "netload", "import",
                          "paste", "scheme", "workbook", "new workbook", "entry", "modelload",
                          "feeder editor", "0.4 kV editor"})
        for (const char *cause : {"read-only folder", "full disk", "another copy"})
            QTest::newRow(qPrintable(QString(k) + ", " + cause)) << QString(k) << QString(cause);
}

void TstFailedDisk::failuresSayWhy()
{
    // A write refused by the disk or by the copy that holds the folder says
    // which file, why and what was kept.
    QFETCH(QString, name);
    QFETCH(QString, cause);
    const Kind k = kind(name);
    TestEnv env;
    prepareDemo(env, k);
    const QString oldState = state(k.files);
    QString why;
    if (cause == "read-only folder") {
        // "… в папку <folder>", or, where the action starts the program, "папка
        // <folder> открыта только для чтения: нет права записи"
        why = "нет права записи";
        runInReadOnlyFolders(k);
    } else if (cause == "full disk") {
        why = "на диске нет свободного места";
        setFileFaultHook([](const char *step, const QString &) {
            if (strcmp(step, "write") != 0)
                return true;
            errno = ENOSPC;
            return false;
        });
        k.run();
        setFileFaultHook(nullptr);
    } else {
        why = "занимает другая копия программы (компьютер другой, процесс 77";
        // the lock of the other copy: its file names it, a file lock of a
        // description of its own is on it; a main window started now only
        // looks ("Только просмотр")
        QFile lock(workDirLockPath(env.path()));
        QVERIFY(lock.open(QIODevice::ReadWrite));
        lock.write("LORVA-WORKDIR-LOCK 1\nhost=" + QByteArray("другой").toPercentEncoding()
                   + "\npid=77\n");
        lock.flush();
        QCOMPARE(::flock(lock.handle(), LOCK_EX | LOCK_NB), 0);
        env.ui.defaultChoice = 0;
        WorkDirHolder holder;
        holder.host = "другой";
        holder.pid = 77;
        setWorkingDirectoryReadOnly(env.path(), holder);
        k.run();
        lock.close();
        lockWorkingDirectory(env.path());  // read-only no more
        releaseWorkingDirectory();
    }
    const QStringList notices = env.ui.texts("notice");
    const QString all = notices.join("\n");
    QVERIFY2(env.ui.has("notice", why), qPrintable(all));
    QVERIFY2(k.success.isEmpty() || !anyOf(env.ui, k.success), qPrintable(all));
    // every failed write names its file, the reason and what stayed
    for (const QString &n : notices) {
        const QString lead = "Невозможно создать файл ";
        if (!n.startsWith(lead))
            continue;
        const int colon = n.indexOf(": ", lead.size());
        QVERIFY2(colon > 0 && QFileInfo(n.mid(lead.size(), colon - lead.size())).isAbsolute(),
                 qPrintable(n));
        QVERIFY2(n.contains(why), qPrintable(n));
        QVERIFY2(n.contains("остался прежним") || n.contains("остались прежними")
                     || n.contains("не создан"),
                 qPrintable(n));
    }
    recoverAll();
    QCOMPARE(state(k.files), oldState);
}

void TstFailedDisk::failures()
{
    QFETCH(QString, name);
    const Kind k = kind(name);
    auto fresh = [&](TestEnv &env) {
        env.copyDemo();
        QDir().mkpath(env.path("html"));
        if (k.prepare)
            k.prepare();
        env.ui.clear();
        env.ui.defaultAnswer = false;  // Yes to every question
    };
    // the state a write leaves when nothing fails
    QString newState;
    int steps = 0;
    {
        TestEnv env;
        fresh(env);
        setFileFaultHook([&](const char *, const QString &) {
            ++steps;
            return true;
        });
        k.run();
        setFileFaultHook(nullptr);
        newState = state(k.files);
        if (!k.success.isEmpty())
            QVERIFY2(anyOf(env.ui, k.success),
                     qPrintable(name + "\n" + env.ui.texts("notice").join("\n")));
    }
    int reported = 0, cases = 0;
    // a failure at each step, then a read-only directory (step 0)
    const int stride = faultStepStride();
    for (int at = steps; at >= 0; --at) {
        if (at > 0 && (steps - at) % stride != 0 && at != 1)
            continue;
        TestEnv env;
        fresh(env);
        const QString oldState = state(k.files);
        QVERIFY(oldState != newState);
        int count = 0;
        if (at > 0) {
            setFileFaultHook([&](const char *, const QString &) { return ++count != at; });
            k.run();
            setFileFaultHook(nullptr);
        } else {
            runInReadOnlyFolders(k);
        }
        ++cases;
        const QString what = name + (at > 0 ? ", failure at step " + QString::number(at)
                                             : QString(", read-only directory"));
        const bool succeeded = !k.success.isEmpty() && anyOf(env.ui, k.success);
        const bool failed = env.ui.has("notice", "Невозможно") || env.ui.has("notice", "не ")
                            || env.ui.has("notice", "Ошибка");
        const QString now = state(k.files);
        recoverAll();
        const QString after = state(k.files);
        if (now == newState || (after == newState && !failed)) {
            // the write was done (a failure after it left only the backup's
            // rename to the next start): success only
            QVERIFY2(after == newState, qPrintable(what));
            QVERIFY2(k.success.isEmpty() || succeeded,
                     qPrintable(what + "\n" + env.ui.texts("notice").join("\n")));
        } else {
            // reported, never as a success, and nothing lost
            QVERIFY2(failed, qPrintable(what + "\n" + env.ui.texts("notice").join("\n")));
            QVERIFY2(!succeeded, qPrintable(what));
            QVERIFY2(after == oldState || after == newState, qPrintable(what + "\n" + after));
            // each reason said once
            for (const QString &n : env.ui.texts("notice"))
                QVERIFY2(n.count("ошибка записи на диск") <= 1, qPrintable(what + "\n" + n));
            ++reported;
        }
    }
    qInfo("%s: %d failing writes (%d steps and a read-only directory), %d reported, "
          "0 silent, 0 with data lost", qPrintable(name), cases, steps, reported);
}

namespace {

// Refuses every rename onto uch_fid.xml (a locked file); with undo set, every
// step after the first refusal fails as well.
void lockSections(bool undo)
{
    auto refused = std::make_shared<bool>(false);
    setFileFaultHook([=](const char *step, const QString &path) {
        if (QString(step) == "rename" && QFileInfo(path).fileName() == "uch_fid.xml") {
            *refused = true;
            return false;
        }
        return !(undo && *refused);
    });
}

TableRows feederRows(const QString &nfid)
{
    TableRows out;
    for (const QStringList &r : ReadShablonXML("fider", attrFid, "FIDER"))
        if (r[0] == "1" && r[1] == "1" && r[2] == "1" && r[3] == nfid)
            out << r;
    return out;
}

int sectionsOf(const QString &nfid)
{
    int n = 0;
    for (const QStringList &r : ReadShablonXML("uch_fid", attrUchFid, "UCH_FID"))
        n += r[0] == "1" && r[1] == "1" && r[2] == "1" && r[3] == nfid;
    return n;
}

// A start of the program: the main window, which settles what the last run
// left; false when it refused to start.
bool startProgram()
{
    Lorva10 w;
    delete w.m_pAbout;
    w.m_pAbout = nullptr;
    return !w.startRefused();
}

} // namespace

void TstFailedDisk::failedSwitchThenSave_data()
{
    QTest::addColumn<bool>("undoFails");
    QTest::newRow("undone at once") << false;
    QTest::newRow("neither switched nor undone") << true;
}

void TstFailedDisk::failedSwitchThenSave()
{
    // A paste of feeder 1,1,1,1 whose sections table cannot be replaced, then
    // a save of that feeder's enerp in its window, then restarts: the paste is
    // wholly made or wholly not, and the save is never undone by the paste.
    QFETCH(bool, undoFails);
    TestEnv env;
    env.copyDemo();
    QDir().mkpath(env.path("html"));
    env.ui.defaultAnswer = false;
    const int feeders = ReadShablonXML("fider", attrFid, "FIDER").size();
    const int sections = sectionsOf("1");
    QVERIFY(sections > 0);
    const int cEnerp = attrFid.indexOf("enerp");

    lockSections(undoFails);
    NPES = NRES = NZP = "1";
    InsertObj({"1", "1", "1", "1"});
    setFileFaultHook(nullptr);
    QVERIFY(!env.ui.has("notice", "Объект добавлен"));
    QVERIFY(env.ui.has("notice", "uch_fid.xml"));

    TrackedRows feeder(TableShape::fider());
    feeder.load(feederRows("1"));
    QCOMPARE(feeder.rows().size(), 1);
    QCOMPARE(feeder.rows()[0][cEnerp], QString("828.700"));
    feeder.rows()[0][cEnerp] = "9999.000";
    env.ui.clear();
    const bool saved = reportSaved(feeder.save());
    if (!undoFails) {
        // the paste was undone at once: the model is the old one, and the
        // save is a save like any other
        QVERIFY(saved);
        QCOMPARE(ReadShablonXML("fider", attrFid, "FIDER").size(), feeders);
        QVERIFY(startProgram());
        QCOMPARE(feederRows("1").value(0).value(cEnerp), QString("9999.000"));
        QCOMPARE(ReadShablonXML("fider", attrFid, "FIDER").size(), feeders);
        QCOMPARE(sectionsOf("1"), sections);
        return;
    }
    // the commit stays: the feeder table may not be saved until it is settled
    QVERIFY(!saved);
    QVERIFY(!env.ui.has("notice", "Данные сохранены"));
    QCOMPARE(feederRows("1").value(0).value(cEnerp), QString("828.700"));

    // a start at which the file is still locked and nothing can be undone
    // refuses to start on the mixed model, and says so
    env.ui.clear();
    lockSections(true);
    QVERIFY(!startProgram());
    setFileFaultHook(nullptr);
    QVERIFY(env.ui.has("notice", "не будет запущена"));
    // the next start completes the paste: the copy with all its sections
    env.ui.clear();
    QVERIFY(startProgram());
    QVERIFY(env.ui.has("notice", "Завершена запись"));
    const TableRows fider = ReadShablonXML("fider", attrFid, "FIDER");
    QCOMPARE(fider.size(), feeders + 1);
    QVERIFY(fider.last()[4].endsWith("- копия"));
    QCOMPARE(sectionsOf(fider.last()[3]), sections);
    // and the feeder can be saved again
    env.ui.clear();
    feeder.load(feederRows("1"));
    feeder.rows()[0][cEnerp] = "9999.000";
    QVERIFY(reportSaved(feeder.save()));
    QVERIFY(startProgram());
    QCOMPARE(feederRows("1").value(0).value(cEnerp), QString("9999.000"));
}

void TstFailedDisk::pendingCommitRefusesStart()
{
    // a commit left half done in a working folder that cannot be written
    // now: the program does not start on the mixed model, and says why
    TestEnv env;
    env.copyDemo();
    lockSections(true);
    NPES = NRES = NZP = "1";
    InsertObj({"1", "1", "1", "1"});
    setFileFaultHook(nullptr);
    QVERIFY(QFile::exists(env.path(".lorva-commit")));
    env.ui.clear();
    const auto rw = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    QFile::setPermissions(env.path(), QFile::ReadOwner | QFile::ExeOwner);
    bool started = true;
    {
        ObeyFilePermissions obey;
        started = startProgram();
    }
    QFile::setPermissions(env.path(), rw);
    QVERIFY(!started);
    QVERIFY(env.ui.has("notice", "не будет запущена"));
    QVERIFY(QFile::exists(env.path(".lorva-commit")));
    env.ui.clear();
    QVERIFY(startProgram());
    QVERIFY(env.ui.has("notice", "Завершена запись"));
}

QTEST_MAIN(TstFailedDisk)
#include "tst_faileddisk.moc"
