// Every window saves into its own object of its own model: the real main
// window, tree and windows on a copy of the demo, driven offscreen with the
// boxes recorded; the files are read back afterwards.
#include "BusItem.h"
#include "CDlgFID.h"
#include "CDlgRES.h"
#include "CDlgTblFid04.h"
#include "CDlgTblUch04.h"
#include "CDlgTblUchFID.h"
#include "CDlgVvodRES.h"
#include "CDlgZP.h"
#include "DistrictRowsModel.h"
#include "CFileDlg.h"
#include "CGraph_DMS.h"
#include "CTreeLorva10.h"
#include "Lorva10.h"
#include "NetExchange.h"
#include "ObjectOps.h"
#include "TableXml.h"
#include "TestEnv.h"
#include "WindowBinding.h"
#include "ui_Lorva10.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

const QString kFeeder1 = "ф.10-01 Поселок Приозерный";
const QString kFeeder2 = "ф.10-02 Промзона";
const QString kFeeder3 = "ф.10-03 Лесозавод";
const QString kCentre1 = "ПС 110/10 кВ Приозерная, 1 СШ 10 кВ";
const QString kCentre2Feeder = "ф.6-01 Центр";  // a feeder of centre 1,1,2
const QString kOtherCentre = "ПС 110/35/10 кВ Заречная, СШ 10 кВ";  // 1,2,1, another district
const QString kDistrict = "Приозерный РЭС";

void flush()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TableRows table(const QString &base, const QStringList &attrs, const QString &elem)
{
    TableRead st = TableRead::Missing;
    const TableRows rows = ReadShablonXML(base, attrs, elem, &st);
    return st == TableRead::Complete ? rows : TableRows();
}

TableRows rowsOf(const TableRows &rows, const QStringList &keys)
{
    TableRows out;
    for (const QStringList &r : rows)
        if (r.mid(0, keys.size()) == keys)
            out.append(r);
    return out;
}

TableRows feeders() { return table("fider", attrFid, "FIDER"); }
TableRows sections() { return table("uch_fid", attrUchFid, "UCH_FID"); }
TableRows lines04() { return table("fider04", attrFid04, "FID04"); }
TableRows sections04() { return table("uch_04", attrUch04, "UCH_04"); }

QString value(const QStringList &row, const QStringList &attrs, const char *attr)
{
    return row.value(attrs.indexOf(attr));
}

const char *const kModelFiles[] = {"pes.xml", "res.xml", "zentr.xml", "fider.xml",
                                   "uch_fid.xml", "fider04.xml", "uch_04.xml", "kat_lin.xml",
                                   "kat_tr.xml"};

QMap<QString, QByteArray> modelBytes(const TestEnv &env)
{
    QMap<QString, QByteArray> out;
    for (const char *f : kModelFiles)
        out.insert(f, env.readFile(f));
    return out;
}

QVector<TableRows> modelRows()
{
    QVector<TableRows> out;
    for (const NetTable &t : netTables())
        out.append(table(t.base, t.attrs, t.rowElem));
    return out;
}

QModelIndex findItem(QStandardItemModel *m, const QString &name, const QModelIndex &parent = {})
{
    for (int r = 0; r < m->rowCount(parent); ++r) {
        const QModelIndex i = m->index(r, 0, parent);
        if (i.data().toString() == name)
            return i;
        const QModelIndex below = findItem(m, name, i);
        if (below.isValid())
            return below;
    }
    return {};
}

int rowWith(QTableWidget *t, int col, const QString &text)
{
    for (int r = 0; r < t->rowCount(); ++r)
        if (t->item(r, col) && t->item(r, col)->text() == text)
            return r;
    return -1;
}

// Sets a cell of the held row of a data-entry table whose name is name.
void typeInto(DistrictRowsModel *m, const QString &name, const char *attr, const QString &text)
{
    const int cName = m->column("name");
    for (int r = 0; r < m->rows().size(); ++r)
        if (m->text(r, cName) == name) {
            QVERIFY(m->setText(r, m->column(attr), text));
            return;
        }
    QFAIL(qPrintable("no row " + name));
}

template <class W> QList<W *> openWindows()
{
    QList<W *> out;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *x = qobject_cast<W *>(w))
            if (x->isVisible())
                out.append(x);
    return out;
}

// The main window on the working directory of the test, with its tree.
class App
{
public:
    App()
    {
        main = std::make_unique<Lorva10>();
        main->show();
        tree = main->m_pTree;
    }
    ~App()
    {
        main.reset();
        // the parentless windows of the test (scheme editors) go with it
        for (WindowBinding *b : boundWindows())
            if (auto *w = qobject_cast<QWidget *>(b->window()))
                if (!w->parentWidget())
                    w->deleteLater();
        flush();
    }

    void select(const QString &name)
    {
        const QModelIndex i = findItem(tree->itemModel(), name);
        QVERIFY2(i.isValid(), qPrintable(name));
        tree->TreeView->setCurrentIndex(i);
    }
    template <class W> W *enter(const QString &name, int level)
    {
        select(name);
        tree->VxodButton->click();
        return qobject_cast<W *>(tree->levelWindow(level));
    }
    CDlgFID *feederWindow(const QString &name) { return enter<CDlgFID>(name, 3); }

