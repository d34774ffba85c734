// One command on the model tables or the archive of a model folder, in a
// process of its own, as the user meets it after the program has started.
// Run by bench/run-table.sh on the models of bench_bigmodel (--one-district).
//
//   QT_QPA_PLATFORM=offscreen bench_model_command complete <folder>
//   QT_QPA_PLATFORM=offscreen bench_model_command <folder> <command> [--copy]
//   QT_QPA_PLATFORM=offscreen bench_model_command prepare <folder> <imports>
//   QT_QPA_PLATFORM=offscreen bench_model_command prepare-tp <folder>
//
// complete: what the commands need beside the model (once; a marker file
// says it is there): five years of the district's archive months (as many
// rows a month as the district has feeders and centres), the whole model in
// net/model.xml and the district's transformer workbook as tp-save imports
// it (prepare-tp).
// --copy: the command runs on a copy of the folder beside it (hard links:
// every writer of the program replaces a file, never changes one), made
// with the imports the command starts from (by a process of its own), and
// removed afterwards.
// prepare: the district imported from net/model.xml until the model has that
// many enterprises "Импорт данных", as far as the readers' bound lets it.
// prepare-tp: the district's transformer workbook exported and edited: a new
// energy in each of its first 60,000 rows.
// index: every table read once, so that the large ones have the index the
// program keeps beside them (done for the copy of --copy: its links change
// the tables' inode times, which the index checks).
// Commands (each changes the folder: run it with --copy or on a copy):
//   archive-energy  archive-power  archive-excel
//                   the archive window's reports of the 12 months of 2024
//   tp-save         the data entry's save after an import of the workbook of
//                   prepare-tp (opening and import not measured)
//   tp-import       the data entry's import of the workbook of prepare-tp
//                   (opening not measured); read: the same workbook read by
//                   the workbook reader just before, in seconds
//   paste           the object tree's paste of the district beside itself
//   import          the import of the district from net/model.xml (reading
//                   the file, copy, "add")
//   move-imported   the object tree's move of the imported district into the
//                   first enterprise (imported first when it is not)
//   net-load        loading net/model.xml
//   paste-over      the district pasted after two imports of it (as many as
//                   the readers' bound lets): on the largest model a paste
//                   the bound refuses
//
// It measures the floor P of the folder just before the command, runs it
// through the real windows, lets the event loop run until the pages it
// opened are whole and prints one line of key=value figures (seconds, bytes):
//   p        the floor
//   total    the command, until it returned
//   own      until it asked for its first page (total when it opened none)
//   whole    until every page it opened is whole
//   gap      the longest time the program let no events through (gapwait
//            of those with a waiting window up, gapfree of the others)
//   bytes    the model tables' bytes before the command
//   mem      the peak memory the command added to the process
//   rss      the process's memory just before the command
//   peak     the process's peak memory, from its start
//   result   for paste-over: "refused" when nothing was written
// A command that cannot do its work (no model, no html/ folder for the
// archive reports' pages, a warning or error shown where none belongs, no
// page opened by a report) prints "refused: <reason>" in place of the
// figures and ends with status 1.
#include "ArchiveBlocks.h"
#include "BenchTree.h"
#include "BigModel.h"
#include "ArxivFile.h"
#include "CDlgArxiv.h"
#include "CDlgVvodRES.h"
#include "CTreeImport10.h"
#include "CTreeLorva10.h"
#include "FileUtil.h"
#include "FreezeMeter.h"
#include "Globals.h"
#include "NetExchange.h"
#include "ReportFiles.h"
#include "TableXml.h"
#include "TpWorkbook.h"
#include "Xlsx.h"
#include "SliceRelease.h"

#include <QApplication>
#include <QDateTime>
#include <QDirIterator>
#include <QProcess>
#include <QDir>
#include <QFileInfo>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTextStream>
#include <QTreeView>

#include <algorithm>
#include <functional>

#include <unistd.h>

