/*
 * Tests the object tree widget from the outside, through its buttons, search field, item model and
 * the XML tables it stores. A test first creates its TestEnv and writes or copies the tables, then
 * constructs the tree, which is already filled on construction, and only then selects items and
 * clicks. Questions and notices are recorded in env.ui, and an answer has to be queued before the
 * click that asks; false there means go ahead and true means No. Results are read back as a text
 * dump of the model, as the current item, as table rows, and through the global keys NPES, NRES,
 * NZP, NFID and the level UROV, which the tree shares with the rest of the program.
 */
#include "CTreeLorva10.h"
#include "TableXml.h"
#include "TestEnv.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTreeView>
#include <QtTest>

namespace {

// Appends null strings until the row has n cells. A row that already has n or more cells comes
// back unchanged, so it never shortens one.
QStringList pad(QStringList r, int n)
{
    while (r.size() < n)
        r << QString();
    return r;
}

// Stores a whole table, so a second call for the same base gives a test a new starting state. Rows
// may stop after the leading keys and the name, because pad() fills them up to the attribute
// count.
void put(const QString &base, const QStringList &attrs, const QString &row, const QString &root,
         const QVector<QStringList> &rows)
{
    TableRows out;
    for (const QStringList &r : rows)
        out << pad(r, attrs.size());
    // QVERIFY in a helper returns from the helper only. A failed save marks the test as failed,
    // but the calling test goes on.
    QVERIFY(saveShablonXML(base, attrs, row, root, out, true));
}

// An orphan district (enterprise 9), an orphan feeder (centre 5 missing),
// two districts with the same keys 1,2 and a supply centre whose key holds a
// comma.
void fixture()
{
    // In each table a row begins with the keys of its ancestors, followed by its own key: one key
    // for an enterprise, two for a district, three for a centre, four for a feeder. The name comes
    // right after them.
    put("pes", attrPES, "PES", "net10_PES", {{"1", "ПЭС-1"}, {"2", "ПЭС-2"}});
    // Both rows with keys 1,2 become tree items, and each gets the full set of children, so ЦП-3
    // and Ф-4 are expected twice in the dump.
    put("res", attrRES, "RES", "net10_RES",
        {{"1", "1", "РЭС-А"}, {"9", "1", "Сирота"}, {"1", "2", "РЭС-Б"}, {"2", "1", "РЭС-В"},
         {"1", "2", "РЭС-Б дубль"}});
    // Rows are deliberately not grouped by parent: ЦП-2 is stored after a centre of another
    // enterprise and must still appear under РЭС-А.
    put("zentr", attrZP, "ZP", "net10_ZP",
        {{"1", "1", "1", "ЦП-1"}, {"1", "2", "1", "ЦП-3"}, {"2", "1", "1", "ЦП-4"},
         {"1", "1", "2", "ЦП-2"}, {"2", "1", "7,7", "ЦП-кривой"}});
    put("fider", attrFid, "FIDER", "net10_fider",
        {{"1", "1", "1", "1", "Ф-1"}, {"1", "1", "5", "1", "Ф-сирота"}, {"1", "2", "1", "1", "Ф-4"},
         {"1", "1", "1", "2", "Ф-2"}});
    put("uch_fid", attrUchFid, "UCH_FID", "net10_uch_fid",
        {{"1", "1", "1", "1", "у1"}, {"1", "1", "1", "2", "у2"}, {"1", "2", "1", "1", "у4"}});
    // These two rows hang below feeder 1,1,1,2 (Ф-2). They have no items in the tree and serve to
    // check that copying, moving and deleting carry the dependent tables along.
    put("fider04", attrFid04, "FID04", "net10_Fid04", {{"1", "1", "1", "2", "1", "Л2"}});
    put("uch_04", attrUch04, "UCH_04", "net10_uch_04", {{"1", "1", "1", "2", "1", "с2"}});
}

// The expected dump of fixture(): two spaces per level, the name, then the code in brackets, which
// is the item's keys joined by commas. The orphans do not appear. The centre with key 7,7 gets the
// code 2,1,7,7, which has four parts instead of the three of its level.
const char *kFixtureTree =
    "ПЭС-1 [1]\n"
    "  РЭС-А [1,1]\n"
    "    ЦП-1 [1,1,1]\n"
    "      Ф-1 [1,1,1,1]\n"
    "      Ф-2 [1,1,1,2]\n"
    "    ЦП-2 [1,1,2]\n"
    "  РЭС-Б [1,2]\n"
    "    ЦП-3 [1,2,1]\n"
    "      Ф-4 [1,2,1,1]\n"
    "  РЭС-Б дубль [1,2]\n"
    "    ЦП-3 [1,2,1]\n"
    "      Ф-4 [1,2,1,1]\n"
    "ПЭС-2 [2]\n"
    "  РЭС-В [2,1]\n"
    "    ЦП-4 [2,1,1]\n"
    "    ЦП-кривой [2,1,7,7]\n";

// Writes each item before its children, so the text follows the order seen on screen. Children
// hang under the column 0 index; column 1 is read only for the code.
void dumpInto(const QAbstractItemModel *m, const QModelIndex &parent, int depth, QString &out)
{
    for (int r = 0; r < m->rowCount(parent); ++r) {
        const QModelIndex i = m->index(r, 0, parent);
        // The indent is twice the depth: a feeder at depth 3 gets six spaces.
        out += QString(depth * 2, ' ') + i.data().toString() + " ["
               + m->index(r, 1, parent).data().toString() + "]\n";
        dumpInto(m, i, depth + 1, out);
    }
}

// An empty model gives an empty string, which missingTablesGiveEmptyTree relies on.
QString dump(const CTreeLorva10 &tree)
{
    QString out;
    dumpInto(tree.itemModel(), QModelIndex(), 0, out);
    return out;
}

// Depth-first search for an exact name, returning the first match in tree order. Where a name
// occurs twice, as Ф-4 does, the upper one is found; after a paste, this means the original or the
// copy, whichever stands higher. An invalid index means there is no such item.
QModelIndex findItem(const QAbstractItemModel *m, const QString &name,
                     const QModelIndex &parent = QModelIndex())
{
    for (int r = 0; r < m->rowCount(parent); ++r) {
        const QModelIndex i = m->index(r, 0, parent);
        if (i.data().toString() == name)
            return i;
        const QModelIndex below = findItem(m, name, i);
        if (below.isValid())
            return below;
    }
    return QModelIndex();
}

// Makes the item current through the view, which also works while the view is disabled, since no
// mouse or key event is involved. An unknown name fails the test but returns only from here,
// leaving the former selection in place.
void select(CTreeLorva10 &tree, const QString &name)
{
    const QModelIndex i = findItem(tree.itemModel(), name);
    QVERIFY2(i.isValid(), qPrintable(name));
    tree.TreeView->setCurrentIndex(i);
}

// Counts the ancestors: 0 for an enterprise, 3 for a feeder.
int depthOf(const QModelIndex &index)
{
    int d = 0;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        ++d;
    return d;
}

// Adds the code from the hidden column to the name, so that items sharing a name can be told
// apart, such as two districts both called Новый РЭС. Gives an empty string when nothing is
// current.
QString current(const CTreeLorva10 &tree)
{
    const QModelIndex i = tree.TreeView->currentIndex();
    if (!i.isValid())
        return QString();
    return i.data().toString() + " [" + i.sibling(i.row(), 1).data().toString() + "]";
}

// the enabled editing buttons, in a fixed order
QString enabledButtons(const CTreeLorva10 &tree)
{
    // The expected strings in the tests depend on this order, so a new button also changes them
    // wherever it is enabled.
    const QList<QPair<QString, QPushButton *>> buttons{
        {"add", tree.AddButton},   {"low", tree.AddLow},      {"del", tree.DelButton},
        {"copy", tree.CopyButton}, {"sort", tree.SortButton}, {"vxod", tree.VxodButton},
        {"ins", tree.InsertButton}, {"move", tree.ChangeButton}};
    QStringList on;
    for (const auto &b : buttons)
        if (b.second->isEnabled())
            on << b.first;
    return on.join(" ");
}

// Reads the table back from disk and joins count cells of each row, starting at cell from, in file
// order. For the centres, from 3 and count 1 give just the names; for districts, 0 and 3 give
// strings like "1,3,Новый РЭС".
QStringList column(const QString &base, const QStringList &attrs, const QString &row, int from,
                   int count)
{
    QStringList out;
    for (const QStringList &r : ReadShablonXML(base, attrs, row))
        out << r.mid(from, count).join(",");
    return out;
}

// A stand-in for the level windows: reports its end to the tree as the real
// ones do.
class FakeLevelWindow : public QWidget
{
public:
    // The tree is the QObject parent, so a window still open when the tree is deleted goes with
    // it; Qt::Window keeps it a separate top-level window all the same.
    FakeLevelWindow(int level, const QString &code, CTreeLorva10 *tree)
        : QWidget(tree, Qt::Window), level(level), code(code), tree(tree)
    {
        // Makes close() lead to destruction, which is the moment the tree is told about.
        setAttribute(Qt::WA_DeleteOnClose);
        // Snapshot of the global keys at creation, which lets a test prove that the tree had set
        // them before it called the factory.
        keys = QStringList{NPES, NRES, NZP, NFID};
        ++created;
    }
    // Calls back into the tree, so the tree must still be whole when a window dies, also when the
    // tree itself is being deleted. The window is reported as gone first and Refresh(true) comes
    // second: while a blocking window is still registered, Refresh(true) does not enable the tree
    // again.
    ~FakeLevelWindow() override
    {
        ++destroyed;
        LevelWindowHost *host = tree;
        host->levelWindowDestroyed(level, this);
        // Only the windows of levels 0 and 1 ask for the refresh.
        if (level <= 1)
            host->Refresh(true);
    }
    int level;
    QString code;
    QStringList keys;
    CTreeLorva10 *tree;
    // Counted over the whole run and not reset, so tests compare against a value taken beforehand.
    static int created, destroyed;
};
int FakeLevelWindow::created = 0;
int FakeLevelWindow::destroyed = 0;

// Installs a factory for each of the four levels. Tests call it before selecting an item, because
// the vxod button is enabled only when windows are available.
void withFakeWindows(CTreeLorva10 &tree)
{
    // The level is captured by value, since the factories are called long after this loop variable
    // has gone.
    for (int level = 0; level < 4; ++level)
        tree.setLevelWindowFactory(level, [level](const QString &code, CTreeLorva10 *t) {
            return new FakeLevelWindow(level, code, t);
        });
}

// With WA_DeleteOnClose, close() only posts the deletion. Delivering the deferred deletes here
// means that the destructor and its calls into the tree have finished on return, and that w must
// not be used afterwards.
void closeAndDelete(QWidget *w)
{
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Qt Test runs the private slots in the order declared; a slot ending in _data supplies the rows
// for the slot of the same name without that ending and is not run as a test itself.
class TstTree : public QObject
{
    Q_OBJECT
private slots:
    void loadsHierarchy();
    void loadsLargeModel();
    void missingTablesGiveEmptyTree();
    void demoModel();
    void enablingRules_data();
    void enablingRules();
    void keysFromCode();
    void search();
    void renameWritesEditedItem();
    void addAndAddLower();
    void copyInsertMove();
    void insertWhereItFits();
    void deleteSelectsNeighbour();
    void treeKeepsPlace();
    void questionsNameTheObject_data();
    void questionsNameTheObject();
    void feederOfAnotherVoltage();
    void sortKeepsSelection();
    void enterDistrictBlocksTree();
    void enterSupplyCentreTwice();
    void shutdownClosesWindows();
};

void TstTree::loadsHierarchy()
{
    TestEnv env;
    fixture();
    CTreeLorva10 tree;
    QCOMPARE(dump(tree), QString(kFixtureTree));
    // Orphan rows are left out without a notice to the user.
    QCOMPARE(env.ui.count("notice"), 0);
    // The code column is hidden but stays in the model, where the helpers above read it.
    QVERIFY(tree.TreeView->isColumnHidden(1));
    QVERIFY(tree.TreeView->header()->isHidden());
    QCOMPARE(tree.pos(), QPoint(0, 30));
    QCOMPARE(tree.windowTitle(), QString("Дерево объектов"));
    // Loading selects nothing; the first choice is left to the user.
    QVERIFY(!tree.TreeView->currentIndex().isValid());
}

void TstTree::loadsLargeModel()
{
    TestEnv env;
    // 10 districts x 30 centres x 10 feeders, stored in reverse order
    QVector<QStringList> res, zp, fid;
    // Descending keys make the stored order differ from key order, so a loader that sorted the
    // items would be noticed below.
    for (int r = 10; r >= 1; --r) {
        res << QStringList{"1", QString::number(r), "Р" + QString::number(r)};
        for (int z = 30; z >= 1; --z) {
            zp << QStringList{"1", QString::number(r), QString::number(z), "Ц"};
            for (int f = 10; f >= 1; --f)
                fid << QStringList{"1", QString::number(r), QString::number(z), QString::number(f),
                                   "Ф" + QString::number(f)};
        }
    }
    put("pes", attrPES, "PES", "net10_PES", {{"1", "П"}});
    put("res", attrRES, "RES", "net10_RES", res);
    put("zentr", attrZP, "ZP", "net10_ZP", zp);
    put("fider", attrFid, "FIDER", "net10_fider", fid);
    CTreeLorva10 tree;
    const QStandardItemModel *m = tree.itemModel();
    const QModelIndex pes = m->index(0, 0);
    QCOMPARE(m->rowCount(pes), 10);
    int feeders = 0;
    for (int r = 0; r < 10; ++r) {
        const QModelIndex d = m->index(r, 0, pes);
        QCOMPARE(m->rowCount(d), 30);
        for (int z = 0; z < 30; ++z)
            feeders += m->rowCount(m->index(z, 0, d));
    }
    // 10 districts x 30 centres x 10 feeders.
    QCOMPARE(feeders, 3000);
    // siblings in file order
    const QModelIndex first = m->index(0, 0, m->index(0, 0, m->index(0, 0, pes)));
    // The first row on each level is the one stored first, hence the highest key: district 10,
    // centre 30, feeder 10, giving the code 1,10,30,10.
    QCOMPARE(first.data().toString(), QString("Ф10"));
    QCOMPARE(first.sibling(0, 1).data().toString(), QString("1,10,30,10"));
}

void TstTree::missingTablesGiveEmptyTree()
{
    TestEnv env;
    CTreeLorva10 tree;
    QCOMPARE(dump(tree), QString());
    // Four notices match the four levels of the tree. The tables below the feeders are absent as
    // well and add none.
    QCOMPARE(env.ui.count("notice"), 4);
    QVERIFY(env.ui.has("notice", "Отсутствует файл -" + env.path("pes.xml")));
    QVERIFY(env.ui.has("notice", "Отсутствует файл -" + env.path("fider.xml")));
}

void TstTree::demoModel()
{
    TestEnv env;
    env.copyDemo();
    if (!QFile::exists(env.path("pes.xml")))
        QSKIP("no demo working directory");
    CTreeLorva10 tree;
    QCOMPARE(env.ui.count("notice"), 0);
    // every feeder of the table is shown once under its supply centre
    int shown = 0;
    // A std::function, because the lambda has to call itself through the captured reference.
    std::function<void(const QModelIndex &)> count = [&](const QModelIndex &parent) {
        for (int r = 0; r < tree.itemModel()->rowCount(parent); ++r) {
            const QModelIndex i = tree.itemModel()->index(r, 0, parent);
            // The comparison adds 1 for an item at feeder depth and 0 for any other.
            shown += depthOf(i) == 3;
            count(i);
        }
    };
    count(QModelIndex());
    // Compares totals. An orphan feeder would lower the shown number and a repeated parent key
    // would raise it, so the demo tables need to be free of both.
    QCOMPARE(shown, ReadShablonXML("fider", attrFid, "FIDER").size());
}

void TstTree::enablingRules_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<bool>("windows");
    QTest::addColumn<QString>("enabled");
    // An empty item name means no selection. Windows are installed in this row to show that vxod
    // needs a selected item too.
    QTest::newRow("nothing selected") << "" << true << "";
    // An enterprise can be neither copied nor sorted. Insert and move are absent from all these
    // rows because nothing has been copied yet.
    QTest::newRow("enterprise") << "ПЭС-1" << false << "add low del";
    QTest::newRow("district") << "РЭС-А" << false << "add low del copy sort";
    QTest::newRow("supply centre") << "ЦП-2" << false << "add low del copy sort";
    QTest::newRow("feeder") << "Ф-2" << false << "add low del copy sort";
    QTest::newRow("enterprise, windows") << "ПЭС-2" << true << "add low del vxod";
    QTest::newRow("feeder, windows") << "Ф-1" << true << "add low del copy sort vxod";
}

void TstTree::enablingRules()
{
    QFETCH(QString, item);
    QFETCH(bool, windows);
    QFETCH(QString, enabled);
    TestEnv env;
    fixture();
    CTreeLorva10 tree;
    // Has to come before the selection, as the button states are worked out for the current item.
    if (windows)
        withFakeWindows(tree);
    if (!item.isEmpty())
        select(tree, item);
    QCOMPARE(enabledButtons(tree), enabled);
    // The view and the search stay usable in each of these cases; only an open window of an upper
    // level blocks them.
    QVERIFY(tree.TreeView->isEnabled());
    QVERIFY(tree.LineFind->isEnabled());
    QVERIFY(tree.FindButton->isEnabled());
}

void TstTree::keysFromCode()
{
    TestEnv env;
    fixture();
    CTreeLorva10 tree;
    // Marker values: they show that selecting an item sets the keys down to its own level and
    // leaves the deeper ones alone.
    NZP = "z";
    NFID = "f";
    select(tree, "РЭС-Б");
    // modifyTree() returns false when the code was split into keys, and true when it was
    // malformed.
    QCOMPARE(tree.modifyTree(), false);
    QCOMPARE((QStringList{NPES, NRES, NZP, NFID}), (QStringList{"1", "2", "z", "f"}));
    select(tree, "ПЭС-2");
    QCOMPARE(tree.modifyTree(), false);
    // Only NPES changes for an enterprise, so NRES still holds the 2 of the district selected
    // before.
    QCOMPARE((QStringList{NPES, NRES, NZP, NFID}), (QStringList{"2", "2", "z", "f"}));
    select(tree, "Ф-2");
    QCOMPARE(tree.modifyTree(), false);
    QCOMPARE((QStringList{NPES, NRES, NZP, NFID}), (QStringList{"1", "1", "1", "2"}));
    // a key with a comma gives a code that does not fit its level
    select(tree, "ЦП-кривой");
    // 2,1,7,7 has four parts where a centre must have three. The call is refused as a whole, and
    // the keys of Ф-2 stay as they were.
    QCOMPARE(tree.modifyTree(), true);
    QCOMPARE(env.ui.texts("notice"), QStringList{"Неверная кодировка ЦП"});
    QCOMPARE((QStringList{NPES, NRES, NZP, NFID}), (QStringList{"1", "1", "1", "2"}));
}

void TstTree::search()
{
    TestEnv env;
    fixture();
    CTreeLorva10 tree;
    // the remembered text starts empty: a first press on an empty field
    // steps to the second item
    QTest::mouseClick(tree.FindButton, Qt::LeftButton);
    QCOMPARE(current(tree), QString("РЭС-А [1,1]"));

    tree.LineFind->setText("ф-");
    QStringList seen;
    for (int i = 0; i < 5; ++i) {
        QTest::mouseClick(tree.FindButton, Qt::LeftButton);
        seen << current(tree);
    }
    // A new text starts from its first hit, ignoring case. Ф-4 comes twice because its district is
    // doubled, and the fifth press wraps round to the first of the four hits. The orphan feeder is
    // not in the tree and so is no hit.
    QCOMPARE(seen, (QStringList{"Ф-1 [1,1,1,1]", "Ф-2 [1,1,1,2]", "Ф-4 [1,2,1,1]",
                                "Ф-4 [1,2,1,1]", "Ф-1 [1,1,1,1]"}));
    // The hit is brought into view by opening its parents, and the buttons follow the new
    // selection as they do after a click.
    QVERIFY(tree.TreeView->isExpanded(tree.TreeView->currentIndex().parent()));
    QCOMPARE(tree.currentLevel(), 3);
    QVERIFY(tree.CopyButton->isEnabled());

    // the text in the middle, in other case; Enter in the field searches
    tree.LineFind->setText("КРИВ");
    QTest::keyClick(tree.LineFind, Qt::Key_Return);
    QCOMPARE(current(tree), QString("ЦП-кривой [2,1,7,7]"));
    // Enter again steps on as the button does
    tree.LineFind->setText("ф-");
    QTest::keyClick(tree.LineFind, Qt::Key_Enter);
    QCOMPARE(current(tree), QString("Ф-1 [1,1,1,1]"));
    QTest::keyClick(tree.LineFind, Qt::Key_Return);
    QCOMPARE(current(tree), QString("Ф-2 [1,1,1,2]"));
    tree.LineFind->setText("КРИВ");
    QTest::mouseClick(tree.FindButton, Qt::LeftButton);
    QCOMPARE(current(tree), QString("ЦП-кривой [2,1,7,7]"));

    // no hits: nothing happens
    tree.LineFind->setText("нет такого");
    QTest::mouseClick(tree.FindButton, Qt::LeftButton);
    QCOMPARE(current(tree), QString("ЦП-кривой [2,1,7,7]"));
    QCOMPARE(env.ui.count("notice"), 0);

    // hits that became fewer between presses: the position wraps
    tree.LineFind->setText("ф-");
    // Four presses leave the position on the fourth and last hit.
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(tree.FindButton, Qt::LeftButton);
    QCOMPARE(current(tree), QString("Ф-4 [1,2,1,1]"));
    // Leaves a single feeder, so the remembered position now lies beyond the list of hits and must
    // wrap instead of pointing past its end.
    put("fider", attrFid, "FIDER", "net10_fider", {{"1", "1", "1", "2", "Ф-2"}});
    tree.LoadTree();
    QTest::mouseClick(tree.FindButton, Qt::LeftButton);
    QCOMPARE(current(tree), QString("Ф-2 [1,1,1,2]"));
    // With one hit, each further press stays on it.
    QTest::mouseClick(tree.FindButton, Qt::LeftButton);
    QCOMPARE(current(tree), QString("Ф-2 [1,1,1,2]"));
}

void TstTree::renameWritesEditedItem()
{
    TestEnv env;
    fixture();
    CTreeLorva10 tree;
    // The in-place editor is opened in a visible view, so the window has to be exposed first.
    tree.show();
    QVERIFY(QTest::qWaitForWindowExposed(&tree));
    const QModelIndex a = findItem(tree.itemModel(), "ЦП-2");
    // Opens every ancestor so that the row to be edited is actually laid out.
    for (QModelIndex p = a.parent(); p.isValid(); p = p.parent())
        tree.TreeView->expand(p);
    tree.TreeView->setCurrentIndex(a);
    tree.TreeView->edit(a);
    auto *editor = tree.TreeView->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    editor->setText("ЦП Северная");
    // the edit is committed by selecting another row
    select(tree, "ЦП-1");
    // Only the row of ЦП-2 has the new name, although ЦП-1 was already being selected when the
    // edit was committed.
    QCOMPARE(column("zentr", attrZP, "ZP", 3, 1),
             (QStringList{"ЦП-1", "ЦП-3", "ЦП-4", "ЦП Северная", "ЦП-кривой"}));
    // The keys belong to the edited item, 1,1,2, and not to the selected one, 1,1,1.
    QCOMPARE((QStringList{NPES, NRES, NZP}), (QStringList{"1", "1", "2"}));
    QCOMPARE(current(tree), QString("ЦП-1 [1,1,1]"));

    // a malformed code: warning, nothing stored
    const QByteArray before = env.readFile("zentr.xml");
    // Setting the text on the model item triggers the same store as an edit, without an editor and
    // without the item being selected.
    tree.itemModel()->itemFromIndex(findItem(tree.itemModel(), "ЦП-кривой"))->setText("Новое");
    QCOMPARE(env.ui.texts("notice"), QStringList{"Неверная кодировка ЦП"});
    // Compares the raw bytes, so even rewriting the same rows in another form would fail.
    QCOMPARE(env.readFile("zentr.xml"), before);

    // an enterprise
    tree.itemModel()->item(1, 0)->setText("ПЭС Южная");
    QCOMPARE(column("pes", attrPES, "PES", 1, 1), (QStringList{"ПЭС-1", "ПЭС Южная"}));
}

void TstTree::addAndAddLower()
{
    TestEnv env;
    fixture();
    CTreeLorva10 tree;
    // a district of another enterprise was entered before
    NPES = "1";
    // Stale keys of another district. The new one must still go to enterprise 2, which shows that
    // the parent is taken from the selected item.
    NRES = "1";
    select(tree, "РЭС-В");
    env.ui.answers = {false};
    QTest::mouseClick(tree.AddButton, Qt::LeftButton);
    QCOMPARE(env.ui.events[0].title, QString("Добавление"));
    QCOMPARE(env.ui.events[0].text, QString("Добавить новый РЭС в ПЭС «ПЭС-2»?"));
    QCOMPARE(UROV, 1);
    // The next free key after 2,1. The tree selects the new object by searching for its name,
    // which is why the search field matters in the next step.
    QCOMPARE(current(tree), QString("Новый РЭС [2,2]"));
    QVERIFY(tree.AddButton->isEnabled());

    // a second new district while the field holds the same name: the search
    // steps on to the next hit
    select(tree, "РЭС-А");
    env.ui.answers = {false};
    QTest::mouseClick(tree.AddButton, Qt::LeftButton);
    // Enterprise 1 holds district keys 1, 2 and 2, so the new one gets 3.
    QCOMPARE(column("res", attrRES, "RES", 0, 3).last(), QString("1,3,Новый РЭС"));
    // In tree order the hits are 1,3 and 2,2. The search stood on the first hit and the text is
    // unchanged, so it steps to the second and not to the district just added.
    QCOMPARE(current(tree), QString("Новый РЭС [2,2]"));

    // answering No changes nothing but the level
    UROV = 0;
    select(tree, "ЦП-2");
    env.ui.answers = {true};
    const QByteArray zentr = env.readFile("zentr.xml");
    QTest::mouseClick(tree.AddButton, Qt::LeftButton);
    // The level is set before the question is asked, so it changes even on No.
    QCOMPARE(UROV, 2);
    QCOMPARE(env.readFile("zentr.xml"), zentr);

    // a lower object: a feeder of the supply centre
    env.ui.answers = {false};
    QTest::mouseClick(tree.AddLow, Qt::LeftButton);
    QCOMPARE(env.ui.texts("ask").last(), QString("Добавить новый фидер в ЦП «ЦП-2»?"));
    // The centre had no feeders, so numbering starts at 1.
    QCOMPARE(current(tree), QString("Новый фидер [1,1,2,1]"));

    // on a feeder it does nothing at all
    const int asks = env.ui.count("ask");
    // The add lower button is enabled on a feeder, so the click does reach its handler; resetting
    // the level shows that the handler leaves before touching it.
    UROV = 0;
    QTest::mouseClick(tree.AddLow, Qt::LeftButton);
    QCOMPARE(env.ui.count("ask"), asks);
    QCOMPARE(UROV, 0);

}

void TstTree::copyInsertMove()
{
    TestEnv env;
    fixture();
    CTreeLorva10 tree;
    select(tree, "ЦП-1");
    env.ui.answers = {false};
    QTest::mouseClick(tree.CopyButton, Qt::LeftButton);
    QCOMPARE(env.ui.texts("ask"), QStringList{"Сделать копию ЦП «ЦП-1»?"});
    QCOMPARE(env.ui.texts("notice"), QStringList{"ЦП-1 скопирован"});
    QVERIFY(tree.InsertButton->isEnabled());
    QVERIFY(tree.ChangeButton->isEnabled());

    // a refused second copy keeps the first
    select(tree, "Ф-4");
    // Refusing must not replace the buffer: the insert question below still names ЦП-1.
    env.ui.answers = {true};
    QTest::mouseClick(tree.CopyButton, Qt::LeftButton);

    // a refused insert keeps the buttons
    select(tree, "ЦП-4");
    env.ui.answers = {true};
    QTest::mouseClick(tree.InsertButton, Qt::LeftButton);
    // The selected object is a centre, the same level as the copy, so the target is the district
    // it belongs to.
    QCOMPARE(env.ui.texts("ask").last(), QString("Вставить копию ЦП «ЦП-1» в РЭС «РЭС-В»?"));
    QVERIFY(tree.InsertButton->isEnabled());

    env.ui.clear();
    env.ui.answers = {false};
    QTest::mouseClick(tree.InsertButton, Qt::LeftButton);
    QCOMPARE(env.ui.texts("notice"), QStringList{"Объект добавлен"});
    // District 2,1 holds the keys 1 and 7,7; the key with a comma does not count as a number, so
    // the copy gets 2. Only the copied object has the suffix in its name, while its feeders keep
    // both names and own keys.
    QVERIFY(dump(tree).endsWith("    ЦП-кривой [2,1,7,7]\n"
                                "    ЦП-1- копия [2,1,2]\n"
                                "      Ф-1 [2,1,2,1]\n"
                                "      Ф-2 [2,1,2,2]\n"));
    // The dependent row 1,1,1,2,1 is stored again as 2,1,2,2,1: the centre part of the keys is
    // replaced and the rest kept.
    QCOMPARE(column("uch_04", attrUch04, "UCH_04", 0, 6).last(), QString("2,1,2,2,1,с2"));
    // A successful insert empties the buffer; a refused one does not.
    QVERIFY(!tree.InsertButton->isEnabled());
    QVERIFY(!tree.ChangeButton->isEnabled());
    // the copy is selected, its place open
    QCOMPARE(current(tree), QString("ЦП-1- копия [2,1,2]"));
    QVERIFY(tree.TreeView->isExpanded(tree.TreeView->currentIndex().parent()));

    // move a feeder into another district's supply centre
    select(tree, "Ф-2");
    env.ui.answers = {false};
    // The name Ф-2 now occurs twice. The upper one, 1,1,1,2, is selected and copied.
    QTest::mouseClick(tree.CopyButton, Qt::LeftButton);
    select(tree, "Ф-4");
    env.ui.clear();
    env.ui.answers = {false};
    QTest::mouseClick(tree.ChangeButton, Qt::LeftButton);
    QCOMPARE(env.ui.texts("ask"), QStringList{"Перенести фидер «Ф-2» в ЦП «ЦП-3»?"});
    QCOMPARE(env.ui.texts("notice"), QStringList{"Объект перемещен"});
    QCOMPARE(current(tree), QString("Ф-2 [1,2,1,2]"));
    // The moved feeder gets key 2 in its new centre and its row goes right behind Ф-4, its new
    // neighbour. The last two rows come from the earlier paste.
    QCOMPARE(column("fider", attrFid, "FIDER", 0, 5),
             (QStringList{"1,1,1,1,Ф-1", "1,1,5,1,Ф-сирота", "1,2,1,1,Ф-4", "1,2,1,2,Ф-2",
                          "2,1,2,1,Ф-1", "2,1,2,2,Ф-2"}));
    // Unlike the feeder itself, the rows that depend on it keep their place in the file and only
    // have their keys changed.
    QCOMPARE(column("uch_fid", attrUchFid, "UCH_FID", 0, 5),
             (QStringList{"1,1,1,1,у1", "1,2,1,2,у2", "1,2,1,1,у4", "2,1,2,1,у1", "2,1,2,2,у2"}));
    QCOMPARE(column("fider04", attrFid04, "FID04", 0, 6),
             (QStringList{"1,2,1,2,1,Л2", "2,1,2,2,1,Л2"}));
    QVERIFY(!tree.ChangeButton->isEnabled());
}

// A copy goes beside an object of its level or under an object of its
// parent level (as the last child); elsewhere insert and move are disabled
// and say what to select, and the copy is kept.
void TstTree::insertWhereItFits()
{
    TestEnv env;
    fixture();
    CTreeLorva10 tree;
    select(tree, "РЭС-А");
    env.ui.answers = {false};
    QTest::mouseClick(tree.CopyButton, Qt::LeftButton);
    select(tree, "Ф-1");
    const QByteArray res = env.readFile("res.xml"), fid = env.readFile("fider.xml");
    env.ui.clear();
    // The button is disabled here, so the click has no effect: no question, no notice and no
    // change in the files.
    QTest::mouseClick(tree.InsertButton, Qt::LeftButton);
    QCOMPARE(env.ui.events.size(), 0);
    QVERIFY(!tree.InsertButton->isEnabled());
    QVERIFY(!tree.ChangeButton->isEnabled());
    QCOMPARE(tree.InsertButton->toolTip(),
             QString("РЭС «РЭС-А» вставляется в ПЭС: выберите ПЭС или один из его РЭС"));
    QCOMPARE(tree.ChangeButton->toolTip(), tree.InsertButton->toolTip());
    QCOMPARE(env.readFile("res.xml"), res);
    QCOMPARE(env.readFile("fider.xml"), fid);

    // the enterprise: the district goes under it, as its last
    select(tree, "ПЭС-2");
    QVERIFY(tree.InsertButton->isEnabled());
    // Once a fitting item is selected the ordinary hint returns.
    QCOMPARE(tree.InsertButton->toolTip(), QString("Вставить из буфера (Осуществляется на том же уровне)"));
    env.ui.answers = {false};
    QTest::mouseClick(tree.InsertButton, Qt::LeftButton);
    QCOMPARE(env.ui.texts("ask"), QStringList{"Вставить копию РЭС «РЭС-А» в ПЭС «ПЭС-2»?"});
    // District 2,1 already exists there, so the copy is numbered 2,2.
    QCOMPARE(current(tree), QString("РЭС-А- копия [2,2]"));

    // a feeder onto a supply centre without feeders
    select(tree, "Ф-2");
    env.ui.answers = {false};
    QTest::mouseClick(tree.CopyButton, Qt::LeftButton);
    select(tree, "ЦП-2");
    env.ui.clear();
    env.ui.answers = {false};
    QTest::mouseClick(tree.InsertButton, Qt::LeftButton);
    QCOMPARE(env.ui.texts("ask"), QStringList{"Вставить копию фидера «Ф-2» в ЦП «ЦП-2»?"});
    QCOMPARE(current(tree), QString("Ф-2- копия [1,1,2,1]"));
    // with its sections
    int sections = 0;
    // Counts the section rows stored under the new feeder 1,1,2,1 with the name of the original's
    // section; exactly one proves they were copied and not doubled.
    for (const QStringList &r : ReadShablonXML("uch_fid", attrUchFid, "UCH_FID"))
        sections += r.mid(0, 4) == QStringList({"1", "1", "2", "1"}) && r[4] == "у2";
    QCOMPARE(sections, 1);
    QVERIFY(!tree.InsertButton->isEnabled());

    // moved onto a centre: it becomes that centre's last feeder
    select(tree, "Ф-1");
    env.ui.answers = {false};
    QTest::mouseClick(tree.CopyButton, Qt::LeftButton);
    select(tree, "ЦП-2");
    env.ui.clear();
    env.ui.answers = {false};
    QTest::mouseClick(tree.ChangeButton, Qt::LeftButton);
    QCOMPARE(env.ui.texts("ask"), QStringList{"Перенести фидер «Ф-1» в ЦП «ЦП-2»?"});
    // The feeder pasted just before holds key 1, so the moved one gets 2. A move keeps the name
    // without the copy suffix.
    QCOMPARE(current(tree), QString("Ф-1 [1,1,2,2]"));
}

void TstTree::deleteSelectsNeighbour()
{
    TestEnv env;
    fixture();
    CTreeLorva10 tree;
    select(tree, "РЭС-А");
    env.ui.answers = {false};
    QTest::mouseClick(tree.DelButton, Qt::LeftButton);
    QCOMPARE(env.ui.texts("ask"),
             QStringList{"Удалить РЭС «РЭС-А» и все связанные с ним объекты?"});
    QCOMPARE(UROV, 1);
    QCOMPARE(dump(tree), QString("ПЭС-1 [1]\n"
                                 "  РЭС-Б [1,2]\n"
                                 "    ЦП-3 [1,2,1]\n"
                                 "      Ф-4 [1,2,1,1]\n"
                                 "  РЭС-Б дубль [1,2]\n"
                                 "    ЦП-3 [1,2,1]\n"
                                 "      Ф-4 [1,2,1,1]\n"
                                 "ПЭС-2 [2]\n"
                                 "  РЭС-В [2,1]\n"
                                 "    ЦП-4 [2,1,1]\n"
                                 "    ЦП-кривой [2,1,7,7]\n"));
    // the neighbour that took its place is selected
    QCOMPARE(current(tree), QString("РЭС-Б [1,2]"));
    QCOMPARE(enabledButtons(tree), QString("add low del copy sort"));
    // the orphan feeder of the deleted district is gone with it
    QCOMPARE(column("fider", attrFid, "FIDER", 4, 1), (QStringList{"Ф-4"}));
    // The only row of this table was under 1,1,1,2.
    QCOMPARE(column("fider04", attrFid04, "FID04", 0, 1), QStringList{});
}

// Insert and delete keep the branches the user opened; the pasted object is
// selected, after a delete the object that took its place (the one before it
// when it was the last, the parent when none is left).
void TstTree::treeKeepsPlace()
{
    TestEnv env;
    fixture();
    CTreeLorva10 tree;
    // QVERIFY2 leaves only this lambda, so a wrong name does not stop the test at that point.
    auto open = [&](const QString &name) {
        const QModelIndex i = findItem(tree.itemModel(), name);
        QVERIFY2(i.isValid(), qPrintable(name));
        tree.TreeView->expand(i);
    };
    open("ПЭС-1");
    open("РЭС-А");
    open("ЦП-1");
    open("ПЭС-2");
    open("РЭС-В");
    auto isOpen = [&](const QString &name) {
        return tree.TreeView->isExpanded(findItem(tree.itemModel(), name));
    };
    // Lists the open branches in a fixed order, which must match the order of the opened list
    // below for the comparison to work. A name that is not found counts as closed.
    auto openNames = [&]() {
        QStringList names;
        for (const char *n : {"ПЭС-1", "РЭС-А", "ЦП-1", "ЦП-2", "РЭС-Б", "ЦП-3", "ПЭС-2",
                                 "РЭС-В"})
            if (isOpen(n))
                names << n;
        return names;
    };
    const QStringList opened{"ПЭС-1", "РЭС-А", "ЦП-1", "ПЭС-2", "РЭС-В"};
    QCOMPARE(openNames(), opened);

    // paste a feeder of ЦП-1 into ЦП-1
    select(tree, "Ф-1");
    env.ui.answers = {false};
    QTest::mouseClick(tree.CopyButton, Qt::LeftButton);
    select(tree, "Ф-2");
    env.ui.answers = {false};
    QTest::mouseClick(tree.InsertButton, Qt::LeftButton);
    // The centre holds feeders 1 and 2, so the copy becomes 3 and stands last.
    QCOMPARE(current(tree), QString("Ф-1- копия [1,1,1,3]"));
    QCOMPARE(openNames(), opened);
    QVERIFY(tree.DelButton->isEnabled());

    // delete the middle feeder: the next one takes its place
    select(tree, "Ф-2");
    env.ui.answers = {false};
    QTest::mouseClick(tree.DelButton, Qt::LeftButton);
    // Feeders 1, 2, 3 lose the middle one, and 3 moves up into its row.
    QCOMPARE(current(tree), QString("Ф-1- копия [1,1,1,3]"));
    QCOMPARE(openNames(), opened);
    // the last one: the one before it
    env.ui.answers = {false};
    QTest::mouseClick(tree.DelButton, Qt::LeftButton);
    QCOMPARE(current(tree), QString("Ф-1 [1,1,1,1]"));
    // the only one: its centre
    env.ui.answers = {false};
    QTest::mouseClick(tree.DelButton, Qt::LeftButton);
    // With no feeder left the selection goes up to the parent. ЦП-1 is no longer checked as open,
    // since it has nothing to open.
    QCOMPARE(current(tree), QString("ЦП-1 [1,1,1]"));
    QVERIFY(isOpen("РЭС-А"));
    QVERIFY(isOpen("РЭС-В"));

    // a rebuild by another command (the import) keeps the open branches too
    tree.LoadTree();
    // A plain reload keeps the open branches but drops the selection, unlike insert and delete,
    // which set a new one.
    QVERIFY(!tree.TreeView->currentIndex().isValid());
    QVERIFY(isOpen("РЭС-А"));
    QVERIFY(isOpen("ПЭС-2"));
    QVERIFY(!isOpen("РЭС-Б"));
}

void TstTree::questionsNameTheObject_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QStringList>("asked");  // add, add lower, copy, delete
    // Three questions only, because the copy button is disabled for an enterprise.
    QTest::newRow("enterprise") << "ПЭС-2"
                                << QStringList{"Добавить новый ПЭС?",
                                               "Добавить новый РЭС в ПЭС «ПЭС-2»?",
                                               "Удалить ПЭС «ПЭС-2» и все связанные с ним объекты?"};
    QTest::newRow("district") << "РЭС-В"
                              << QStringList{"Добавить новый РЭС в ПЭС «ПЭС-2»?",
                                             "Добавить новый ЦП в РЭС «РЭС-В»?",
                                             "Сделать копию РЭС «РЭС-В»?",
                                             "Удалить РЭС «РЭС-В» и все связанные с ним объекты?"};
    QTest::newRow("supply centre")
        << "ЦП-2"
        << QStringList{"Добавить новый ЦП в РЭС «РЭС-А»?", "Добавить новый фидер в ЦП «ЦП-2»?",
                       "Сделать копию ЦП «ЦП-2»?",
                       "Удалить ЦП «ЦП-2» и все связанные с ним объекты?"};
    // Three here as well: add lower asks nothing on a feeder.
    QTest::newRow("feeder") << "Ф-2"
                            << QStringList{"Добавить новый фидер в ЦП «ЦП-1»?",
                                           "Сделать копию фидера «Ф-2»?",
                                           "Удалить фидер «Ф-2» и все связанные с ним объекты?"};
}