    static CDlgTblUchFID *sectionsOf(CDlgFID *f)
    {
        f->InfoUchFid->click();
        return qobject_cast<CDlgTblUchFID *>(f->m_pTblUchFID.data());
    }
    static CDlgTblFid04 *linesOf(CDlgFID *f)
    {
        f->InfoLin04->click();
        return qobject_cast<CDlgTblFid04 *>(f->m_pTblFid04.data());
    }
    static CDlgTblUch04 *lineSections(CDlgTblFid04 *lines, int row)
    {
        lines->tableWgt->setCurrentCell(row, CDlgTblFid04::colNazv);
        lines->SxemaButton->click();
        return lines->m_pTblUch04.data();
    }
    static CGraph_DMS *editorOf(CDlgFID *f)
    {
        f->SxemaEdit->click();
        for (CGraph_DMS *e : openWindows<CGraph_DMS>())
            if (e->object().keys == f->m_Keys)
                return e;
        return nullptr;
    }

    std::unique_ptr<Lorva10> main;
    CTreeLorva10 *tree = nullptr;
};

// A node of an editor's scene.
BusItem *nodeOf(SchemeEditorWindow *e, const QString &key)
{
    for (const SORTED_OBJECT_INF *o : e->scene()->m_Objects)
        if (o->kind == SchemeKind::Node && o->key == key)
            return qgraphicsitem_cast<BusItem *>(o->item);
    return nullptr;
}

QStringList unsavedTitles(const UiRecorder &ui)
{
    QStringList out;
    for (const UiRecorder::Event &e : ui.events)
        if (e.kind == "unsaved")
            out << e.title;
    return out;
}

} // namespace

class TstBinding : public QObject
{
    Q_OBJECT
private slots:
    void init() { QLocale::setDefault(QLocale::c()); }
    void modelLoadClosesEveryWindowOfTheModel();
    void closingAParentAsksItsChildren();
    void treeCommandsCloseTheWindowsOfWhatTheyTouch_data();
    void treeCommandsCloseTheWindowsOfWhatTheyTouch();
    void pasteAndSortLeaveWindowsOnTheirObjects();
    void numbersOfDeletedObjectsAreNotHandedToOldWindows();
    void deletedCopyIsNotPasted_data();
    void deletedCopyIsNotPasted();
    void windowOfAnObjectGoneRefusesToSave();
    void twoWindowsOfOneFeederNeverGiveOneNumber();
    void questionsInTheWindowsWords();
    void noticesOnlyToWindowsWhoseRowsWereWritten();
};