namespace {

QTextStream out(stdout);

void invoke(QObject *o, const char *slot)
{
    QMetaObject::invokeMethod(o, slot);
}

qint64 tableBytes(const QString &folder)
{
    qint64 n = 0;
    for (const QString &f : modelTableFiles(folder))
        n += QFileInfo(f).size();
    return n;
}

// The district of the model (the first row of res).
QStringList theDistrict()
{
    const TableRows res = ReadShablonXML("res", {"npes", "nres"}, "RES");
    return res.isEmpty() ? QStringList() : res.first();
}

// Imports the district from net/model.xml as the file menu does; the new
// enterprise's key.
QString importDistrict(const QStringList &d)
{
    CTreeImport10 imp(nullptr);
    {
        WaitScope wait("Добавление данных");
        imp.LoadTables(Lorva_PATH + "net/model.xml");
    }
    QStandardItemModel *model = imp.itemModel();
    const QModelIndex pes = model->index(0, 0);
    QModelIndex district;
    for (int r = 0; r < model->rowCount(pes); ++r)
        if (model->index(r, 1, pes).data().toString() == d.join(','))
            district = model->index(r, 0, pes);
    imp.TreeView->setCurrentIndex(district);
    invoke(&imp, "slot_copyObj");
    invoke(&imp, "slot_addObj");
    const TableRows pes2 = ReadShablonXML("pes", attrPES, "PES");
    return pes2.isEmpty() ? QString() : pes2.last().value(0);
}

// The enterprises "Импорт данных" of the model.
int importedEnterprises()
{
    int n = 0;
    for (const QStringList &r : ReadShablonXML("pes", attrPES, "PES"))
        n += r.value(1) == QString::fromUtf8("Импорт данных") ? 1 : 0;
    return n;
}

// The freeze meter that also notes when the command asked for its first page.
class CommandMeter : public FreezeMeter
{
public:
    double firstAsked = -1;
    void openViewer(const QString &name, const QString &kind) override
    {
        if (firstAsked < 0)
            firstAsked = benchNow();
        FreezeMeter::openViewer(name, kind);
    }
};

// The district's transformer workbook, exported and edited (TpWorkbook.h).
bool prepareTpWorkbook(const QStringList &d)
{
    enterObject(d);
    CDlgVvodRES entry(nullptr);
    entry.slot_ExportTP();
    return editTransformerWorkbook(entry.tpXlsxPath()) >= 0;
}

// The archive months, net/model.xml and the transformer workbook of the
// model in the current folder.
int complete(const QString &folder)
{
    if (QFileInfo::exists(folder + "/.bench-extras"))
        return 0;
    const QStringList d = theDistrict();
    if (d.size() < 2) {
        out << "no district in " << folder << "\n";
        return 1;
    }
    const int rows = ReadShablonXML("fider", {"npes"}, "FIDER").size()
                     + ReadShablonXML("zentr", {"npes"}, "ZP").size() + 40;
    QVector<ResPoter> months;
    for (int i = 0; i < 60; ++i)
        months << monthBlock(d, 2021 + i / 12, i % 12 + 1, rows);
    bool ok = writeFileAtomic(Lorva_PATH + "arxiv10.xml", arxivXmlBytes(months));
    months.clear();
    QDir().mkpath(Lorva_PATH + "net");
    ok = ok && CreateNet(Lorva_PATH + "net/model.xml") && prepareTpWorkbook(d);
    if (!ok) {
        out << "could not complete the model in " << folder << "\n";
        return 1;
    }
    QFile marker(folder + "/.bench-extras");
    marker.open(QIODevice::WriteOnly);
    out << "archive " << QString::number(QFileInfo(Lorva_PATH + "arxiv10.xml").size() / 1048576.0, 'f', 1)
        << " MB, district " << d.join(',') << "\n";
    return 0;
}

// A copy of folder by hard links (folders made anew) at copy.
bool linkCopy(const QString &folder, const QString &copy)
{
    QDir(copy).removeRecursively();
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    if (!QDir().mkpath(copy))
        return false;
    while (it.hasNext()) {
        const QString path = it.next();
        const QString to = copy + "/" + QDir(folder).relativeFilePath(path);
        if (it.fileInfo().isDir()) {
            if (!QDir().mkpath(to))
                return false;
        } else if (::link(QFile::encodeName(path).constData(), QFile::encodeName(to).constData()) != 0) {
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    keepFreedMemoryWhileWorking();  // the heap as the program has it
    QApplication app(argc, argv);
    benchNow();
    const QStringList args = app.arguments();
    CommandMeter ui;
    setUiHandler(&ui);
    auto openFolder = [](const QString &arg) {
        const QString folder = QDir(arg).absolutePath();
        QDir::setCurrent(folder);
        Lorva_PATH = folder + "/";
        return folder;
    };
    if (args.value(1) == "complete" && args.size() >= 3) {
        const int rc = complete(openFolder(args[2]));
        setUiHandler(nullptr);
        return rc;
    }
    if (args.value(1) == "index" && args.size() >= 3) {
        keepTableIndexes(openFolder(args[2]));
        setUiHandler(nullptr);
        return 0;
    }
    if (args.value(1) == "prepare-tp" && args.size() >= 3) {
        openFolder(args[2]);
        const bool ok = prepareTpWorkbook(theDistrict());
        setUiHandler(nullptr);
        return ok ? 0 : 1;
    }
    if (args.value(1) == "prepare" && args.size() >= 4) {
        // the imports a command starts from, made by a process of their own;
        // an import the readers' bound refuses ends them
        openFolder(args[2]);
        const QStringList d = theDistrict();
        int before = -1;
        while (d.size() == 2 && importedEnterprises() < args[3].toInt()
               && importedEnterprises() != before) {
            before = importedEnterprises();
            importDistrict(d);
        }
        setUiHandler(nullptr);
        return 0;
    }
    if (args.size() < 3) {
        out << "usage: bench_model_command complete <folder> | <folder> <command> [--copy]\n";
        return 2;
    }
    const QString command = args[2];
    QString folder = QDir(args[1]).absolutePath();
    QString copy;  // the copy the command runs on, removed at the end
    if (args.contains("--copy")) {
        copy = folder + ".run." + QString::number(QCoreApplication::applicationPid());
        if (!linkCopy(folder, copy)) {
            out << "could not copy " << folder << "\n";
            return 1;
        }
        const int imports = command == "move-imported" ? 1 : command == "paste-over" ? 2 : 0;
        if (imports > 0)
            QProcess::execute(QCoreApplication::applicationFilePath(),
                              {"prepare", copy, QString::number(imports)});
        // the links changed the tables' inode times: the indexes kept beside
        // them made again, as the program's own writes leave them
        QProcess::execute(QCoreApplication::applicationFilePath(), {"index", copy});
        folder = copy;
    }
    QDir::setCurrent(folder);
    Lorva_PATH = folder + "/";
    setBenchSettings();
    const QStringList d = theDistrict();
    if (d.size() < 2) {
        out << "refused: no district in " << folder << "\n";
        return 1;
    }
    const QFileInfo html(folder + "/html");
    if (command.startsWith("archive-") && (!html.isDir() || !html.isWritable())) {
        out << "refused: no writable html folder in " << folder << " for the pages\n";
        return 1;
    }

    std::function<void()> run;
    std::unique_ptr<CDlgArxiv> arx;
    std::unique_ptr<CDlgVvodRES> entry;
    std::unique_ptr<CTreeLorva10> tree;
    QString result;
    if (command.startsWith("archive-")) {
        enterObject(d);
        arx.reset(new CDlgArxiv(nullptr));
        arx->spinBox->setValue(2024);
        arx->show();
        for (int i = 0; i < arx->tableWidget->rowCount(); ++i)
            arx->tableWidget->item(i, 1)->setCheckState(i < 12 ? Qt::Checked : Qt::Unchecked);
        const char *slot = command == "archive-energy" ? "slot_showArxiv"
                           : command == "archive-power" ? "slot_showPower"
                                                        : "slot_showExcel";
        run = [&arx, slot] { invoke(arx.get(), slot); };
    } else if (command == "tp-save") {
        // the workbook edited beforehand (prepare-tp), as the user brings it back
        enterObject(d);
        entry.reset(new CDlgVvodRES(nullptr));
        entry->show();
        QApplication::processEvents();
        entry->slot_ImportTP();
        run = [&entry] { entry->slot_saveVtv(); };
    } else if (command == "tp-import") {
        enterObject(d);
        entry.reset(new CDlgVvodRES(nullptr));
        entry->show();
        QApplication::processEvents();
        run = [&entry] { entry->slot_ImportTP(); };
    } else if (command == "paste" || command == "paste-over") {
        if (command == "paste-over" && importedEnterprises() == 0)
            importDistrict(d);
        tree.reset(new CTreeLorva10);
        tree->show();
        QApplication::processEvents();
        run = [&tree, &d] {
            select(*tree, d);
            invoke(tree.get(), "slot_copyObj");
            select(*tree, d);
            invoke(tree.get(), "slot_InsertObj");
        };
    } else if (command == "import") {
        run = [&d] { importDistrict(d); };
    } else if (command == "move-imported") {
        if (importedEnterprises() < 1)
            importDistrict(d);
        const QString npes = ReadShablonXML("pes", attrPES, "PES").last().value(0);
        tree.reset(new CTreeLorva10);
        tree->show();
        QApplication::processEvents();
        run = [&tree, &d, npes] {
            select(*tree, {npes, d[1]});
            invoke(tree.get(), "slot_copyObj");
            select(*tree, d);
            invoke(tree.get(), "slot_ChangeObj");
        };
    } else if (command == "net-load") {
        run = [] { LoadNet(Lorva_PATH + "net/model.xml"); };
    } else {
        out << "unknown command " << command << "\n";
        return 2;
    }
    QApplication::processEvents();

    const qint64 bytes = tableBytes(folder);
    const QDateTime uchBefore = QFileInfo(Lorva_PATH + "uch_fid.xml").lastModified();
    const qint64 uchSize = QFileInfo(Lorva_PATH + "uch_fid.xml").size();
    const double p = floorSeconds(folder, 3);
    // the import's yardstick: its workbook read whole by the reader
    double read = -1;
    if (command == "tp-import") {
        xlsx::Workbook book;
        const double r0 = benchNow();
        if (xlsx::Workbook::load(entry->tpXlsxPath(), &book) == xlsx::ReadStatus::Ok)
            read = benchNow() - r0;
    }
    const qint64 before = residentBytes();
    const qint64 setupPeak = peakResidentBytes();
    resetPeakResident();
    // LORVA_PERF_CTL=fifo: perf record --control=fifo:... -D -1 records the command only
    auto perfControl = [](const char *what) {
        const QByteArray fifo = qgetenv("LORVA_PERF_CTL");
        QFile f(QString::fromLocal8Bit(fifo));
        if (!fifo.isEmpty() && f.open(QIODevice::WriteOnly))
            f.write(what);
    };
    perfControl("enable\n");
    ui.start();
    const double t0 = benchNow();
    run();
    ui.mark();
    const double total = benchNow() - t0;
    perfControl("disable\n");
    const qint64 peak = peakResidentBytes();
    ui.pass("command returned");
    // the pages come in from the event loop: a round at a time until whole,
    // each round's time a gap (what it does is done before it repaints)
    const double loadGap = loadToEnd(ui.viewers);
    const double whole = benchNow() - t0;
    if (loadGap > ui.longest) {
        ui.longest = loadGap;
        ui.longestBefore = "a round of the event loop loading the pages";
    }
    ui.longestFree = std::max(ui.longestFree, loadGap);
    if (command == "paste-over")
        result = QFileInfo(Lorva_PATH + "uch_fid.xml").lastModified() == uchBefore
                         && QFileInfo(Lorva_PATH + "uch_fid.xml").size() == uchSize
                     ? "refused"
                     : "written";

    // a figure of a command that did not do its work is none (the paste over
    // the bound is refused with a warning by design)
    QString refusal;
    if (!ui.failures.isEmpty() && command != "paste-over")
        refusal = "the command failed: " + ui.failures.join(" / ");
    else if ((command == "archive-energy" || command == "archive-power") && ui.viewers.isEmpty())
        refusal = "no page opened";
    // the windows closed and the copy removed, whatever the outcome
    auto finish = [&](int code) {
        ui.closeViewers();
        arx.reset();
        entry.reset();
        tree.reset();
        setUiHandler(nullptr);
        if (!copy.isEmpty()) {
            QDir::setCurrent(QDir::tempPath());
            QDir(copy).removeRecursively();
        }
        return code;
    };
    if (!refusal.isEmpty()) {
        out << "refused: " << refusal.left(400).replace('\n', ' ') << "\n";
        return finish(1);
    }

    auto fmt = [](double v) { return QString::number(v, 'f', 3); };
    const double own = ui.firstAsked >= 0 ? ui.firstAsked - t0 : total;
    out << "command=" << command << " p=" << fmt(p) << " total=" << fmt(total)
        << " own=" << fmt(own) << " whole=" << fmt(whole) << " gap=" << fmt(ui.longest)
        << " gapwait=" << fmt(ui.longestWaiting) << " gapfree=" << fmt(ui.longestFree)
        << " bytes=" << bytes
        << " mem=" << qMax<qint64>(0, peak - before) << " rss=" << before
        << " peak=" << qMax(setupPeak, peak) << " viewers=" << ui.viewers.size()
        << (read >= 0 ? " read=" + fmt(read) : QString())
        << (result.isEmpty() ? QString() : " result=" + result) << " where=" << ui.longestBefore
        << "\n";
    for (const QString &n : qAsConst(ui.notices))
        if (!n.startsWith(QString::fromUtf8("Информация")))
            out << "notice: " << n.left(200).replace('\n', ' ') << "\n";
    return finish(0);
}