// Every question names its object and reads as a sentence; answered No,
// nothing changes.
void TstTree::questionsNameTheObject()
{
    QFETCH(QString, item);
    QFETCH(QStringList, asked);
    TestEnv env;
    fixture();
    CTreeLorva10 tree;
    select(tree, item);
    // Used for each question without a queued answer, so all of them are answered No.
    env.ui.defaultAnswer = true;
    // The order of the clicks must be that of the expected lists. As nothing is carried out, the
    // selection stays and each button meets the same item.
    for (QPushButton *b : {tree.AddButton, tree.AddLow, tree.CopyButton, tree.DelButton})
        if (b->isEnabled())
            QTest::mouseClick(b, Qt::LeftButton);
    QCOMPARE(env.ui.texts("ask"), asked);
    QCOMPARE(dump(tree), QString(kFixtureTree));
}

// A feeder pasted or moved under a supply centre of another voltage: the
// question says so; No changes nothing. Within one voltage it is not said.
void TstTree::feederOfAnotherVoltage()
{
    TestEnv env;
    env.copyDemo();
    CTreeLorva10 tree;
    select(tree, "ф.6-03 Водоканал");
    env.ui.answers = {false};
    QTest::mouseClick(tree.CopyButton, Qt::LeftButton);

    const QByteArray fider = env.readFile("fider.xml");
    select(tree, "ф.10-12 Агрокомплекс");
    env.ui.clear();
    env.ui.answers = {true};
    QTest::mouseClick(tree.InsertButton, Qt::LeftButton);
    // This warning is put before the normal question for both insert and move, in one message and
    // not as a second question.
    const QString differ = "Напряжения различаются: фидер «ф.6-03 Водоканал» взят из ЦП «ПС 35/6 кВ "
                           "Городская, СШ 6 кВ» на 6 кВ, а ЦП «ПС 110/35/10 кВ Заречная, СШ 10 кВ» "
                           "— на 10 кВ. ";
    QCOMPARE(env.ui.texts("ask"),
             QStringList{differ + "Вставить копию фидера «ф.6-03 Водоканал» в ЦП «ПС 110/35/10 кВ "
                                  "Заречная, СШ 10 кВ»?"});
    QCOMPARE(env.readFile("fider.xml"), fider);
    env.ui.clear();
    env.ui.answers = {true};
    // The refused insert has kept the buffer, so the same copy is offered for the move.
    QTest::mouseClick(tree.ChangeButton, Qt::LeftButton);
    QCOMPARE(env.ui.texts("ask"),
             QStringList{differ + "Перенести фидер «ф.6-03 Водоканал» в ЦП «ПС 110/35/10 кВ "
                                  "Заречная, СШ 10 кВ»?"});
    QCOMPARE(env.readFile("fider.xml"), fider);

    // Yes pastes it all the same
    env.ui.clear();
    env.ui.answers = {false};
    // The differing voltage is only pointed out; the user may go on.
    QTest::mouseClick(tree.InsertButton, Qt::LeftButton);
    QCOMPARE(current(tree), QString("ф.6-03 Водоканал- копия [1,2,1,4]"));

    // into its own centre, or one of the same voltage: a plain question
    select(tree, "ф.10-01 Поселок Приозерный");
    env.ui.answers = {false};
    QTest::mouseClick(tree.CopyButton, Qt::LeftButton);
    select(tree, "ф.10-13 Деревня Ключи");
    env.ui.clear();
    env.ui.answers = {true};
    QTest::mouseClick(tree.InsertButton, Qt::LeftButton);
    QCOMPARE(env.ui.texts("ask"),
             QStringList{"Вставить копию фидера «ф.10-01 Поселок Приозерный» в ЦП «ПС 110/35/10 "
                         "кВ Заречная, СШ 10 кВ»?"});
}