// Case 1: a model load closes every window of the old model first, asking
// about unsaved edits ("Отмена" keeps the model and the windows); afterwards
// nothing of the old model is open, and nothing it held is written.
void TstBinding::modelLoadClosesEveryWindowOfTheModel()
{
    TestEnv env;
    env.copyDemo();
    QVERIFY(QDir().mkpath(env.path("net")));
    CreateNet(env.path("net/другая.xml"));
    const QVector<TableRows> loaded = modelRows();
    App app;
    CDlgFID *feeder = app.feederWindow(kFeeder1);
    QVERIFY(feeder);
    feeder->DnFID->setText("ДН-1");
    CDlgTblUchFID *secs = App::sectionsOf(feeder);
    QVERIFY(secs);
    secs->slot_addTrans();
    CGraph_DMS *editor = App::editorOf(feeder);
    QVERIFY(editor);
    editor->scene()->m_pMenuNode = nodeOf(editor, "1");
    editor->scene()->AddLine();
    QVERIFY(editor->hasUnsavedChanges());
    CDlgRES *district = app.enter<CDlgRES>(kDistrict, 1);
    QVERIFY(district);
    district->VvodRES->click();
    auto *entry = qobject_cast<CDlgVvodRES *>(district->m_pVvodRES.data());
    QVERIFY(entry);
    typeInto(entry->modelFid(), kFeeder2, "enerp", "1800.000");
    // the working model differs from the file to load: its feeder 2 has 1711.900
    QVector<QPointer<QWidget>> windows{feeder, secs, editor, district, entry};

    auto load = [&] {
        env.ui.answers = {false};
        app.main->ui->Model_Load->click();
        CFileDlg *dlg = app.main->m_pFileDlg;
        const QList<QListWidgetItem *> found = dlg->FileList->findItems("другая.xml", Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        dlg->FileList->setCurrentItem(found.first());
        dlg->OKButt->click();
        flush();
    };

    // "Отмена" for the third window asked: no load, every window as it was
    env.ui.clear();
    env.ui.unsavedAnswers = {UnsavedAnswer::Discard, UnsavedAnswer::Discard,
                             UnsavedAnswer::Cancel};
    load();
    QCOMPARE(env.ui.count("unsaved"), 3);
    QVERIFY(!env.ui.has("notice", "Загружена новая сеть"));
    for (const QPointer<QWidget> &w : windows)
        QVERIFY(w && w->isVisible());
    QVERIFY(app.main->isVisible());
    QCOMPARE(feeder->DnFID->text(), QString("ДН-1"));
    QVERIFY(secs->hasUnsavedChanges() && editor->hasUnsavedChanges()
            && entry->hasUnsavedChanges());

    // everything discarded: deepest first, the data entry of the district last
    env.ui.clear();
    env.ui.unsavedAnswers.clear();
    env.ui.defaultUnsaved = UnsavedAnswer::Discard;
    const QStringList titles{secs->windowTitle(), feeder->windowTitle(), editor->windowTitle(),
                             entry->windowTitle()};
    load();
    QCOMPARE(unsavedTitles(env.ui), titles);
    QVERIFY(env.ui.has("notice", "Загружена новая сеть. Войдите в программу заново"));
    for (const QPointer<QWidget> &w : windows)
        QVERIFY(!w);
    QVERIFY(!app.main->isVisible());
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY2(!w->isVisible(), qPrintable(w->objectName() + " " + w->windowTitle()));
    QVERIFY(boundWindows().isEmpty());
    // the new model as the file holds it: nothing of the old windows in it
    QCOMPARE(modelRows(), loaded);
    QCOMPARE(value(rowsOf(feeders(), {"1", "1", "1", "2"}).value(0), attrFid, "enerp"),
             QString("1711.900"));
}

// Case 2: closing a window closes its open children the same way: each with
// unsaved edits asks, and "Отмена" keeps them all open.
void TstBinding::closingAParentAsksItsChildren()
{
    TestEnv env;
    env.copyDemo();
    const QMap<QString, QByteArray> before = modelBytes(env);
    App app;
    {
        // the district window and its data entry with typed energies
        CDlgRES *district = app.enter<CDlgRES>(kDistrict, 1);
        district->VvodRES->click();
        QPointer<CDlgVvodRES> entry = qobject_cast<CDlgVvodRES *>(district->m_pVvodRES.data());
        QVERIFY(entry);
        typeInto(entry->modelFid(), kFeeder2, "enerp", "1800.000");
        QPointer<CDlgRES> guard(district);
        env.ui.unsavedAnswers = {UnsavedAnswer::Cancel};
        district->close();
        flush();
        QVERIFY(guard && entry && district->isVisible() && entry->isVisible());
        QCOMPARE(unsavedTitles(env.ui), QStringList{entry->windowTitle()});
        env.ui.clear();
        env.ui.unsavedAnswers = {UnsavedAnswer::Discard};
        district->close();
        flush();
        QVERIFY(!guard && !entry);
        QCOMPARE(env.ui.count("unsaved"), 1);
    }
    QCOMPARE(modelBytes(env), before);

    // the lines table of a feeder and the sections table of one of its lines
    env.ui.clear();
    CDlgFID *feeder = app.feederWindow(kFeeder2);
    QPointer<CDlgTblFid04> lines = App::linesOf(feeder);
    QVERIFY(lines);
    QPointer<CDlgTblUch04> line = App::lineSections(lines, 0);
    QVERIFY(line);
    const QStringList lineKeys = line->keys();
    line->slot_addRow();  // the line had no sections: it opened with one new
    line->slot_addRow();
    QVERIFY(line->hasUnsavedChanges());
    env.ui.unsavedAnswers = {UnsavedAnswer::Cancel};
    lines->close();
    flush();
    QVERIFY(lines && line && lines->isVisible() && line->isVisible());
    QCOMPARE(unsavedTitles(env.ui), QStringList{line->windowTitle()});

    // the feeder window asks for the line's sections too; "Сохранить" saves them
    env.ui.clear();
    env.ui.unsavedAnswers = {UnsavedAnswer::Save};
    QPointer<CDlgFID> guard(feeder);
    feeder->close();
    flush();
    QVERIFY(!guard && !lines && !line);
    QCOMPARE(env.ui.count("unsaved"), 1);
    QCOMPARE(rowsOf(sections04(), lineKeys).size(), 3);
}

// Tree commands × open windows, with and without unsaved edits. The data
// entry lives only while its district window is open, and that window blocks
// the tree: its question comes when the user closes the district window to
// reach the tree.
void TstBinding::treeCommandsCloseTheWindowsOfWhatTheyTouch_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("edit");
    for (const char *command : {"delete feeder", "move feeder", "delete centre", "move centre"})
        for (const char *window : {"feeder window", "sections table", "lines table",
                                   "line sections table", "scheme editor", "centre window",
                                   "data entry"})
            for (const char *edit : {"none", "discard", "cancel", "save"})
                QTest::newRow(qPrintable(QString("%1, %2, %3").arg(command, window, edit)))
                    << command << window << edit;
}

