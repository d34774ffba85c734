// The longest freeze of every long command on the large model: the longest
// time the program lets no events through (FreezeMeter.h), which the user
// sees as a frozen program, and the command's whole time as a multiple of
// the floor P measured just before it.
//
//   QT_QPA_PLATFORM=offscreen bench_freezes [megabytes [only]]
//
// The model of BigModel.h as one district (3,000 feeders at the default
// 160 MB). The commands run through the real windows, the object tree and
// the functions the main window calls, one after another on the same
// model (only: run the commands whose name holds this text, and what they
// need). A command that opens report pages is followed by the longest gap
// of the event loop while the pages finish their layout.
#include "ArxivFile.h"
#include "ArchiveBlocks.h"
#include "BenchTree.h"
#include "BigModel.h"
#include "CDlgArxiv.h"
#include "CDlgFID.h"
#include "CDlgPES.h"
#include "CDlgRES.h"
#include "CDlgTblUchFID.h"
#include "CDlgVvodRES.h"
#include "CDlgZP.h"
#include "CTreeImport10.h"
#include "CTreeLorva10.h"
#include "FileUtil.h"
#include "FreezeMeter.h"
#include "Globals.h"
#include "LevelWindowHost.h"
#include "NetExchange.h"
#include "ReportFiles.h"
#include "TableXml.h"
#include "Xlsx.h"
#include "SliceRelease.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeView>

#include <functional>

namespace {

QTextStream out(stdout);

class Host : public QWidget, public LevelWindowHost
{
public:
    void Refresh(bool) override {}
    void levelWindowDestroyed(int, QWidget *) override {}
};

QString fmt(double v, int decimals = 2)
{
    return QString::number(v, 'f', decimals);
}

void invoke(QObject *o, const char *slot)
{
    QMetaObject::invokeMethod(o, slot);
}

// Codes of the children of the item of keys (of the enterprises for none).
QStringList treeChildren(CTreeLorva10 &tree, const QStringList &keys)
{
    QStandardItemModel *model = tree.itemModel();
    const QModelIndex parent = keys.isEmpty() ? QModelIndex() : treeItem(tree, keys);
    QStringList codes;
    for (int r = 0; r < model->rowCount(parent); ++r)
        codes << model->index(r, 1, parent).data().toString();
    return codes;
}

// Ticks the month rows of an archive window.
void tick(CDlgArxiv &w, const QVector<int> &rows)
{
    for (int i = 0; i < w.tableWidget->rowCount(); ++i)
        w.tableWidget->item(i, 1)->setCheckState(rows.contains(i) ? Qt::Checked : Qt::Unchecked);
}

} // namespace

