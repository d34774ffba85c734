// "Вход" of the object tree on an enterprise and a district opens their
// windows; closing them gives the tree back.
#include "CDlgPES.h"
#include "CDlgRES.h"
#include "CTreeLorva10.h"
#include "TestEnv.h"

#include <QDir>
#include <QPointer>
#include <QStandardItemModel>
#include <QTreeView>
#include <QtTest>

namespace {

// Searches depth first and returns the first match, so with duplicate names the one higher up in
// the tree's order wins. The default invalid parent starts at the top level, and an invalid index
// comes back when nothing matches.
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

// Level 0 opens the enterprise window and level 1 the district one; the same numbers are passed to
// levelWindow() in the tests. The tests call this after LoadTree() and before the first click on
// VxodButton.
void installFactories(CTreeLorva10 &tree)
{
    tree.setLevelWindowFactory(0, [](const QString &code, CTreeLorva10 *t) -> QWidget * {
        return new CDlgPES(code, t, t);
    });
    tree.setLevelWindowFactory(1, [](const QString &code, CTreeLorva10 *t) -> QWidget * {
        return new CDlgRES(code, t, t);
    });
}

} // namespace

class TestTreeEntry : public QObject
{
    Q_OBJECT
private slots:
    void districtAndEnterprise();
    void treeDestroyedWithWindowOpen();
};

void TestTreeEntry::districtAndEnterprise()
{
    TestEnv env;
    env.copyDemo();
    QDir(Lorva_PATH).mkpath("html");
    pMec = "2";
    pYear = "2025";
    TmRas = 28;
    pT_sr = -3;
    pk_Nagr = 1;
    CTreeLorva10 tree;
    tree.LoadTree();
    installFactories(tree);

    tree.TreeView->setCurrentIndex(findItem(tree.itemModel(), "Заречный РЭС"));
    tree.VxodButton->click();
    QPointer<CDlgRES> res = qobject_cast<CDlgRES *>(tree.levelWindow(1));
    // Stops the test here if no window opened or it is of another class, since the cast then gives
    // null and the lines below dereference it.
    QVERIFY(res);
    QCOMPARE(res->windowTitle(), QString("Режимы работы на уровне Заречный РЭС"));
    QCOMPARE(pNameRas, QStringList{"Заречный РЭС"});
    // Differs from the -3 put in pT_sr above, so a mere copy of that value would fail here.
    QCOMPARE(pT_RES, -11.0);
    QVERIFY(!tree.TreeView->isEnabled());
    QVERIFY(!tree.VxodButton->isEnabled());

    res->CalcRES->click();
    QCOMPARE(res->m_ZpResults.size(), 1);
    QVERIFY(res->SaveArxRES->isEnabled());
    res->close();
    // Keeps processing events until the pointer clears, so a deletion deferred past close() passes
    // too.
    QTRY_VERIFY(res.isNull());
    QVERIFY(!tree.levelWindow(1));
    QVERIFY(tree.TreeView->isEnabled());

    tree.TreeView->setCurrentIndex(findItem(tree.itemModel(), "Северные электрические сети"));
    // click() does nothing on a disabled button, so this must hold before the enterprise can be
    // entered.
    QVERIFY(tree.VxodButton->isEnabled());
    tree.VxodButton->click();
    QPointer<CDlgPES> pes = qobject_cast<CDlgPES *>(tree.levelWindow(0));
    QVERIFY(pes);
    QCOMPARE(pes->windowTitle(), QString("Северные электрические сети"));
    QVERIFY(!tree.TreeView->isEnabled());
    pes->close();
    QTRY_VERIFY(pes.isNull());
    QVERIFY(tree.TreeView->isEnabled());
}

void TestTreeEntry::treeDestroyedWithWindowOpen()
{
    TestEnv env;
    env.copyDemo();
    // On the heap, so that the test can destroy the tree while the district window is open.
    auto *tree = new CTreeLorva10;
    tree->LoadTree();
    installFactories(*tree);
    tree->TreeView->setCurrentIndex(findItem(tree->itemModel(), "Приозерный РЭС"));
    tree->VxodButton->click();
    QPointer<QWidget> res = tree->levelWindow(1);
    QVERIFY(res);
    delete tree;  // the program ends with the window open
    // No events are processed in between, so the window has to be gone by the time the tree's
    // destructor returns.
    QVERIFY(res.isNull());
}

QTEST_MAIN(TestTreeEntry)
#include "tst_treeentry.moc"