void TstBinding::treeCommandsCloseTheWindowsOfWhatTheyTouch()
{
    QFETCH(QString, command);
    QFETCH(QString, window);
    QFETCH(QString, edit);
    TestEnv env;
    env.copyDemo();
    App app;
    const QStringList f2{"1", "1", "1", "2"};
    QPointer<QWidget> w;
    QPointer<CDlgRES> district;
    std::function<bool()> edited;
    if (window == "centre window") {
        auto *centre = app.enter<CDlgZP>(kCentre1, 2);
        if (edit != "none")
            centre->DnZP->setText("ДН ЦП");
        w = centre;
        edited = [centre] { return centre->DnZP->text() == "ДН ЦП"; };
    } else if (window == "data entry") {
        district = app.enter<CDlgRES>(kDistrict, 1);
        QVERIFY(district);
        district->VvodRES->click();
        auto *entry = qobject_cast<CDlgVvodRES *>(district->m_pVvodRES.data());
        QVERIFY(entry);
        if (edit != "none")
            typeInto(entry->modelFid(), kFeeder2, "enerp", "1800.000");
        w = entry;
        edited = [entry] { return entry->hasUnsavedChanges(); };
    } else {
        CDlgFID *feeder = app.feederWindow(kFeeder2);
        QVERIFY(feeder);
        w = feeder;
        if (window == "feeder window") {
            if (edit != "none")
                feeder->DnFID->setText("ДН-2");
            edited = [feeder] { return feeder->DnFID->text() == "ДН-2"; };
        } else if (window == "sections table") {
            CDlgTblUchFID *t = App::sectionsOf(feeder);
            if (edit != "none")
                t->slot_addTrans();
            w = t;
            edited = [t] { return t->hasUnsavedChanges(); };
        } else if (window == "lines table") {
            CDlgTblFid04 *t = App::linesOf(feeder);
            if (edit != "none")
                t->slot_addRow();
            w = t;
            edited = [t] { return t->hasUnsavedChanges(); };
        } else if (window == "line sections table") {
            CDlgTblUch04 *t = App::lineSections(App::linesOf(feeder), 1);
            QVERIFY(t);
            if (edit != "none")
                t->slot_addRow();
            w = t;
            edited = [t] { return t->hasUnsavedChanges(); };
        } else {
            CGraph_DMS *e = App::editorOf(feeder);
            QVERIFY(e);
            if (edit != "none") {
                e->scene()->m_pMenuNode = nodeOf(e, "1");
                e->scene()->AddLine();
            }
            w = e;
            edited = [e] { return e->hasUnsavedChanges(); };
        }
    }
    QVERIFY(w && w->isVisible());
    QCOMPARE(edited(), edit != "none");
    const QMap<QString, QByteArray> before = modelBytes(env);
    const QString dnzp =
        value(rowsOf(table("zentr", attrZP, "ZP"), {"1", "1", "1"}).value(0), attrZP, "dnzp");
    const int sectionsBefore = rowsOf(sections(), f2).size();
    const int linesBefore = rowsOf(lines04(), f2).size();

    env.ui.clear();
    env.ui.answers = {false, false};
    if (window == "scheme editor")
        env.ui.answers << false;  // its new line has no brand: saved all the same
    env.ui.unsavedAnswers = {edit == "cancel"    ? UnsavedAnswer::Cancel
                             : edit == "discard" ? UnsavedAnswer::Discard
                                                 : UnsavedAnswer::Save};
    if (district) {
        // the open district window blocks the tree, so no command reaches the
        // objects under its data entry; the user closes the district window
        // first, which asks for the data entry ("Отмена" keeps both open and
        // the tree blocked)
        const CTreeLorva10 *t = app.tree;
        for (const QWidget *c : std::initializer_list<const QWidget *>{
                 t->TreeView, t->DelButton, t->CopyButton, t->ChangeButton, t->AddButton,
                 t->SortButton})
            QVERIFY2(!c->isEnabled(), qPrintable(c->objectName()));
        district->close();
        flush();
        QCOMPARE(bool(district), edit == "cancel");
        QCOMPARE(app.tree->TreeView->isEnabled(), edit != "cancel");
    }
    if (command == "move feeder" || command == "move centre") {
        const bool feeder = command == "move feeder";
        app.select(feeder ? kFeeder2 : kCentre1);
        app.tree->CopyButton->click();
        app.select(feeder ? kCentre2Feeder : kOtherCentre);
        app.tree->ChangeButton->click();
    } else {
        app.select(command == "delete feeder" ? kFeeder2 : kCentre1);
        app.tree->DelButton->click();
    }
    flush();

    // the centre window is touched only when its centre goes
    const bool touched = window != "centre window" || command.endsWith("centre");
    QCOMPARE(env.ui.count("unsaved"), touched && edit != "none" ? 1 : 0);
    if (touched && edit == "cancel") {
        // nothing done, the window keeps its edit
        QVERIFY(w && w->isVisible() && edited());
        QCOMPARE(modelBytes(env), before);
        return;
    }
    QCOMPARE(bool(w), !touched);
    QVERIFY(rowsOf(feeders(), f2).isEmpty());  // moved or deleted
    QVERIFY(rowsOf(sections(), f2).isEmpty());
    QVERIFY(rowsOf(lines04(), f2).isEmpty());
    QVERIFY(rowsOf(sections04(), f2).isEmpty());
    if (command.startsWith("move")) {
        // the moved feeder with everything below it, and what was saved
        const QStringList moved = command == "move feeder" ? QStringList{"1", "1", "2", "4"}
                                                           : QStringList{"1", "2", "2", "2"};
        const TableRows row = rowsOf(feeders(), moved);
        QCOMPARE(row.size(), 1);
        QCOMPARE(value(row[0], attrFid, "name"), kFeeder2);
        const bool saved = edit == "save" && touched;
        QCOMPARE(value(row[0], attrFid, "dnfid") == "ДН-2", saved && window == "feeder window");
        QCOMPARE(value(row[0], attrFid, "enerp") == "1800.000", saved && window == "data entry");
        if (command == "move centre") {
            // the centre moved once, not left behind nor doubled
            QVERIFY(rowsOf(table("zentr", attrZP, "ZP"), {"1", "1", "1"}).isEmpty());
            const TableRows centre = rowsOf(table("zentr", attrZP, "ZP"), {"1", "2", "2"});
            QCOMPARE(centre.size(), 1);
            QCOMPARE(value(centre[0], attrZP, "name"), kCentre1);
            QCOMPARE(value(centre[0], attrZP, "dnzp") == "ДН ЦП",
                     saved && window == "centre window");
        }
        QCOMPARE(rowsOf(sections(), moved).size(),
                 sectionsBefore + (saved && window == "sections table" ? 1 : 0)
                     + (saved && window == "scheme editor" ? 1 : 0));
        QCOMPARE(rowsOf(lines04(), moved).size(),
                 linesBefore + (saved && window == "lines table" ? 1 : 0));
    }
    if (!touched) {
        // the centre window of another centre stays, and saves its own centre
        QVERIFY(w->isVisible());
        env.ui.clear();
        env.ui.answers = {false};
        qobject_cast<CDlgZP *>(w.data())->SaveButton->click();
        QVERIFY(env.ui.has("notice", "Данные сохранены"));
        QCOMPARE(value(rowsOf(table("zentr", attrZP, "ZP"), {"1", "1", "1"}).value(0), attrZP,
                       "dnzp"),
                 edit == "none" ? dnzp : QString("ДН ЦП"));
    }
}

