// Child process of tst_killwrites: runs one kind of write in a working
// directory prepared by the test, and is killed with SIGKILL by the test at a
// random moment, or kills itself at a given step of the file writers.
//
//   killwrites_child <kind> <dir> step <n>   the write once; SIGKILL at step n
//                                           (0: none; prints "steps <count>")
//   killwrites_child <kind> <dir> state <s>  the write towards state A (0) or
//                                           B (1) once, not killed
//   killwrites_child <kind> <dir> loop       the write over and over, switching
//                                           between the states A and B; prints
//                                           "ready" first
#include "ArxivFile.h"
#include "CDlgVvodRES.h"
#include "CGraph_DMS.h"
#include "CeditLine04.h"
#include "CTreeImport10.h"
#include "DistrictRun.h"
#include "DistrictRowsModel.h"
#include "FileUtil.h"
#include "Globals.h"
#include "Lorva10.h"
#include "LossRows.h"
#include "NetExchange.h"
#include "ObjectOps.h"
#include "SxemaFile.h"
#include "TableXml.h"
#include "QuietUi.h"
#include "UiSeam.h"
#include "XmlGuard.h"

#include <QApplication>
#include <QDir>
#include <QGraphicsItem>
#include <QStandardItemModel>
#include <QTreeView>

#include <csignal>
#include <cstdio>
#include <memory>
#include <unistd.h>