void TstTree::sortKeepsSelection()
{
    TestEnv env;
    fixture();
    CTreeLorva10 tree;
    select(tree, "ЦП-2");
    // Fills the buffer before sorting, so that the end of the test can show it survived a reload
    // and a sort.
    env.ui.answers = {false};
    QTest::mouseClick(tree.CopyButton, Qt::LeftButton);
    put("res", attrRES, "RES", "net10_RES",
        {{"1", "1", "Яблоневый"}, {"1", "2", "Березовый"}, {"2", "1", "Ёлочный"},
         {"1", "3", "Березовый"}});
    tree.LoadTree();
    select(tree, "Яблоневый");
    env.ui.answers = {false};
    QTest::mouseClick(tree.SortButton, Qt::LeftButton);
    QCOMPARE(env.ui.texts("ask").last(), QString("Отсортировать все РЭС по названию?"));
    QCOMPARE(UROV, 1);
    // The whole table is sorted by name, across the enterprises. Ё comes before Б, as it does by
    // character code (U+0401 and U+0411). The equal names keep their former order, 1,2 before 1,3,
    // and no key changes.
    QCOMPARE(column("res", attrRES, "RES", 0, 3),
             (QStringList{"2,1,Ёлочный", "1,2,Березовый", "1,3,Березовый", "1,1,Яблоневый"}));
    // The selection follows the object to its new row.
    QCOMPARE(current(tree), QString("Яблоневый [1,1]"));
    QVERIFY(dump(tree).startsWith("ПЭС-1 [1]\n  Березовый [1,2]\n"));
    // the copy buffer is kept
    select(tree, "ЦП-4");
    QVERIFY(tree.InsertButton->isEnabled());
}