// A paste makes a new object and a sort renumbers nothing: the open windows
// stay and still save into their own objects.
void TstBinding::pasteAndSortLeaveWindowsOnTheirObjects()
{
    TestEnv env;
    env.copyDemo();
    App app;
    CDlgFID *feeder = app.feederWindow(kFeeder3);
    CDlgTblUchFID *secs = App::sectionsOf(feeder);
    secs->slot_addTrans();
    feeder->DnFID->setText("ДН-3");
    env.ui.answers = {false, false, false};
    app.select(kFeeder2);
    app.tree->CopyButton->click();
    app.select(kFeeder1);
    app.tree->InsertButton->click();  // a copy of feeder 2 as 1,1,1,4
    app.select(kFeeder1);
    app.tree->SortButton->click();
    flush();
    QCOMPARE(env.ui.count("unsaved"), 0);
    QVERIFY(feeder->isVisible() && secs->isVisible());
    QCOMPARE(rowsOf(feeders(), {"1", "1", "1", "4"}).size(), 1);

    env.ui.clear();
    env.ui.answers = {false, false};
    secs->SaveButton->click();
    feeder->SaveButton->click();
    QCOMPARE(env.ui.texts("notice").filter("Данные сохранены").size(), 2);
    QCOMPARE(rowsOf(sections(), {"1", "1", "1", "3"}).size(), 19);
    QCOMPARE(rowsOf(sections(), {"1", "1", "1", "4"}).size(), 28);  // the copy's own
    QCOMPARE(value(rowsOf(feeders(), {"1", "1", "1", "3"}).value(0), attrFid, "dnfid"),
             QString("ДН-3"));
    QCOMPARE(value(rowsOf(feeders(), {"1", "1", "1", "4"}).value(0), attrFid, "dnfid"),
             value(rowsOf(feeders(), {"1", "1", "1", "2"}).value(0), attrFid, "dnfid"));
}