namespace {

// The rows a state stands for: the test wrote "<base>.A" and "<base>.B"
// files with the rows of each state beside the tables.
TableRows stateRows(const QString &file, const QStringList &attrs, const QString &rowElem)
{
    QByteArray data;
    readXmlFile(Lorva_PATH + file, &data);
    return parseTableXml(data, attrs, rowElem);
}

int g_steps = 0;

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 4)
        return 2;
    const QString kind = argv[1];
    QDir::setCurrent(argv[2]);
    Lorva_PATH = QDir::currentPath() + "/";
    const bool loop = QString(argv[3]) == "loop";
    const bool state = QString(argv[3]) == "state";
    const int killAt = argc > 4 && !state ? QString(argv[4]).toInt() : 0;
    QuietUi silent;
    setUiHandler(&silent);
    setFileSyncEnabled(false);  // a kill, not a power loss
    if (!loop)
        setFileFaultHook([killAt](const char *, const QString &) {
            if (++g_steps == killAt)
                ::raise(SIGKILL);
            return true;
        });

    std::unique_ptr<Lorva10> window;
    if (kind == "settings" || kind == "import" || kind == "modelload") {
        window.reset(new Lorva10);
        delete window->m_pAbout;
        window->m_pAbout = nullptr;
    }
    const TableRows fiderA = stateRows("fider.A", attrFid, "FIDER");
    const TableRows fiderB = stateRows("fider.B", attrFid, "FIDER");
    const TableRows rowsA = stateRows("poteri.A", attrArx, "ResArxiv");
    const TableRows rowsB = stateRows("poteri.B", attrArx, "ResArxiv");
    QByteArray poteriA, poteriB;
    readXmlFile(Lorva_PATH + "poteri.A", &poteriA);
    readXmlFile(Lorva_PATH + "poteri.B", &poteriB);
    QByteArray sxA, sxB;
    readXmlFile(Lorva_PATH + "sxema.A", &sxA);
    readXmlFile(Lorva_PATH + "sxema.B", &sxB);

    // a scheme editor open on feeder 1,1,1,1 (or its 0.4 kV line 1)
    std::unique_ptr<SchemeEditorWindow> editor;
    if (kind == "feedereditor" || kind == "line04editor") {
        SchemeObject o;
        o.keys = QStringList{"1", "1", "1", "1"};
        if (kind == "line04editor")
            o.keys << "1";
        o.unom = 10;
        o.names = QStringList{"РЭС", "ПС", "Фидер"};
        if (kind == "line04editor")
            editor.reset(new CeditLine04(o));
        else
            editor.reset(new CGraph_DMS(o));
    }

    // one write towards state A (even) or B (odd)
    auto write = [&](int i) {
        const bool b = i % 2 == 1;
        if (kind == "table") {
            saveShablonXML("fider", attrFid, "FIDER", "net10_fider", b ? fiderB : fiderA);
        } else if (kind == "archive") {
            // the merge of one result file into the archive
            QFile::remove(Lorva_PATH + "poteri.xml");
            QFile::copy(Lorva_PATH + (b ? "poteri.B" : "poteri.A"), Lorva_PATH + "poteri.xml");
            SaveArxiv();
        } else if (kind == "poteri") {
            writePoteriFile({"1", "2025", "1", "1", "000"}, b ? rowsB : rowsA);
        } else if (kind == "districtrun") {
            killwrites::districtRun(b);
        } else if (kind == "settings") {
            window->m_ModelName = b ? "B" : "A";
            window->slot_SaveTools();
        } else if (kind == "netsave") {
            CreateNet(Lorva_PATH + "net/model.xml");
        } else if (kind == "netload") {
            LoadNet(Lorva_PATH + (b ? "net/B.xml" : "net/A.xml"));
        } else if (kind == "import") {
            auto *dlg = new CTreeImport10(window.get());
            dlg->LoadTables(Lorva_PATH + "net/A.xml");
            QStandardItemModel *model = dlg->itemModel();
            dlg->TreeView->setCurrentIndex(model->index(1, 0, model->index(0, 0)));
            dlg->CopyButton->click();
            dlg->AddButton->click();
            delete dlg;
        } else if (kind == "paste") {
            NPES = "1";
            NRES = "1";
            NZP = "1";
            InsertObj({"1", "1", "1", "1"});
        } else if (kind == "modelload") {
            // "Загрузить модель": the tables and the settings naming the model
            window->m_FileMode = 1;
            QMetaObject::invokeMethod(window.get(), "slot_FilSelected",
                                      Q_ARG(QString, b ? "B.xml" : "A.xml"));
        } else if (kind == "scheme") {
            const QVector<SxemaBlock> blocks = parseSxemaBlocks(b ? sxB : sxA, sxemaFidKind());
            SxemaFid s;
            s.m_Key = blocks.value(0).key;
            s.m_Nodes = blocks.value(0).nodes;
            s.m_Lines = blocks.value(0).lines;
            s.m_Transfs = blocks.value(0).transfs;
            saveSxemaXML(s);
        } else if (kind == "entry") {
            // the district data entry: a centre, feeder and section value of
            // every row of district 1,1 it holds set to the state's tag, then saved
            NPES = "1";
            NRES = "1";
            CDlgVvodRES dlg(nullptr);
            const QString tag = b ? "222" : "111";
            const QPair<DistrictRowsModel *, const char *> cells[] = {
                {dlg.modelZP(), "ener_stor"}, {dlg.modelFid(), "enerp"}, {dlg.modelTR(), "nagr"}};
            for (const auto &c : cells)
                for (int r = 0; r < c.first->rows().size(); ++r)
                    c.first->setText(r, c.first->column(c.second), tag);
            dlg.slot_saveVtv();
        } else if (editor) {
            // the first section renamed and node 0 moved, saved together
            SchemeScene *sc = editor->scene();
            const int row = sc->rowOfKey("1");
            sc->m_Rows[row][sc->table().colName] = b ? "B" : "A";
            sc->m_Changed = true;
            for (const SORTED_OBJECT_INF *o : sc->m_Objects)
                if (o->kind == SchemeKind::Node && o->key == "0")
                    o->item->setPos(b ? 200 : 100, o->item->pos().y());
            editor->SaveXmLButton->click();
        }
    };

    if (state) {
        write(argc > 4 ? QString(argv[4]).toInt() : 0);
        return 0;
    }
    if (!loop) {
        write(1);
        printf("steps %d\n", g_steps);
        fflush(stdout);
        return 0;
    }
    printf("ready\n");
    fflush(stdout);
    for (int i = 1;; ++i)
        write(i);
}
