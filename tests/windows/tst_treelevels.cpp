// "Вход" of the object tree on a supply centre and on a feeder of the demo.
#include "CDlgFID.h"
#include "CDlgZP.h"
#include "CTreeLorva10.h"
#include "TestEnv.h"

#include <QDir>
#include <QPointer>
#include <QStandardItemModel>
#include <QTreeView>
#include <QtTest>

namespace {

// Depth-first search over column 0: a row is compared before its children are searched, so a
// repeated name gives its first occurrence in tree order. The invalid default parent stands for
// the root, and an invalid result means the name was not found.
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

// Selects the row first, because the click acts on the tree's current item. An unknown name fails
// the test and returns before the click, so the object selected earlier is not entered again.
void enter(CTreeLorva10 &tree, const QString &name)
{
    const QModelIndex i = findItem(tree.itemModel(), name);
    QVERIFY2(i.isValid(), qPrintable(name));
    tree.TreeView->setCurrentIndex(i);
    tree.VxodButton->click();
}

} // namespace

class TestTreeLevels : public QObject
{
    Q_OBJECT
private slots:
    void centreAndFeeder();
};

void TestTreeLevels::centreAndFeeder()
{
    TestEnv env;
    env.copyDemo();
    if (!QFile::exists(env.path("zentr.xml")))
        QSKIP("no demo");
    QDir(Lorva_PATH).mkpath("html");
    pT_sr = -3;
    CTreeLorva10 tree;
    tree.LoadTree();
    tree.setLevelWindowFactory(2, [](const QString &code, CTreeLorva10 *t) -> QWidget * {
        return new CDlgZP(code, t, t);
    });
    tree.setLevelWindowFactory(3, [](const QString &code, CTreeLorva10 *t) -> QWidget * {
        return new CDlgFID(code, t, t);
    });

    enter(tree, "ПС 110/10 кВ Приозерная, 1 СШ 10 кВ");
    QPointer<CDlgZP> zp = qobject_cast<CDlgZP *>(tree.levelWindow(2));
    QVERIFY(zp);
    QCOMPARE(zp->m_Keys, QStringList({"1", "1", "1"}));
    QCOMPARE(pNameRas, QStringList({"Приозерный РЭС", "ПС 110/10 кВ Приозерная, 1 СШ 10 кВ"}));
    QVERIFY(tree.TreeView->isEnabled());
    // the title names the centre as the tree shows it, then its district
    QCOMPARE(zp->windowTitle(), QString("Режимы работы на уровне ЦП: ПС 110/10 кВ Приозерная, 1 "
                                        "СШ 10 кВ"));

    // another centre: the same window, not reloaded
    const QString title = zp->windowTitle();
    enter(tree, "ПС 35/6 кВ Городская, СШ 6 кВ");
    QCOMPARE(tree.levelWindow(2), zp.data());
    QCOMPARE(zp->windowTitle(), title);
    QCOMPARE(NZP, QString("2"));
    // Entering a centre while a centre window is open moves the key globals on (NZP is now 2) but
    // leaves the names empty, since the open window still shows the first centre.
    QVERIFY(pNameRas.isEmpty());

    enter(tree, "ф.10-02 Промзона");
    QPointer<CDlgFID> fid = qobject_cast<CDlgFID *>(tree.levelWindow(3));
    QVERIFY(fid);
    // The centre entered last was 2, yet the feeder's third key is 1: the keys follow the feeder's
    // own place in the tree.
    QCOMPARE(fid->m_Keys, QStringList({"1", "1", "1", "2"}));
    QCOMPARE(fid->NazvFID->text(), QString("ф.10-02 Промзона"));
    QCOMPARE(fid->windowTitle(), QString("Режимы работы на уровне фидера: ф.10-02 Промзона"));
    // a name saved from the window is the title's
    fid->NazvFID->setText("ф.10-02 Промзона-2");
    // In the recorder false answers Yes, so the save goes ahead.
    env.ui.answers = {false};
    fid->SaveButton->click();
    QCOMPARE(fid->windowTitle(), QString("Режимы работы на уровне фидера: ф.10-02 Промзона-2"));
    QVERIFY(tree.TreeView->isEnabled());

    zp->close();
    fid->close();
    // The windows are deleted through the event loop after close(), hence the wait before
    // levelWindow() is asked for them.
    QTRY_VERIFY(!zp && !fid);
    QVERIFY(!tree.levelWindow(2));
    QVERIFY(!tree.levelWindow(3));
    QVERIFY(tree.TreeView->isEnabled());
    QCOMPARE(env.ui.texts("notice"), QStringList{"Данные сохранены"});
}

QTEST_MAIN(TestTreeLevels)
#include "tst_treelevels.moc"