// Case 3: a number is not given again while a window of its old object is
// open; a 0.4 kV line deleted by the lines table closes its sections table
// first, so that a line given its number later gets none of its sections.
void TstBinding::numbersOfDeletedObjectsAreNotHandedToOldWindows()
{
    TestEnv env;
    env.copyDemo();
    App app;
    CDlgFID *feeder = app.feederWindow(kFeeder2);
    CDlgTblFid04 *lines = App::linesOf(feeder);
    const int last = rowWith(lines->tableWgt, CDlgTblFid04::colNlin, "5");
    QVERIFY(last >= 0);
    QPointer<CDlgTblUch04> line = App::lineSections(lines, last);
    line->slot_addRow();
    line->slot_addRow();
    // the line deleted in its table: a new line does not take number 5
    lines->tableWgt->setCurrentCell(last, CDlgTblFid04::colNazv);
    env.ui.answers = {false};
    lines->slot_delRow();
    lines->slot_addRow();
    QCOMPARE(lines->tableWgt->item(lines->tableWgt->rowCount() - 1, CDlgTblFid04::colNlin)->text(),
             QString("6"));
    lines->tableWgt->removeRow(lines->tableWgt->rowCount() - 1);

    // saving the deletion asks about the line's sections; "Отмена" saves nothing
    env.ui.clear();
    env.ui.answers = {false};
    env.ui.unsavedAnswers = {UnsavedAnswer::Cancel};
    lines->SaveButton->click();
    QCOMPARE(env.ui.count("unsaved"), 1);
    QVERIFY(line);
    QCOMPARE(rowsOf(lines04(), {"1", "1", "1", "2", "5"}).size(), 1);
    // the district's data entry holds no 0.4 kV lines: it stays open
    CDlgRES *district = app.enter<CDlgRES>(kDistrict, 1);
    district->VvodRES->click();
    QPointer<QWidget> entry = district->m_pVvodRES.data();
    QVERIFY(entry);
    env.ui.clear();
    env.ui.answers = {false};
    env.ui.unsavedAnswers = {UnsavedAnswer::Discard};
    lines->SaveButton->click();
    flush();
    QVERIFY(!line);
    QVERIFY(rowsOf(lines04(), {"1", "1", "1", "2", "5"}).isEmpty());
    QVERIFY(entry && entry->isVisible());
    district->close();
    flush();
    // now the number is free: the new line has no sections
    lines->slot_addRow();
    env.ui.answers = {false};
    lines->SaveButton->click();
    QCOMPARE(rowsOf(lines04(), {"1", "1", "1", "2", "5"}).size(), 1);
    QVERIFY(rowsOf(sections04(), {"1", "1", "1", "2", "5"}).isEmpty());

    // a feeder deleted in the tree takes its windows with it; a window that
    // stays open (deleted by another program) keeps its number from new feeders
    feeder->close();
    flush();
    CDlgFID *third = app.feederWindow(kFeeder3);
    QPointer<CDlgTblUchFID> thirdSecs = App::sectionsOf(third);
    QVERIFY(DeleteObj(3, "1", "1", "1", "3"));
    app.tree->LoadTree();
    env.ui.answers = {false};
    app.select(kFeeder1);
    app.tree->AddButton->click();
    QCOMPARE(value(rowsOf(feeders(), {"1", "1", "1", "4"}).value(0), attrFid, "name"),
             QString("Новый фидер"));
    QVERIFY(rowsOf(feeders(), {"1", "1", "1", "3"}).isEmpty());
    // the old sections table refuses: its feeder is gone
    thirdSecs->slot_addTrans();
    env.ui.clear();
    env.ui.answers = {false};
    thirdSecs->SaveButton->click();
    QVERIFY(env.ui.has("notice", "Фидер «" + kFeeder3 + "» (1,1,1,3) не найден в модели"));
    QVERIFY(rowsOf(sections(), {"1", "1", "1", "3"}).isEmpty());
    QVERIFY(thirdSecs->hasUnsavedChanges());
}

// The object copied in the tree and then deleted (itself or with its centre)
// is pasted nowhere: its number given to a new object does not make the paste
// copy that one.
void TstBinding::deletedCopyIsNotPasted_data()
{
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<bool>("armed");
    QTest::newRow("the copy") << kFeeder3 << false;
    QTest::newRow("its centre") << kCentre1 << false;
    QTest::newRow("another feeder") << kFeeder2 << true;
}

void TstBinding::deletedCopyIsNotPasted()
{
    QFETCH(QString, deleted);
    QFETCH(bool, armed);
    TestEnv env;
    env.copyDemo();
    App app;
    env.ui.answers = {false, false, false};
    app.select(kFeeder3);  // 1,1,1,3, the last of its centre
    app.tree->CopyButton->click();
    app.select(deleted);
    app.tree->DelButton->click();
    app.select(kCentre2Feeder);
    QCOMPARE(app.tree->InsertButton->isEnabled(), armed);
    QCOMPARE(app.tree->ChangeButton->isEnabled(), armed);
    if (armed)
        return;
    if (deleted == kFeeder3) {
        // a new feeder takes the number 1,1,1,3; the paste stays off
        env.ui.answers = {false};
        app.select(kFeeder1);
        app.tree->AddButton->click();
        QCOMPARE(value(rowsOf(feeders(), {"1", "1", "1", "3"}).value(0), attrFid, "name"),
                 QString("Новый фидер"));
        QVERIFY(!app.tree->InsertButton->isEnabled());
    }
}