int main(int argc, char **argv)
{
    keepFreedMemoryWhileWorking();  // the heap as the program has it
    QApplication app(argc, argv);
    benchNow();
    const QStringList args = app.arguments();
    const double megabytes = args.size() > 1 ? args[1].toDouble() : 160;
    const QString only = args.value(2);
    auto wanted = [&](const QString &name) { return only.isEmpty() || name.contains(only); };

    QTemporaryDir temp;
    const QString folder = temp.path();
    QDir::setCurrent(folder);
    Lorva_PATH = folder + "/";
    BigModelOptions o = BigModelOptions::ofSize(megabytes);
    o.centresPerDistrict = (o.feeders + o.feedersPerCentre - 1) / o.feedersPerCentre;
    const BigModel m = makeBigModel(folder, o);
    if (!m.ok) {
        out << "could not write the model into " << folder << "\n";
        return 1;
    }
    out << m.districts << " district, " << m.centres << " centres, " << m.feeders << " feeders, "
        << m.sections << " sections, " << fmt(m.tableBytes / 1048576.0, 1) << " MB of tables\n";
    out.flush();

    FreezeMeter ui;
    setUiHandler(&ui);
    setBenchSettings();

    struct Row {
        QString name;
        double total, freeze, p, layout;
        int steps;
        QString where;
    };
    QVector<Row> rows;
    auto measure = [&](const QString &name, const std::function<void()> &command) {
        if (!wanted(name))
            return;
        const double p = floorSeconds(folder, 1);
        ui.start();
        const double t0 = benchNow();
        command();
        ui.mark();
        const double total = benchNow() - t0;
        const double layout = ui.viewers.isEmpty() ? 0 : settleLayout(ui.viewers);
        ui.closeViewers();
        rows.append({name, total, ui.longest, p, layout, ui.steps, ui.longestBefore});
        out << name.leftJustified(44) << fmt(total).rightJustified(8)
            << fmt(ui.longest).rightJustified(9) << fmt(total / p, 1).rightJustified(8)
            << QString::number(ui.steps).rightJustified(8) << fmt(layout).rightJustified(8)
            << "  " << ui.longestBefore << "\n";
        if (!ui.longestEnds.isEmpty())
            out << ui.longestEnds;
        out.flush();
    };
    out << "command                                      total s  freeze s     x P   steps  layout\n";

    const QStringList d = m.district, c = m.centre, f = m.calcFeeder;
    Host host;

    // calculations and reports through the level windows
    measure("enterprise loss calculation", [&] {
        enterObject({d[0]});
        CDlgPES w(d[0], &host, &host);
        invoke(&w, "slot_CalcPES");
    });
    measure("enterprise parameter report", [&] {
        enterObject({d[0]});
        CDlgPES w(d[0], &host, &host);
        invoke(&w, "slot_ParamPES");
    });
    measure("district loss calculation", [&] {
        enterObject(d);
        CDlgRES w(d.join(','), &host, &host);
        invoke(&w, "slot_CalcRES");
    });
    measure("district parameter report", [&] {
        enterObject(d);
        CDlgRES w(d.join(','), &host, &host);
        invoke(&w, "slot_ParamRES");
    });
    measure("supply centre calculation", [&] {
        enterObject(c);
        UNOM = 10;
        CDlgZP w(c.join(','), &host, &host);
        invoke(&w, "slot_Exec");
    });
    measure("supply centre short circuits", [&] {
        enterObject(c);
        UNOM = 10;
        CDlgZP w(c.join(','), &host, &host);
        invoke(&w, "slot_TKZ");
    });
    measure("supply centre parameter report", [&] {
        enterObject(c);
        CDlgZP w(c.join(','), &host, &host);
        invoke(&w, "slot_Param");
    });
    measure("feeder parameter report", [&] {
        enterObject(f);
        UNOM = 10;
        CDlgFID w(f.join(','), &host, &host);
        invoke(&w, "slot_Param");
    });
    measure("one feeder's calculation", [&] {
        enterObject(f);
        UNOM = 10;
        CDlgFID w(f.join(','), &host, &host);
        invoke(&w, "slot_Calc");
    });

    // the archive: five years of the district's months, one month short
    if (wanted("archive")) {
        const int n = m.feeders + m.centres + 40;
        QVector<ResPoter> months;
        for (int i = 0; i < 59; ++i)
            months << monthBlock(d, 2021 + i / 12, i % 12 + 1, n);
        writeFileAtomic(Lorva_PATH + "arxiv10.xml", arxivXmlBytes(months));
        months.clear();
        writeFileAtomic(Lorva_PATH + "poteri.xml", arxivXmlBytes({monthBlock(d, 2025, 12, n)}));
        out << "archive of " << fmt(QFileInfo(Lorva_PATH + "arxiv10.xml").size() / 1048576.0, 1)
            << " MB\n";
    }
    measure("archive: merge of the month's results", [&] {
        enterObject(d);
        CDlgRES w(d.join(','), &host, &host);
        invoke(&w, "slot_SaveArx");
    });
    CDlgArxiv *arx = nullptr;
    measure("archive: open the window", [&] {
        enterObject(d);
        pYear = "2024";
        arx = new CDlgArxiv(nullptr);
        arx->show();
        QApplication::processEvents();
    });
    if (arx) {
        tick(*arx, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
        measure("archive: energy report of 12 months", [&] { invoke(arx, "slot_showArxiv"); });
        measure("archive: power report of 12 months", [&] { invoke(arx, "slot_showPower"); });
        measure("archive: forms of 12 months", [&] { invoke(arx, "slot_showExcel"); });
        tick(*arx, {4});
        measure("archive: delete one month", [&] { invoke(arx, "slot_delRow"); });
        delete arx;
        pYear = "2025";
    }

    // the sections table of the largest feeder
    CDlgTblUchFID *uch = nullptr;
    measure("sections table: open (largest feeder)", [&] {
        enterObject(m.bigFeeder);
        UNOM = 10;
        uch = new CDlgTblUchFID(nullptr);
        uch->show();
        QApplication::processEvents();
    });
    if (uch) {
        QTableWidgetItem *item = uch->tableWgt->item(0, CDlgTblUchFID::colName1);
        item->setText(item->text() + " (изм.)");
        measure("sections table: save one cell", [&] { invoke(uch, "slot_saveVtv"); });
        delete uch;
    }

    // the district's data entry
    CDlgVvodRES *entry = nullptr;
    measure("data entry: open the district", [&] {
        enterObject(d);
        entry = new CDlgVvodRES(nullptr);
        entry->show();
        QApplication::processEvents();
    });
    if (entry) {
        measure("data entry: export the feeders", [&] { entry->slot_ExportFid(); });
        measure("data entry: export the transformers", [&] { entry->slot_ExportTP(); });
        // new energies for every transformer row
        {
            xlsx::Workbook wb;
            xlsx::Workbook::load(entry->tpXlsxPath(), &wb);
            QVector<QStringList> book;
            for (int i = 1; i <= wb.lastRow(0); ++i) {
                QStringList row;
                for (int col = 1; col <= 9; ++col)
                    row << wb.cellText(0, i, col);
                if (i > 1)
                    row[8] = QString::number(i);
                book << row;
            }
            QFile::remove(entry->tpXlsxPath());
            SaveXlsx(entry->tpXlsxPath(), book);
        }
        measure("data entry: import the feeders", [&] { entry->slot_ImportFid(); });
        measure("data entry: import the transformers", [&] { entry->slot_ImportTP(); });
        measure("data entry: save", [&] { entry->slot_saveVtv(); });
        delete entry;
    }

    // the whole model to net/ and back, and a district imported from it
    const QString net = Lorva_PATH + "net/model.xml";
    measure("model: save to net/", [&] { CreateNet(net); });
    measure("model: import a district from net/", [&] {
        CTreeImport10 imp(nullptr);
        {
            // as the file menu opens it
            WaitScope wait("Добавление данных");
            imp.LoadTables(net);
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
    });
    measure("model: load from net/", [&] { LoadNet(net); });

    // tree commands through the object tree
    CTreeLorva10 tree;
    auto copyAt = [&](const QStringList &keys) {
        select(tree, keys);
        invoke(&tree, "slot_copyObj");
    };
    auto other = [&](const QStringList &parent, const QString &code) {
        for (const QString &child : treeChildren(tree, parent))
            if (child != code)
                return child.split(',');
        return QStringList();
    };
    measure("tree: paste a district", [&] {
        copyAt(d);
        select(tree, d);
        invoke(&tree, "slot_InsertObj");
    });
    measure("tree: move a district", [&] {
        const QStringList copy = other({d[0]}, d.join(','));
        copyAt(copy);
        select(tree, d);
        invoke(&tree, "slot_ChangeObj");
    });
    measure("tree: sort the districts", [&] {
        select(tree, d);
        invoke(&tree, "slot_SortObj");
    });
    measure("tree: delete a district", [&] {
        select(tree, other({d[0]}, d.join(',')));
        invoke(&tree, "slot_delObj");
    });
    measure("tree: paste a centre", [&] {
        copyAt(c);
        select(tree, c);
        invoke(&tree, "slot_InsertObj");
    });
    QStringList pasted;
    measure("tree: move a centre", [&] {
        const QStringList before = treeChildren(tree, d);
        pasted = before.value(treeChildren(tree, d).indexOf(c.join(',')) + 1).split(',');
        copyAt(pasted);
        select(tree, treeChildren(tree, d).value(0).split(','));
        invoke(&tree, "slot_ChangeObj");
    });
    measure("tree: sort the centres", [&] {
        select(tree, c);
        invoke(&tree, "slot_SortObj");
    });
    measure("tree: delete a centre", [&] {
        select(tree, pasted);
        invoke(&tree, "slot_delObj");
    });

    out << "\ncommand                                      total s  freeze s     x P\n";
    for (const Row &r : qAsConst(rows))
        out << r.name.leftJustified(44) << fmt(r.total).rightJustified(8)
            << fmt(r.freeze).rightJustified(9) << fmt(r.total / r.p, 1).rightJustified(8) << "\n";
    QStringList warnings;
    for (const QString &n : qAsConst(ui.notices))
        if (!n.startsWith("Информация"))
            warnings << n.left(200);
    if (!warnings.isEmpty())
        out << "\nboxes shown:\n  " << warnings.join("\n  ") << "\n";
    setUiHandler(nullptr);
    return 0;
}