void TstTree::enterDistrictBlocksTree()
{
    TestEnv env;
    fixture();
    CTreeLorva10 tree;
    withFakeWindows(tree);
    select(tree, "ЦП-1");
    env.ui.answers = {false};
    QTest::mouseClick(tree.CopyButton, Qt::LeftButton);
    select(tree, "РЭС-Б");
    // Filled in advance so that the click can be seen to clear it.
    pNameRas = QStringList{"старое"};
    QTest::mouseClick(tree.VxodButton, Qt::LeftButton);
    QCOMPARE(UROV, 1);
    QVERIFY(pNameRas.isEmpty());
    // The cast is valid because withFakeWindows() supplied the factory for this level.
    auto *w = static_cast<FakeLevelWindow *>(tree.levelWindow(1));
    QVERIFY(w);
    QCOMPARE(w->code, QString("1,2"));
    // Only two keys belong to a district; the deeper ones may hold leftovers of an earlier
    // selection.
    QCOMPARE(w->keys.mid(0, 2), (QStringList{"1", "2"}));
    // nothing can change the tree or the keys while it is open
    QCOMPARE(enabledButtons(tree), QString());
    QVERIFY(!tree.TreeView->isEnabled());
    QVERIFY(!tree.LineFind->isEnabled());
    QVERIFY(!tree.FindButton->isEnabled());
    // a later Refresh(true) from elsewhere does not unblock it either
    tree.Refresh(true);
    QVERIFY(!tree.TreeView->isEnabled());

    closeAndDelete(w);
    QVERIFY(!tree.levelWindow(1));
    QVERIFY(tree.TreeView->isEnabled());
    QVERIFY(tree.FindButton->isEnabled());
    // Insert and move are back as well: the centre copied earlier fits under the selected
    // district, so the buffer outlived the window.
    QCOMPARE(enabledButtons(tree), QString("add low del copy sort vxod ins move"));
}