// Case 4: a window whose object was deleted elsewhere refuses to save, names
// the object and keeps its edits; a substation deleted in the sections table
// is not brought back by the data entry.
void TstBinding::windowOfAnObjectGoneRefusesToSave()
{
    TestEnv env;
    env.copyDemo();
    App app;
    CDlgFID *feeder = app.feederWindow(kFeeder1);
    CDlgTblUchFID *secs = App::sectionsOf(feeder);
    CDlgRES *district = app.enter<CDlgRES>(kDistrict, 1);
    district->VvodRES->click();
    auto *entry = qobject_cast<CDlgVvodRES *>(district->m_pVvodRES.data());
    typeInto(entry->modelTR(), "ТП-103", "nagr", "95.5");
    typeInto(entry->modelTR(), "ТП-107", "nagr", "60");

    const int row = rowWith(secs->tableWgt, CDlgTblUchFID::colName, "ТП-103");
    secs->tableWgt->setCurrentCell(row, CDlgTblUchFID::colName);
    env.ui.answers = {false, false};
    secs->slot_delRow();
    secs->SaveButton->click();
    QCOMPARE(rowsOf(sections(), {"1", "1", "1", "1"}).size(), 41);

    env.ui.clear();
    env.ui.answers = {false};
    entry->SaveButt->click();
    QCOMPARE(env.ui.count("ask"), 1);  // "Сохранить изменения?" only
    QVERIFY2(env.ui.has("notice", "Не записано:\n• ТП «ТП-103» фидера «" + kFeeder1
                                      + "»: удален в другом окне"),
             qPrintable(env.ui.texts("notice").join(" | ")));
    const TableRows f1 = rowsOf(sections(), {"1", "1", "1", "1"});
    QCOMPARE(f1.size(), 41);
    for (const QStringList &r : f1) {
        QVERIFY(value(r, attrUchFid, "name") != "ТП-103");
        if (value(r, attrUchFid, "name") == "ТП-107")
            QCOMPARE(value(r, attrUchFid, "nagr"), QString("60"));
    }
    district->close();
    flush();

    // the feeder deleted by other means while its window holds edits
    feeder->DnFID->setText("ДН-1");
    QVERIFY(DeleteObj(3, "1", "1", "1", "1"));
    const QByteArray fider = env.readFile("fider.xml");
    env.ui.clear();
    env.ui.answers = {false};
    feeder->SaveButton->click();
    QCOMPARE(env.readFile("fider.xml"), fider);
    QCOMPARE(env.ui.texts("notice"),
             QStringList{"Фидер «" + kFeeder1
                         + "» (1,1,1,1) не найден в модели: его удалили или перенесли в другое "
                           "место. Изменения окна «"
                         + feeder->windowTitle() + "» не сохранены, они остаются в окне."});
    QCOMPARE(feeder->DnFID->text(), QString("ДН-1"));
    // its sections table writes nothing under keys that no longer exist
    secs->slot_addTrans();
    env.ui.clear();
    env.ui.answers = {false};
    secs->SaveButton->click();
    QVERIFY(rowsOf(sections(), {"1", "1", "1", "1"}).isEmpty());
    QVERIFY(secs->hasUnsavedChanges());
    QVERIFY(!env.ui.has("notice", "Данные сохранены"));
}

// Case 5: the sections table and the scheme editor of one feeder each add a
// section: the keys and the new nodes differ.
void TstBinding::twoWindowsOfOneFeederNeverGiveOneNumber()
{
    TestEnv env;
    env.copyDemo();
    App app;
    CDlgFID *feeder = app.feederWindow(kFeeder1);
    CDlgTblUchFID *secs = App::sectionsOf(feeder);
    CGraph_DMS *editor = App::editorOf(feeder);
    editor->scene()->m_pMenuNode = nodeOf(editor, "1");
    editor->scene()->AddLine();  // section 43 from node 1 to node 43
    secs->slot_addTrans();       // at the highlighted head section: nodes 1 and 44
    env.ui.answers = {false};
    secs->SaveButton->click();  // key 44
    env.ui.clear();
    env.ui.answers = {false};  // the editor's new line has no brand: saved all the same
    editor->SaveXmLButton->click();
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    QStringList keys, news;
    for (const QStringList &r : rowsOf(sections(), {"1", "1", "1", "1"})) {
        keys << value(r, attrUchFid, "key");
        if (value(r, attrUchFid, "key").toInt() > 42)
            news << value(r, attrUchFid, "key") + ":" + value(r, attrUchFid, "nyzln") + "-"
                        + value(r, attrUchFid, "nyzlk");
    }
    QCOMPARE(keys.size(), 44);
    QCOMPARE(keys.removeDuplicates(), 0);
    news.sort();
    QCOMPARE(news, (QStringList{"43:1-43", "44:1-44"}));
}

