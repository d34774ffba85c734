// What the commands of the program cost on a large model made like a real
// one (BigModel.h: 3,000 feeders, about 600,000 section rows, 160 MB of
// tables), each as a multiple of the floor P measured in the same run (`cat`
// of the table files and `dd conv=fsync` of uch_fid.xml and fider.xml).
//
//   QT_QPA_PLATFORM=offscreen bench_commands [megabytes [only]]
//
// The commands run through the real windows and functions, offscreen, one
// after another on the same model (only: run the figures whose name holds
// this text, and what they need). P is measured before and after the run;
// the figures are divided by the mean.
#include "ArchiveBlocks.h"
#include "ArxivFile.h"
#include "BigModel.h"
#include "CDlgArxiv.h"
#include "CDlgFID.h"
#include "CDlgTblUchFID.h"
#include "CDlgVvodRES.h"
#include "CGraph_DMS.h"
#include "CalcLin04.h"
#include "CeditLine04.h"
#include "CreateSxem.h"
#include "CTreeImport10.h"
#include "FileUtil.h"
#include "LevelWindowHost.h"
#include "NetExchange.h"
#include "ObjectOps.h"
#include "QuietUi.h"
#include "ReportFiles.h"
#include "TableXml.h"
#include "TpWorkbook.h"
#include "UiSeam.h"
#include "Xlsx.h"
#include "SliceRelease.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGraphicsView>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeView>

#include <algorithm>

namespace {

// Buffered, so record() flushes it after each figure to show progress during a long run.
QTextStream out(stdout);

// Serves as both the parent widget and the level-window host of the feeder calculation. Its
// callbacks do nothing, so no refresh work is counted in that figure.
class Host : public QWidget, public LevelWindowHost
{
public:
    void Refresh(bool) override {}
    void levelWindowDestroyed(int, QWidget *) override {}
};

// Keeps the floor next to the time, because the tables change between commands and each figure is
// divided by its own p, not by one value for the run.
struct Figure {
    QString name;
    double seconds;
    double p;
    QString note;
};
QVector<Figure> figures;
// The folder whose tables floorNow() measures. The data entry block points it at its own model and
// puts it back afterwards.
QString g_folder;
double g_p = 0;  // the floor measured before the command

// Measures the floor of the model as it is now (it grows with the commands).
void floorNow()
{
    // Call this right before a timed command and outside its timing. record() stores whatever
    // value was left here last.
    g_p = floorSeconds(g_folder);
}

// Prints the time at once and keeps it with the current g_p for the closing summary, so a command
// recorded without a fresh floorNow() would be paired with an older floor.
void record(const QString &name, double seconds, const QString &note = QString())
{
    figures.append({name, seconds, g_p, note});
    out << "  " << name << ": " << QString::number(seconds, 'f', 3) << " s" << (note.isEmpty() ? "" : "  ") << note << "\n";
    out.flush();
}

// Sets the global selection the commands work on from a key path, outermost key first. Keys the
// path lacks become empty strings, so nothing of an earlier, deeper selection stays behind.
void enter(const QStringList &keys)
{
    NPES = keys.value(0);
    NRES = keys.value(1);
    NZP = keys.value(2);
    NFID = keys.value(3);
    NLIN = keys.value(4);
    // The depth counts from zero: {"1"} gives 0, a district's two keys give 1, a 0.4 kV line's
    // five keys give 4.
    UROV = keys.size() - 1;
}


} // namespace