void TstTree::enterSupplyCentreTwice()
{
    TestEnv env;
    fixture();
    CTreeLorva10 tree;
    withFakeWindows(tree);
    const int created = FakeLevelWindow::created;
    select(tree, "ЦП-1");
    QTest::mouseClick(tree.VxodButton, Qt::LeftButton);
    QWidget *w = tree.levelWindow(2);
    QVERIFY(w);
    QVERIFY(w->isVisible());
    // A supply centre's window, unlike a district's, leaves the tree usable, which is what makes a
    // second entry possible.
    QVERIFY(tree.TreeView->isEnabled());
    pNameRas = QStringList{"ЦП-1"};
    select(tree, "ЦП-2");
    QTest::mouseClick(tree.VxodButton, Qt::LeftButton);
    // The second entry reuses the open window and calls no factory. The global keys still move on
    // to ЦП-2 and the name list is cleared again.
    QCOMPARE(tree.levelWindow(2), w);
    QCOMPARE(FakeLevelWindow::created, created + 1);
    QCOMPARE((QStringList{NPES, NRES, NZP}), (QStringList{"1", "1", "2"}));
    QVERIFY(pNameRas.isEmpty());
    QCOMPARE(UROV, 2);
    closeAndDelete(w);
    QVERIFY(!tree.levelWindow(2));
}

void TstTree::shutdownClosesWindows()
{
    TestEnv env;
    fixture();
    // On the heap, so that the test decides when it is destroyed.
    auto *tree = new CTreeLorva10;
    withFakeWindows(*tree);
    select(*tree, "ПЭС-1");
    QTest::mouseClick(tree->VxodButton, Qt::LeftButton);
    select(*tree, "Ф-1");  // the view is disabled, but the selection may move by code
    QVERIFY(tree->levelWindow(0));
    const int destroyed = FakeLevelWindow::destroyed;
    delete tree;
    // Exactly one window was open; deleting the tree destroys it once, and its callbacks run
    // during that deletion.
    QCOMPARE(FakeLevelWindow::destroyed, destroyed + 1);
}

// Creates the application object the widgets need and runs the slots. The .moc file is included at
// the end because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstTree)
#include "tst_tree.moc"