// Case 6: the questions speak the window's language; the month-end
// workflow (type the 0.4 kV energies, run the district, save) asks nothing
// about the energies the calculation derives and says so instead.
void TstBinding::questionsInTheWindowsWords()
{
    TestEnv env;
    env.copyDemo();
    App app;
    QVERIFY(pk_Nagr == 1.0);
    CDlgFID *feeder = app.feederWindow(kFeeder1);
    feeder->WotpFID->setValue(830);
    CDlgRES *district = app.enter<CDlgRES>(kDistrict, 1);
    district->VvodRES->click();
    auto *entry = qobject_cast<CDlgVvodRES *>(district->m_pVvodRES.data());
    const QStringList typed{"684.313", "400.000", "200.000"};
    const QStringList names{kFeeder1, kFeeder2, kFeeder3};
    for (int i = 0; i < 3; ++i)
        typeInto(entry->modelFid(), names[i], "ener04", typed[i]);
    typeInto(entry->modelFid(), kFeeder1, "enerp", "840.000");
    const TableRows before = feeders();
    district->CalcRES->click();
    const TableRows calculated = feeders();
    env.ui.clear();
    env.ui.answers = {false};
    entry->SaveButt->click();
    // feeder 1 derives its 0.4 kV energy (calculated share) and the run
    // changed it: not asked, the calculation's value stays; the run wrote
    // the stored energies of feeders 2 (given share) and 3 (given energy)
    // unchanged: the typed ones are written
    QCOMPARE(env.ui.texts("ask"), QStringList{"Сохранить изменения?"});
    const QStringList told = env.ui.texts("notice").filter("Не записано");
    QCOMPARE(told.size(), 1);
    QVERIFY2(told[0].contains("фидер «" + kFeeder1 + "», «Отпуск 0.4 кВ»: в окне 684.313, "
                              "сохранено "
                              + value(rowsOf(calculated, {"1", "1", "1", "1"})[0], attrFid,
                                      "ener04")
                              + " (записано: расчет потерь, "),
             qPrintable(told[0]));
    QVERIFY(told[0].contains("способ «Использовать расчетную долю»"));
    QVERIFY(!told[0].contains(kFeeder2) && !told[0].contains(kFeeder3));
    QVERIFY(env.ui.has("notice", "Данные сохранены"));
    const TableRows after = feeders();
    QCOMPARE(value(rowsOf(after, {"1", "1", "1", "1"})[0], attrFid, "ener04"),
             value(rowsOf(calculated, {"1", "1", "1", "1"})[0], attrFid, "ener04"));
    QVERIFY(value(rowsOf(after, {"1", "1", "1", "1"})[0], attrFid, "ener04") != "684.313");
    QCOMPARE(value(rowsOf(calculated, {"1", "1", "1", "2"})[0], attrFid, "ener04"),
             QString("427.975"));
    QCOMPARE(value(rowsOf(after, {"1", "1", "1", "2"})[0], attrFid, "ener04"),
             QString("400.000"));
    QCOMPARE(value(rowsOf(after, {"1", "1", "1", "3"})[0], attrFid, "ener04"),
             QString("200.000"));
    QCOMPARE(value(rowsOf(after, {"1", "1", "1", "1"})[0], attrFid, "enerp"),
             QString("840.000"));
    QVERIFY(before != calculated);
    district->close();
    flush();

    // the feeder window's energy was saved meanwhile by the data entry: one
    // question naming the field, the feeder and who wrote the stored value
    env.ui.clear();
    env.ui.answers = {false, false};
    feeder->SaveButton->click();
    const QStringList asked = env.ui.texts("ask");
    QCOMPARE(asked.size(), 2);
    QVERIFY2(asked[1].startsWith("Эти данные изменены после того, как окно их прочитало:\n• фидер «"
                                 + kFeeder1
                                 + "», «Энергия, отпущенная в фидер, тыс. кВт.ч»: в окне 830.000, "
                                   "сохранено 840.000 (записано: окно «Ввод информации по "
                                   "центрам питания Приозерный РЭС», "),
             qPrintable(asked[1]));
    QVERIFY(asked[1].endsWith("«Да» — записать значения этого окна, «Нет» — оставить "
                              "сохраненные. Остальные изменения окна записываются в любом "
                              "случае."));
    QCOMPARE(value(rowsOf(feeders(), {"1", "1", "1", "1"})[0], attrFid, "enerp"),
             QString("830.000"));
}

// Case 7: a data-entry save of a substation of feeder 2 tells only the
// windows of feeder 2.
void TstBinding::noticesOnlyToWindowsWhoseRowsWereWritten()
{
    TestEnv env;
    env.copyDemo();
    App app;
    CDlgFID *feeder = app.feederWindow(kFeeder1);
    CDlgTblUchFID *secs1 = App::sectionsOf(feeder);
    secs1->slot_addTrans();  // unsaved: would be told
    NPES = NRES = NZP = "1";
    NFID = "2";
    UNOM = 10;
    std::unique_ptr<CDlgTblUchFID> secs2 = std::make_unique<CDlgTblUchFID>(nullptr);
    CDlgRES *district = app.enter<CDlgRES>(kDistrict, 1);
    district->VvodRES->click();
    auto *entry = qobject_cast<CDlgVvodRES *>(district->m_pVvodRES.data());
    typeInto(entry->modelTR(), "ТП-201", "nagr", "120.5");
    env.ui.clear();
    env.ui.answers = {false};
    entry->SaveButt->click();
    QVERIFY(!env.ui.has("notice", "Строки этой таблицы сохранены в другом окне"));
    // the sections table of feeder 2 (nothing unsaved) shows the new value
    const int row = rowWith(secs2->tableWgt, CDlgTblUchFID::colName, "ТП-201");
    QCOMPARE(secs2->tableWgt->item(row, CDlgTblUchFID::colNagr)->text(), QString("120.5"));
    QVERIFY(secs1->hasUnsavedChanges());
    district->close();
    flush();
}

QTEST_MAIN(TstBinding)
#include "tst_binding.moc"