int main(int argc, char **argv)
{
    keepFreedMemoryWhileWorking();  // the heap as the program has it
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const double megabytes = args.size() > 1 ? args[1].toDouble() : 160;
    const QString only = args.size() > 2 ? args[2] : QString();
    // The argument is looked for inside the name passed here, case-sensitively, and not the
    // reverse: "tree" runs the tree block, while "tree: paste" is not contained in "tree" and
    // skips it.
    auto wanted = [&](const QString &name) { return only.isEmpty() || name.contains(only); };

    // Removed with all its tables when main returns.
    QTemporaryDir dir;
    const QString folder = dir.path();
    QDir::setCurrent(folder);
    // The slash is needed because file names are appended directly to this prefix. It has to name
    // the same folder as the current directory, so both are changed together further down.
    Lorva_PATH = folder + "/";
    QuietUi quiet;
    setUiHandler(&quiet);
    // Fixed period and load inputs, so that runs can be compared. Only the archive block changes
    // pYear, and it sets it back.
    pMec = "1";
    pYear = "2025";
    NamePeriod = "Январь 2025";
    TmRas = 31;
    pT_sr = -8.5;
    pT_RES = -8.5;
    pk_Nagr = 1;
    pHoly = 0.8;

    BigModel m;
    const double made = secondsOf([&] { m = makeBigModel(folder, BigModelOptions::ofSize(megabytes)); });
    if (!m.ok) {
        out << "could not write the model\n";
        return 1;
    }
    out << "model: " << m.districts << " districts, " << m.centres << " centres, " << m.feeders
        << " feeders, " << m.sections << " sections, " << m.lines04 << " 0.4 kV lines, "
        << m.sections04 << " 0.4 kV sections, "
        << QString::number(m.tableBytes / 1048576.0, 'f', 1) << " MB of tables ("
        << QString::number(made, 'f', 1) << " s to make)\n";
    g_folder = folder;
    floorNow();
    out << "P = " << QString::number(g_p, 'f', 3) << " s\n";
    Host host;

    if (wanted("full read")) {
        floorNow();
        // Taken after the floor measurement and just before the peak is reset, so the difference
        // covers this read alone.
        const qint64 before = residentBytes();
        resetPeakResident();
        qint64 rows = 0;
        const double t = secondsOf([&] {
            // Holds the tables together until the lambda ends, so the peak is that of all seven in
            // memory at once, and freeing them counts in the time.
            QVector<TableRows> all;
            for (const NetTable &n : netTables().mid(0, 7))
                all << ReadShablonXML(n.base, n.attrs, n.rowElem);
            for (const TableRows &r : all)
                rows += r.size();
        });
        const qint64 peak = peakResidentBytes();
        // The ratio is the memory added at the peak over the size of the tables: 320 MB added for
        // 160 MB of XML prints 2.00.
        record("full read of every table", t,
               QString("%1 rows, %2 bytes of memory per byte of XML")
                   .arg(rows)
                   .arg(double(peak - before) / m.tableBytes, 0, 'f', 2));
    }

    // Either name runs both figures, because the save needs the window that the first one opens.
    if (wanted("sections table") || wanted("one-cell save")) {
        enter(m.bigFeeder);
        UNOM = 10;
        floorNow();
        CDlgTblUchFID *dlg = nullptr;
        const double open = secondsOf([&] {
            dlg = new CDlgTblUchFID(nullptr);
            dlg->show();
            // Handles the pending show and paint events inside the timing, so the figure covers a
            // window that is really up.
            QApplication::processEvents();
        });
        record("open the sections table of a feeder of "
                   + QString::number(dlg->tableWgt->rowCount()) + " sections",
               open);
        floorNow();
        const double save = secondsOf([&] {
            QTableWidgetItem *item = dlg->tableWgt->item(0, CDlgTblUchFID::colName1);
            // Appending makes the text differ from what was loaded, so the save has a real change
            // to write. The changed row stays in the model for the later figures.
            item->setText(item->text() + " (изм.)");
            dlg->slot_saveVtv();
        });
        record("edit one cell there and save", save);
        delete dlg;
    }

    if (wanted("calculation")) {
        enter(m.calcFeeder);
        UNOM = 10;
        floorNow();
        CDlgFID *fid = new CDlgFID(QString(), &host, &host);
        // Caller and dialog share a thread, so the slot runs to its end before invokeMethod
        // returns and the whole calculation is timed.
        const double t = secondsOf([&] { QMetaObject::invokeMethod(fid, "slot_Calc"); });
        record("one feeder's loss calculation (" + QString::number(200) + " sections)", t);
        delete fid;
    }

    // one object's windows and calculations, each reading only that object's rows
    const QString editorFigure = "one object: open the scheme editor of a feeder";
    const QString line04EditorFigure = "one object: open the scheme editor of a 0.4 kV line";
    const QString createFigure = "one object: create a feeder's scheme";
    const QString line04Figure = "one object: one 0.4 kV line's calculation";
    if (wanted(editorFigure) || wanted(line04EditorFigure) || wanted(createFigure)
        || wanted(line04Figure)) {
        // the program's windows are open and its event loop has run when one
        // object's command starts (no table is read here)
        QWidget warm;
        // Declared after its parent, so it is destroyed first and detaches itself. In the other
        // order the parent would delete an object that lives on the stack.
        QComboBox box(&warm);
        box.addItem("100%");
        QGraphicsView view(&warm);
        warm.show();
        QApplication::processEvents();
    }
    if (wanted(editorFigure)) {
        enter(m.calcFeeder);
        UNOM = 10;
        // Takes no keys and relies on the global selection, so enter() has to come first.
        const SchemeObject feeder = SchemeObject::currentFeeder();
        floorNow();
        CGraph_DMS *w = nullptr;
        const double t = secondsOf([&] {
            w = new CGraph_DMS(feeder);
            w->show();
            QApplication::processEvents();
        });
        // The row count is read from the open scene, so this stays before the delete.
        record(editorFigure + " of " + QString::number(w->m_pScene->m_Rows.size()) + " rows", t);
        delete w;
    }
    if (wanted(line04EditorFigure)) {
        enter(m.line04);
        UNOM = 10;
        const SchemeObject line = SchemeObject::currentLine04();
        floorNow();
        CeditLine04 *w = nullptr;
        const double t = secondsOf([&] {
            w = new CeditLine04(line);
            w->show();
            QApplication::processEvents();
        });
        record(line04EditorFigure + " of " + QString::number(w->m_pScene->m_Rows.size()) + " rows",
               t);
        delete w;
    }
    if (wanted(createFigure)) {
        enter(m.calcFeeder);
        floorNow();
        int nodes = 0;
        // The temporary is destroyed at the end of the statement, so its destruction is timed too.
        const double t = secondsOf([&] { nodes = CreateSxem(1).m_Nodes.size(); });
        record(createFigure + " (" + QString::number(nodes) + " nodes)", t);
    }
    if (wanted(line04Figure)) {
        enter(m.line04);
        floorNow();
        int sections = 0;
        const double t = secondsOf(
            [&] { sections = CalcLin04(m.line04.value(4), 0, 1000).m_SecKey.size(); });
        record(line04Figure + " (" + QString::number(sections) + " sections)", t);
    }

    // tree commands: the copies go to the first district, whose centres stay
    const QStringList target{"1", "1"};
    if (wanted("tree")) {
        enter({"1"});
        floorNow();
        // The argument is the object to copy and the selection is where it goes, hence enter()
        // with one key for a district and with two for a centre.
        record("tree: paste a district", secondsOf([&] { InsertObj(m.district); }));
        enter(target);
        floorNow();
        record("tree: paste a centre", secondsOf([&] { InsertObj(m.centre); }));
        // the copy is the last centre of the first district
        const TableRows zp = ReadShablonXML("zentr", {"npes", "nres", "nzp"}, "ZP");
        QStringList copy;
        // There is no break, so the last matching row wins, which is the pasted copy because it
        // stands behind the district's other centres. The deletion below indexes this list and
        // needs a match.
        for (const QStringList &z : zp)
            if (z.mid(0, 2) == target)
                copy = z;
        enter(target);
        floorNow();
        record("tree: move a centre", secondsOf([&] { ChangeObj(m.centre); }));
        floorNow();
        // Deletes the pasted copy, not the centre just moved. The level 2 agrees with enter(),
        // where three keys also give 2.
        record("tree: delete a centre",
               secondsOf([&] { DeleteObj(2, copy[0], copy[1], copy[2], QString()); }));
    }

    const QString net = Lorva_PATH + "net/model.xml";
    // The import reads the file written here, so asking for the import alone also runs this save.
    if (wanted("net") || wanted("import")) {
        floorNow();
        const double t = secondsOf([&] { CreateNet(net); });
        record("save the whole model to net/", t,
               QString::number(QFileInfo(net).size() / 1048576.0, 'f', 1) + " MB");
    }

    if (wanted("import")) {
        floorNow();
        QString npes;
        const double t = secondsOf([&] {
            CTreeImport10 imp(nullptr);
            imp.LoadTables(net);
            QStandardItemModel *model = imp.itemModel();
            const QModelIndex pes = model->index(0, 0);
            QModelIndex district;
            // Column 1 holds the keys joined by commas, such as "1,2", and is compared with the
            // wanted district, while column 0 of the same row is what gets selected.
            for (int r = 0; r < model->rowCount(pes); ++r)
                if (model->index(r, 1, pes).data().toString() == m.district.join(','))
                    district = model->index(r, 0, pes);
            // The slots take no arguments, so the district must be current before the copy, and
            // the copy must come before the add.
            imp.TreeView->setCurrentIndex(district);
            QMetaObject::invokeMethod(&imp, "slot_copyObj");
            QMetaObject::invokeMethod(&imp, "slot_addObj");
        });
        record("import a district from a model file", t);
        const TableRows pes = ReadShablonXML("pes", attrPES, "PES");
        // The last row is taken as the parent that the import added. Its key and the district's
        // own second key name the object to move.
        npes = pes.isEmpty() ? QString() : pes.last().value(0);
        enter({"1"});
        floorNow();
        record("move the imported district",
               secondsOf([&] { ChangeObj({npes, m.district.value(1)}); }));
    }

    if (wanted("net")) {
        floorNow();
        record("load a model from net/", secondsOf([&] { LoadNet(net); }));
    }

    if (wanted("archive")) {
        // five years of monthly results of the district, one month short
        const int rows = qMax(10, m.feeders + m.centres + 40);
        QVector<ResPoter> months;
        // i = 0 gives January 2021 and i = 58 gives 2025, month 11, so December 2025, written to
        // poteri.xml below, is the 60th month.
        for (int i = 0; i < 59; ++i)
            months << monthBlock({"1", "1"}, 2021 + i / 12, i % 12 + 1, rows);
        writeFileAtomic(Lorva_PATH + "arxiv10.xml", arxivXmlBytes(months));
        // Frees the built months so that they don't occupy memory while the archive is saved.
        months.clear();
        writeFileAtomic(Lorva_PATH + "poteri.xml", arxivXmlBytes({monthBlock({"1", "1"}, 2025, 12, rows)}));
        floorNow();
        const double write = secondsOf([&] { SaveArxiv(); });
        record("archive: write the 60th month's results", write,
               QString::number(QFileInfo(Lorva_PATH + "arxiv10.xml").size() / 1048576.0, 'f', 1)
                   + " MB archive");
        enter({"1", "1"});
        pYear = "2023";
        CDlgArxiv *arx = new CDlgArxiv(nullptr);
        arx->spinBox->setValue(2023);
        // The deletion works on checked rows, so the mark has to be set before the slot is
        // invoked. It is set outside the timing.
        arx->tableWidget->item(5, 1)->setCheckState(Qt::Checked);
        floorNow();
        record("archive: delete one month",
               secondsOf([&] { QMetaObject::invokeMethod(arx, "slot_delRow"); }));
        delete arx;
        pYear = "2025";
    }

    // the district data entry of a model whose feeders are all in one district
    // (as large as the model above, in a folder of its own): the save after an
    // import of 60,000 transformer rows with new energies
    const QString entryFigure = "data entry save after a 60,000-row TP import";
    if (wanted(entryFigure)) {
        QTemporaryDir entryDir;
        BigModelOptions o = BigModelOptions::ofSize(megabytes);
        // Rounds up so that one district holds every feeder: 3,000 feeders at 10 per centre give
        // 300 centres, 3,001 give 301.
        o.centresPerDistrict = (o.feeders + o.feedersPerCentre - 1) / o.feedersPerCentre;
        const BigModel one = makeBigModel(entryDir.path(), o);
        // The current directory, the path prefix and the floor's folder move together. Otherwise
        // the dialog and the floor would work on different models.
        QDir::setCurrent(entryDir.path());
        Lorva_PATH = entryDir.path() + "/";
        g_folder = entryDir.path();
        enter(one.district);
        auto *dlg = new CDlgVvodRES(nullptr);
        dlg->show();
        QApplication::processEvents();
        // Export, edit and import go through the same workbook path and must keep this order. They
        // stay outside the timing, so the figure is the save alone.
        dlg->slot_ExportTP();
        const int imported = editTransformerWorkbook(dlg->tpXlsxPath());
        dlg->slot_ImportTP();
        floorNow();
        record(entryFigure, secondsOf([&] { dlg->slot_saveVtv(); }),
               QString::number(imported) + " rows imported");
        // The window goes before the paths return to the first model and before its own folder is
        // removed at the end of the block.
        delete dlg;
        QDir::setCurrent(folder);
        Lorva_PATH = folder + "/";
        g_folder = folder;
    }

    out << "\neach figure over the floor P measured just before it:\n";
    // qAsConst keeps the loop from detaching the shared vector. A command of 2.4 s over a floor of
    // 0.8 s prints as 3.0 P.
    for (const Figure &f : qAsConst(figures))
        out << QString("%1 %2 P   (P = %3 s)\n")
                   .arg(f.name, -56)
                   .arg(f.seconds / f.p, 6, 'f', 1)
                   .arg(f.p, 0, 'f', 3);
    // The handler is a local of main, so the global pointer is cleared before that object is
    // destroyed.
    setUiHandler(nullptr);
    return 0;
}
